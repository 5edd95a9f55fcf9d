// TGrabView: records what the Start request writes.
#include "app/grab/GrabView.h"

#include <stdexcept>

#include "app/main.h"

namespace morvane {

TGrabView::TGrabView(const TGrabOptions& options)
    : address_(options.address),
      own_pattern_(options.own_pattern),
      group_text_(options.group_text),
      charset_choice_(options.charset) {}

std::string TGrabView::PatternText(int edit) {
  switch (edit) {
    case EmailEdit:
      return std::string(EmailPattern);
    case LinksEdit:
      return std::string(DefaultLinkPattern);
    case ScriptsEdit:
      return std::string(ScriptPattern);
    case DescriptionEdit:
      return std::string(DescriptionPattern);
    case KeywordsEdit:
      return std::string(KeywordsPattern);
    case OwnEdit:
      return own_pattern_;
  }
  throw std::out_of_range("no pattern box Edit" + std::to_string(edit));
}

void TGrabView::SetResultText(int box, std::string_view utf8) {
  boxes_.at(static_cast<std::size_t>(box)) = std::string(utf8);
}

void TGrabView::SetPageText(TPageBytes bytes, std::string_view content_type) {
  page_ = std::move(bytes);
  content_type_ = content_type;
}

void TGrabView::ClearReasons() {
  own_error_.reset();
  download_error_.reset();
}

GrabOutcome TGrabView::Outcome() const {
  if (!page_) return GrabOutcome::AddressRefused;
  if (download_error_ || *page_ == FailureMarker) return GrabOutcome::PageFailed;
  return GrabOutcome::Searched;
}

std::optional<std::string> TGrabView::Result(int box) const {
  if (box == EmailBox && Outcome() != GrabOutcome::Searched) return std::nullopt;
  return boxes_.at(static_cast<std::size_t>(box));
}

std::optional<std::string> TGrabView::Message() const {
  if (Outcome() == GrabOutcome::Searched) return std::nullopt;
  return boxes_[EmailBox];
}

}  // namespace morvane
