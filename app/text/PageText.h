// A page as characters: the decoded text a person sees, and its projection
// into code page 1251 that the engine searches, one byte per character.
//
// The engine is an 8-bit engine whose classes, ranges, case folding and '.'
// are those of code page 1251; a Cyrillic letter of a UTF-8 page is two
// bytes, so a pattern run over the page's own bytes would see half letters.
// Over the projection every character is one byte: its code page 1251 byte
// where it has one, else StandInByte, which no letter, digit, space or ASCII
// punctuation of a pattern equals. The engine reports where its matches lie
// in the projection, and the texts are cut from the decoded text at the same
// characters, so a result is never half a character and a character the code
// page lacks (Chinese, an emoji) comes out as itself. The projection holds no
// zero byte, so the engine searches the whole page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class TPageText {
 public:
  // An empty page.
  TPageText() = default;

  // The bytes decoded in the character set (see Charset.h), then projected.
  // Bytes that are their own decoded text (valid UTF-8 without a byte-order
  // mark, most pages) are shared, not copied.
  static TPageText Decode(std::shared_ptr<const std::string> bytes, const std::string& charset);

  // The decoded text, UTF-8.
  const std::string& Text() const { return *text_; }
  const std::shared_ptr<const std::string>& SharedText() const { return text_; }
  // One byte per character of Text(); shared, so that every extraction's
  // engine object searches this one copy (TPattern::Exec of a share).
  std::string_view Projection() const { return *projection_; }
  const std::shared_ptr<const std::string>& SharedProjection() const { return projection_; }

  // The text of count characters from the character first (0-based), cut
  // to the characters there are.
  std::string_view Characters(std::size_t first, std::size_t count) const;

 private:
  explicit TPageText(std::shared_ptr<const std::string> text);
  std::size_t OffsetOf(std::size_t character) const;

  // Every this many characters the text's byte offset is kept, so finding a
  // character costs at most this many steps and the marks a sixteenth of a
  // byte per character.
  static constexpr std::size_t MarkSpacing = 64;

  std::shared_ptr<const std::string> text_ = std::make_shared<const std::string>();
  std::shared_ptr<const std::string> projection_ = std::make_shared<const std::string>();
  // marks_[k]: the offset in *text_ of character k * MarkSpacing, less
  // wide_marks_[k / MarksPerWide], the offset of the first mark of its run;
  // a run spans 2^30 characters, at most 2^32 bytes, so 32 bits hold it.
  static constexpr std::size_t MarksPerWide = (std::size_t{1} << 30) / MarkSpacing;
  void AddMark(std::size_t offset);
  std::size_t Mark(std::size_t k) const { return wide_marks_[k / MarksPerWide] + marks_[k]; }
  std::vector<std::uint32_t> marks_;
  std::vector<std::size_t> wide_marks_;
};

}  // namespace morvane
