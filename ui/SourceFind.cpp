/*
 * Searches the exact text for a result line's text and maps the hit to view positions, remembering
 * the last request and offset so that repeating it moves on.
 */
#include "ui/SourceFind.h"

namespace morvane {

TFound TSourceFind::Find(const TShownText& source, TResultLine line, std::string_view text) {
  // Texts are compared by pointer, so an equal text in another object starts afresh.
  if (!view_ || view_->Text() != source.utf8 || line_limit_ != source.line_limit) {
    view_.emplace(source.utf8, source.line_limit);
    line_limit_ = source.line_limit;
    last_offset_.reset();
  }
  const bool again = last_offset_ && line == last_line_ && text == last_text_;
  // One byte on, not the text's length: "aa" in "aaa" is found at 0, then at 1.
  const std::size_t from = again ? *last_offset_ + 1 : 0;
  last_line_ = line;
  last_text_ = text;
  last_offset_.reset();
  if (text.empty()) return {};

  const std::string_view page = *view_->Text();
  TFound found;
  found.end = TFindEnd::Found;
  std::size_t at = page.find(text, from);
  if (at == std::string_view::npos && again) {
    at = page.find(text);
    found.end = TFindEnd::Wrapped;
  }
  if (at == std::string_view::npos) return {};
  last_offset_ = at;
  found.offset = at;
  found.view = view_->SpanOf(at, at + text.size());
  return found;
}

}  // namespace morvane
