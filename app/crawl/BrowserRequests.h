// The downloads of the requests that pages in the browser make
// (app/render/PageRequests.h): through a run's downloader, so that they
// share its limits, its delay and its site key with the run's own pages
// (TDownloaderRequests), or through a downloader of their own for one page
// at a time, the single page's and the window's Start (TOwnPageRequests).
// Either way they have the downloads' settings: identity, headers,
// cookies, proxy and bounds.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "app/fetch/Cookies.h"
#include "app/crawl/Downloader.h"
#include "app/render/PageRequests.h"

namespace morvane {

class TDownloaderRequests : public TPageRequests {
 public:
  // downloader must outlive this, and someone must Step it; cookies is the
  // jar its settings share (null: none).
  TDownloaderRequests(TDownloader& downloader, std::shared_ptr<TCookieJar> cookies)
      : downloader_(downloader), cookies_(std::move(cookies)) {}

  void Fetch(std::string address, std::shared_ptr<const TRequestParts> parts,
             std::shared_ptr<TTransferAllowance> allowance, TDone done) override;
  std::vector<TJarCookie> CookiesOfHost(std::string_view host) const override;

 private:
  TDownloader& downloader_;
  const std::shared_ptr<TCookieJar> cookies_;
};

// One page's requests at once, and to one host: as many as a browser opens
// connections to a host.
inline constexpr long OwnRequestsAtOnce = 6;

class TOwnPageRequests : public TPageRequests {
 public:
  explicit TOwnPageRequests(const TFetchSettings& settings);
  // Downloads under way are dropped, and no done of theirs is called.
  ~TOwnPageRequests() override;
  TOwnPageRequests(const TOwnPageRequests&) = delete;
  TOwnPageRequests& operator=(const TOwnPageRequests&) = delete;

  void Fetch(std::string address, std::shared_ptr<const TRequestParts> parts,
             std::shared_ptr<TTransferAllowance> allowance, TDone done) override {
    requests_.Fetch(std::move(address), std::move(parts), std::move(allowance), std::move(done));
  }
  std::vector<TJarCookie> CookiesOfHost(std::string_view host) const override {
    return requests_.CookiesOfHost(host);
  }

 private:
  TDownloader downloader_;
  TDownloaderRequests requests_;
  std::atomic<bool> stop_{false};
  std::thread thread_;  // steps the downloader; last, it uses the rest
};

}  // namespace morvane
