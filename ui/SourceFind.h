// Finding a result line's text in the page source, one occurrence after
// another, as a place in the Source box's view.
//
// The search runs over the source's exact UTF-8 text, and only the found
// place is mapped to the view (see ViewPositions.h), so that a click on a
// 20 MiB page costs one pass of the text search and a short walk.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/ViewPositions.h"

namespace morvane {

// A text as a box shows it: the exact text, and the box's display line limit.
struct TShownText {
  std::shared_ptr<const std::string> utf8;
  std::size_t line_limit = 0;
};

// The line a find was asked for: a result box and a line of it.
struct TResultLine {
  int box = 0;
  int line = -1;
  bool operator==(const TResultLine&) const = default;
};

enum class TFindEnd {
  Found,    // an occurrence after the last one found (or the first)
  Wrapped,  // none after the last one: the search began again from the top
  Missing,  // the source does not hold the text
};

struct TFound {
  TFindEnd end = TFindEnd::Missing;
  std::size_t offset = 0;  // the occurrence's first byte in the source
  TViewSpan view;          // where it stands in the view
};

class TSourceFind {
 public:
  // The first occurrence of text in the source; asked again for the same
  // line, text and source, the next one after the one found last, going
  // round to the first after the last. Occurrences may overlap. An empty
  // text is missing.
  TFound Find(const TShownText& source, TResultLine line, std::string_view text);

 private:
  std::optional<TViewPositions> view_;  // over the source last searched
  std::size_t line_limit_ = 0;
  TResultLine last_line_;
  std::string last_text_;
  std::optional<std::size_t> last_offset_;
};

}  // namespace morvane
