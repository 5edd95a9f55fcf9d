// The projection of a decoded page, made in one pass over its text.
#include "app/text/PageText.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "app/text/Charset.h"
#include "app/text/CodePage1251.h"
#include "app/text/Utf8.h"

namespace morvane {

namespace {

// Eight bytes that are all ASCII and none of them zero.
bool PlainAscii(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const bool ascii = (word & 0x8080808080808080ull) == 0;
  const bool has_zero = ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) != 0;
  return ascii && !has_zero;
}

}  // namespace

TPageText TPageText::Decode(std::shared_ptr<const std::string> bytes, const std::string& charset) {
  if (charset == "utf-8" && !bytes->starts_with("\xEF\xBB\xBF") && IsValidUtf8(*bytes))
    return TPageText(std::move(bytes));
  return TPageText(std::make_shared<const std::string>(DecodeToUtf8(*bytes, charset)));
}

TPageText::TPageText(std::shared_ptr<const std::string> shared) : text_(std::move(shared)) {
  const std::string& text = *text_;
  const std::size_t size = text.size();
  std::string projection(size, '\0');  // at most one byte per byte of text
  marks_.reserve(size / MarkSpacing + 1);
  char* out = projection.data();
  std::size_t characters = 0;
  std::size_t pos = 0;
  while (pos < size) {
    const std::size_t to_mark = MarkSpacing - characters % MarkSpacing;
    if (to_mark == MarkSpacing) AddMark(pos);
    // Runs of plain ASCII project to themselves; most of a page is such.
    if (to_mark >= 8 && pos + 8 <= size && PlainAscii(text.data() + pos)) {
      std::memcpy(out + characters, text.data() + pos, 8);
      pos += 8;
      characters += 8;
      continue;
    }
    out[characters++] = static_cast<char>(Cp1251ByteOf(Utf8CharacterAt(text, pos)));
    pos += Utf8Length(text[pos]);
  }
  projection.resize(characters);
  // Only worth a copy where many characters took more than a byte.
  if (characters < size - size / 4) projection.shrink_to_fit();
  projection_ = std::make_shared<const std::string>(std::move(projection));
}

void TPageText::AddMark(std::size_t offset) {
  if (marks_.size() % MarksPerWide == 0) wide_marks_.push_back(offset);
  marks_.push_back(static_cast<std::uint32_t>(offset - wide_marks_.back()));
}

std::size_t TPageText::OffsetOf(std::size_t character) const {
  const std::string& text = *text_;
  if (character >= projection_->size()) return text.size();
  std::size_t pos = Mark(character / MarkSpacing);
  for (std::size_t step = character % MarkSpacing; step > 0; --step) pos += Utf8Length(text[pos]);
  return pos;
}

std::string_view TPageText::Characters(std::size_t first, std::size_t count) const {
  first = std::min(first, projection_->size());
  const std::size_t end = first + std::min(count, projection_->size() - first);
  const std::size_t from = OffsetOf(first);
  return std::string_view(*text_).substr(from, OffsetOf(end) - from);
}

}  // namespace morvane
