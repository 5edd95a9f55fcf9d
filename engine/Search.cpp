// The search: the leftmost position at which the program matches, found by
// trying candidate positions with the matcher (Matcher.cpp). The hints of the
// program (Pattern.h) skip positions without running the matcher.
#include <cstring>

#include "engine/Errors.h"
#include "engine/Matcher.h"
#include "engine/Pattern.h"

namespace morvane {

namespace {

bool InSet(const std::array<std::uint8_t, 32>& set, unsigned char c) { return (set[c >> 3] >> (c & 7)) & 1; }

}  // namespace

bool TPattern::Exec(std::string_view text) {
  SetInputString(text);
  return SearchFrom(1);
}

bool TPattern::ExecPos(std::int32_t offset) { return SearchFrom(offset); }

bool TPattern::ExecNext() {
  if (group_start_[0] == Unset || group_end_[0] == Unset) {
    RaiseError(err::ExecNextWithoutExec);
    return false;
  }
  std::int32_t offset = group_end_[0] + 1;
  if (group_end_[0] == group_start_[0]) ++offset;  // do not find the same empty match again
  return SearchFrom(offset);
}

bool TPattern::SearchFrom(std::int32_t offset) {
  ResetGroups();
  if (!EnsureProgram()) return false;
  if (!has_input_) {
    RaiseError(err::NoInputString);
    return false;
  }
  auto length = static_cast<std::int32_t>(input_.size());
  if (offset < 1) {
    RaiseError(err::OffsetBelowOne);
    return false;
  }
  if (offset > length + 1) return false;
  std::int32_t start = offset - 1;
  const char* subject = input_.c_str();

  // Every match contains the must text: without it from start on, nothing can match.
  if (must_text_ != Unset &&
      memmem(subject + start, static_cast<std::size_t>(length - start), program_.data() + must_text_,
             static_cast<std::size_t>(must_length_)) == nullptr) {
    return false;
  }

  try {
    TMatcher matcher(*this);
    if (anchored_) return matcher.TryAt(start);
    if (start_char_ != 0) {
      for (std::int32_t p = start; p < length;) {
        const void* hit = std::memchr(subject + p, start_char_, static_cast<std::size_t>(length - p));
        if (hit == nullptr) return false;
        p = static_cast<std::int32_t>(static_cast<const char*>(hit) - subject);
        if (matcher.TryAt(p)) return true;
        ++p;
      }
      return false;
    }
    // The terminating zero is a candidate too: an empty match can end the subject.
    for (std::int32_t p = start; p <= length; ++p) {
      if (InSet(first_chars_, static_cast<unsigned char>(subject[p])) && matcher.TryAt(p)) return true;
    }
    return false;
  } catch (const TSearchAbandoned&) {
    return false;
  }
}

}  // namespace morvane
