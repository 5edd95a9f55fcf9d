// Finding a typed text in a box's exact text, forward or back, with regard
// to the case of letters or without, going round at the ends as a browser's
// find does. Fast on a page of 20 MiB: the search is the standard library's
// over the bytes, and the case-blind one runs over a folded copy of the text
// that is made once and kept while the text is the same.
//
// Case folding here keeps every character's length in bytes, so that an
// offset in the folded copy is the same offset in the text: it folds the
// letters of ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic and Armenian
// (every letter of a Russian page), and leaves the rare letters whose other
// case is written in another number of bytes as they are.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

enum class TFindWay { Forward, Back };
enum class TLetterCase { Matters, Ignored };

struct TTextFound {
  std::size_t offset = 0;  // the occurrence's first byte
  bool wrapped = false;    // found only by going round past the end (or the start)
};

// The text with its letters folded to lower case, byte for byte as long.
std::string FoldedCase(std::string_view utf8);

class TTextFind {
 public:
  // The occurrence of needle nearest from in the way asked: forward, the
  // first that starts at or after from; back, the last that starts before
  // from; failing that, the first (or last) in the whole text. nullopt when
  // the text holds none, or needle is empty.
  std::optional<TTextFound> Find(const std::shared_ptr<const std::string>& text,
                                 std::string_view needle, std::size_t from, TFindWay way,
                                 TLetterCase letter_case);

 private:
  const std::string& Folded(const std::shared_ptr<const std::string>& text);

  std::shared_ptr<const std::string> folded_of_;  // the text folded_ was made from
  std::string folded_;
};

}  // namespace morvane
