#include "app/crawl/BrowserRequests.h"

namespace morvane {

namespace {

using namespace std::chrono_literals;

// How long the own downloader's thread waits when nothing happens: also how
// soon it sees that it is to stop, when nothing wakes it.
constexpr auto OwnStepWait = 100ms;

TDownloadLimits OwnLimits() {
  TDownloadLimits limits;
  limits.jobs = OwnRequestsAtOnce;
  limits.per_host = OwnRequestsAtOnce;
  limits.lanes = 1;
  return limits;
}

}  // namespace

void TDownloaderRequests::Fetch(std::string address, std::shared_ptr<const TRequestParts> parts,
                                std::shared_ptr<TTransferAllowance> allowance, TDone done) {
  TDownloadRequest request;
  request.address = std::move(address);
  request.kind = RequestKind::Browser;
  request.parts = std::move(parts);
  request.allowance = std::move(allowance);
  request.done = std::move(done);
  downloader_.Add(std::move(request));
}

std::vector<TJarCookie> TDownloaderRequests::CookiesOfHost(std::string_view host) const {
  return cookies_ ? cookies_->CookiesOfHost(host) : std::vector<TJarCookie>();
}

TOwnPageRequests::TOwnPageRequests(const TFetchSettings& settings)
    : downloader_(settings, OwnLimits(), nullptr, [](std::uint64_t, TFetchedPage) {}),
      requests_(downloader_, settings.cookies),
      thread_([this] {
        while (!stop_.load()) downloader_.Step(OwnStepWait);
      }) {}

TOwnPageRequests::~TOwnPageRequests() {
  stop_.store(true);
  downloader_.Wake();
  thread_.join();
}

}  // namespace morvane
