// Where the characters of a box's exact text stand in what the box shows.
//
// A result box shows its text with every line end (CR LF, CR or LF) as one
// line break, and lines longer than its display line limit cut into display
// lines (see ResultBox.h). A position in the box's document counts UTF-16
// code units, one for each line break, so the position of a byte of the
// exact UTF-8 text is none of the byte's own offset, its character count or
// its UTF-16 count. This map works it out from the exact text alone.
//
// The text is walked once, lazily, only as far as questions reach, and a
// checkpoint is kept every CheckpointBytes: a question about a place already
// walked past walks at most that far again, and one further on than the last
// goes on from there, so a page of 20 MiB costs one pass however often it is
// asked about.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

// A stretch of the view: [begin, end) in document positions.
struct TViewSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TViewSpan&) const = default;
};

class TViewPositions {
 public:
  // Far enough apart that the checkpoints of a 20 MiB page take 8 KiB, near
  // enough that walking from one to the next takes well under a millisecond.
  static constexpr std::size_t CheckpointBytes = 64 * 1024;

  // The text as the box was given it, and the box's display line limit in
  // UTF-16 code units (at least 2, so that a surrogate pair always fits).
  TViewPositions(std::shared_ptr<const std::string> utf8, std::size_t line_limit);

  const std::shared_ptr<const std::string>& Text() const { return text_; }

  // The view's stretch for the bytes [begin, end) of the text, which hold no
  // line end: from the position of the character at begin (after a display
  // line cut made just before it) to the position just after the character
  // that ends at end. Offsets beyond the text count as its end; an offset
  // inside a character counts the whole character as before it.
  TViewSpan SpanOf(std::size_t begin, std::size_t end);

  // The view's length: the document's character count less its final
  // paragraph separator.
  std::size_t ViewLength();

  // The other way: the first byte of the character that the view shows at
  // position or first after it (a display line cut shows no character, a
  // line break shows the line end's first byte), the text's size past its
  // end. The bytes [OffsetAt(a), OffsetAt(b)) are exactly what the view's
  // stretch [a, b) shows, line ends as the text writes them.
  std::size_t OffsetAt(std::size_t position);

 private:
  // The walk just before the character that starts at byte.
  struct TWalk {
    std::size_t byte = 0;
    std::size_t position = 0;  // in the view
    std::size_t column = 0;    // code units on the display line so far
  };

  // The walk that has reached offset (or just passed it, inside a character).
  TWalk WalkTo(std::size_t offset);
  // One character on: a line end, or a character that may need a cut first.
  void Step(TWalk& walk) const;
  // The common characters that need no cut, up to until, in one loop.
  void SkipSimpleRun(TWalk& walk, std::size_t until) const;
  // Until walk.byte reaches until (or passes it, inside a character).
  void WalkOn(TWalk& walk, std::size_t until) const;
  // Whether the character at walk.byte goes on a display line of its own.
  bool CutBefore(const TWalk& walk) const;
  // The checkpoints reach past position, or the end of the text.
  void CheckpointsPast(std::size_t position);

  std::shared_ptr<const std::string> text_;
  std::size_t line_limit_;
  std::vector<TWalk> checkpoints_;  // the first at byte 0; in order; up to the furthest walked
  TWalk last_;                      // where the last question took the walk
};

}  // namespace morvane
