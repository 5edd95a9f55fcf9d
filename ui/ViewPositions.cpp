#include "ui/ViewPositions.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <string_view>

namespace morvane {
namespace {

struct TCharacter {
  std::size_t bytes;
  std::size_t units;  // UTF-16 code units
};

// How the box's conversion from UTF-8 reads the character at pos: a
// well-formed sequence is one character, and takes a surrogate pair when it
// has four bytes; any other byte is read alone, as one replacement character.
TCharacter CharacterAt(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  constexpr TCharacter Alone{1, 1};
  if (lead < 0x80) return Alone;
  std::size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;  // shorter forms are overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates are no characters
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // beyond U+10FFFF
  } else {
    return Alone;
  }
  if (pos + needed >= text.size()) return Alone;
  for (std::size_t i = 1; i <= needed; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if (next < lower || next > upper) return Alone;
    lower = 0x80, upper = 0xBF;
  }
  return {needed + 1, needed == 3 ? 2u : 1u};
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TViewPositions::TViewPositions(std::shared_ptr<const std::string> utf8, std::size_t line_limit)
    : text_(utf8 ? std::move(utf8) : std::make_shared<const std::string>()),
      line_limit_(std::max<std::size_t>(line_limit, 2)),
      checkpoints_{TWalk{}} {}

bool TViewPositions::CutBefore(const TWalk& walk) const {
  const std::string& text = *text_;
  if (walk.byte >= text.size() || IsLineEnd(text[walk.byte])) return false;
  return walk.column + CharacterAt(text, walk.byte).units > line_limit_;
}

void TViewPositions::Step(TWalk& walk) const {
  const std::string& text = *text_;
  // Qt's conversion drops a byte order mark that opens the text.
  if (walk.byte == 0 && text.starts_with(ByteOrderMark)) {
    walk.byte = ByteOrderMark.size();
    return;
  }
  const char c = text[walk.byte];
  if (IsLineEnd(c)) {
    const bool pair = c == '\r' && walk.byte + 1 < text.size() && text[walk.byte + 1] == '\n';
    walk.byte += pair ? 2 : 1;
    ++walk.position;
    walk.column = 0;
    return;
  }
  const TCharacter character = CharacterAt(text, walk.byte);
  if (walk.column + character.units > line_limit_) {
    ++walk.position;
    walk.column = 0;
  }
  walk.byte += character.bytes;
  walk.position += character.units;
  walk.column += character.units;
}

// Most of a page is ASCII and two- or three-byte letters between line ends,
// well short of a cut: those go in one tight loop, the rest through Step().
void TViewPositions::SkipSimpleRun(TWalk& walk, std::size_t until) const {
  if (walk.byte == 0 && text_->starts_with(ByteOrderMark)) return;
  const auto* const text = reinterpret_cast<const unsigned char*>(text_->data());
  const std::size_t size = text_->size();
  std::size_t at = walk.byte;
  std::size_t column = walk.column;
  while (at < until && column < line_limit_) {
    const unsigned char c = text[at];
    std::size_t length = 1;
    if (c >= 0x80) {
      const bool two = c >= 0xC2 && c <= 0xDF;
      // E0 and ED take a narrower second byte: left to Step().
      const bool three = c >= 0xE1 && c <= 0xEF && c != 0xED;
      length = two ? 2 : three ? 3 : 0;
      if (length == 0 || at + length > size) break;
      if ((text[at + 1] & 0xC0) != 0x80 || (three && (text[at + 2] & 0xC0) != 0x80)) break;
    } else if (c == '\r' || c == '\n') {
      break;
    }
    at += length;
    ++column;
  }
  walk.position += column - walk.column;
  walk.column = column;
  walk.byte = at;
}

void TViewPositions::WalkOn(TWalk& walk, std::size_t until) const {
  while (walk.byte < until) {
    SkipSimpleRun(walk, until);
    if (walk.byte < until) Step(walk);
  }
}

TViewPositions::TWalk TViewPositions::WalkTo(std::size_t offset) {
  offset = std::min(offset, text_->size());
  const auto after =
      std::upper_bound(checkpoints_.begin(), checkpoints_.end(), offset,
                       [](std::size_t at, const TWalk& walk) { return at < walk.byte; });
  assert(after != checkpoints_.begin());
  const bool beyond_checkpoints = after == checkpoints_.end();
  TWalk walk = *std::prev(after);
  if (last_.byte > walk.byte && last_.byte <= offset) walk = last_;
  if (beyond_checkpoints) {
    // Checkpoints fall at the first character boundary of each stretch.
    while (walk.byte < offset) {
      WalkOn(walk, std::min(offset, checkpoints_.back().byte + CheckpointBytes));
      if (walk.byte >= checkpoints_.back().byte + CheckpointBytes) checkpoints_.push_back(walk);
    }
  } else {
    WalkOn(walk, offset);
  }
  last_ = walk;
  return walk;
}

TViewSpan TViewPositions::SpanOf(std::size_t begin, std::size_t end) {
  TWalk walk = WalkTo(begin);
  const std::size_t start = walk.position + (CutBefore(walk) ? 1 : 0);
  WalkOn(walk, std::min(end, text_->size()));
  return {start, std::max(start, walk.position)};
}

std::size_t TViewPositions::ViewLength() { return WalkTo(text_->size()).position; }

void TViewPositions::CheckpointsPast(std::size_t position) {
  const TWalk last = last_;  // a walk ahead for checkpoints is no question asked
  while (checkpoints_.back().position <= position) {
    const std::size_t reached = checkpoints_.back().byte;
    if (reached >= text_->size()) break;
    WalkTo(std::min(text_->size(), reached + CheckpointBytes));
    if (checkpoints_.back().byte == reached) break;  // the end came first
  }
  last_ = last;
}

std::size_t TViewPositions::OffsetAt(std::size_t position) {
  CheckpointsPast(position);
  const auto after =
      std::upper_bound(checkpoints_.begin(), checkpoints_.end(), position,
                       [](std::size_t at, const TWalk& walk) { return at < walk.position; });
  TWalk walk = *std::prev(after);
  // Every character before the last walk shows before its place, so the
  // answer lies at or after it: questions in order walk the text once.
  if (last_.position > walk.position && last_.position <= position) walk = last_;
  const std::size_t size = text_->size();
  while (walk.byte < size && walk.position + (CutBefore(walk) ? 1 : 0) < position) Step(walk);
  last_ = walk;
  return walk.byte;
}

}  // namespace morvane
