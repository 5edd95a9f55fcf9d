// TCurlPageSource: one blocking libcurl transfer per Fetch, libcurl
// following the redirects.
#include "app/Download.h"
#include "app/EasyTransfer.h"

namespace morvane {

std::string TooLargeReason(std::uint64_t max_page_bytes) {
  return "The page is larger than " + std::to_string(max_page_bytes) + " bytes";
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
