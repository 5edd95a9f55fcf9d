// TGrabView: the command line's inputs, and what the Start request wrote.
#include "app/grab/GrabView.h"

namespace morvane {

TGrabView::TGrabView(const TGrabOptions& options)
    : address_(options.address),
      own_pattern_(options.own_pattern),
      group_text_(options.group_text),
      charset_choice_(options.charset) {
  // An empty own pattern is no pattern: nothing was asked, nothing failed.
  recorder_.SetOwnPatternGiven(!own_pattern_.empty());
}

std::string TGrabView::PatternText(int edit) {
  return edit == OwnEdit ? own_pattern_ : std::string(BuiltInPattern(edit));
}

void TGrabView::SetPageText(TPageBytes bytes, std::string_view content_type) {
  recorder_.Page(bytes);
  page_ = std::move(bytes);
  content_type_ = content_type;
}

GrabOutcome TGrabView::Outcome() const {
  switch (recorder_.End()) {
    case TRequestEnd::AddressRefused:
      return GrabOutcome::AddressRefused;
    case TRequestEnd::PageFailed:
      return GrabOutcome::PageFailed;
    case TRequestEnd::PagePartial:
      return GrabOutcome::PagePartial;
    case TRequestEnd::Searched:
      break;
  }
  return GrabOutcome::Searched;
}

}  // namespace morvane
