// TCurlPageSource: one blocking libcurl transfer per Fetch, libcurl
// following the redirects.
#include "app/fetch/Download.h"
#include "app/fetch/EasyTransfer.h"

namespace morvane {

std::string TooLargeReason(std::uint64_t max_page_bytes) {
  return "The page is larger than " + std::to_string(max_page_bytes) + " bytes";
}

std::string PartialPageReason(std::uint64_t received, std::optional<std::uint64_t> expected) {
  std::string reason = "The page came only in part: " + std::to_string(received);
  if (expected) reason += " of " + std::to_string(*expected);
  return reason + " bytes";
}

const std::string_view MemoryReason = "Out of memory: the page could not be held";

TCurlPageSource::TCurlPageSource(TFetchSettings settings) : settings_(std::move(settings)) {}

TFetchedPage TCurlPageSource::Fetch(std::string_view address) {
  TEasyTransfer transfer(settings_, cancelled_, RedirectMode::Follow);
  transfer.SetProgress(progress_);
  if (!transfer.Begin(address)) return transfer.Finish(CURLE_OK);
  return transfer.Finish(curl_easy_perform(transfer.Handle()));
}

}  // namespace morvane
