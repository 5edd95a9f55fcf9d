// One download on one libcurl easy handle, held to the bounds of its
// TFetchSettings, and the TFetchedPage made from however it ended. The
// blocking page source runs it with curl_easy_perform; the crawl's downloader
// adds its handle to a multi handle. See Download.h for what a page carries.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fetch/Download.h"

namespace morvane {

// What becomes of an answer that redirects.
enum class RedirectMode {
  Follow,  // libcurl follows, up to settings.max_redirects, to http and https only
  Stop,    // the answer ends the hop; RedirectTarget() tells where it points
};

// What a body past settings.max_page_bytes gives.
enum class OverBound {
  Refuse,    // a failed download, as for a page
  KeepPart,  // the first max_page_bytes bytes, partial (robots.txt reads only its head)
};

// How large the pieces are that libcurl reads the page in.
enum class ReadPieces {
  Small,  // 1 KiB: the size bound, a cancel and the progress looked at often (one page)
  Large,  // 64 KiB: a few calls and system calls a page (many pages at once)
};

// libcurl must be set up once per process before any handle exists; false
// when it could not be.
bool CurlReady();

// What a request of a page in the browser carries beside its address: the
// browser's method, headers and body, and the cookies that only the
// browser holds. Its answer keeps its headers, and a redirect is the answer.
struct TRequestParts {
  std::string method = "GET";
  std::vector<std::string> headers;  // "Name: value", as HeaderProblem allows; the settings' own
                                     // headers go in place of those of the same name
  std::string body;
  std::string cookies;  // "a=1; b=2", sent beside the jar's; "" = none
  // The settings' Authorization and Cookie headers go too: the request is
  // to the origin the page was asked of, as the page's own download was.
  bool credentials = false;
};

// The answer's header lines past this are refused: libcurl bounds each line,
// and a browser's own bound on a whole head is of this order.
inline constexpr std::size_t MostAnswerHeaderBytes = 256 * 1024;

// What the requests of one page in the browser may still bring together,
// shared by their transfers on any thread: bytes of body, and whether the
// page still wants them at all.
class TTransferAllowance {
 public:
  explicit TTransferAllowance(std::uint64_t bytes) : bound_(bytes), left_(bytes) {}
  // Takes bytes from what is left; false, taking nothing, when fewer are.
  bool Take(std::uint64_t bytes);
  std::uint64_t Bound() const { return bound_; }
  // The page is done with its requests: every transfer of it ends as
  // cancelled, and none starts.
  void End() { ended_.store(true); }
  bool Ended() const { return ended_.load(); }

 private:
  const std::uint64_t bound_;
  std::atomic<std::uint64_t> left_;
  std::atomic<bool> ended_{false};
};

class TEasyTransfer {
 public:
  using TClock = std::chrono::steady_clock;

  // The settings and the cancel flag must outlive the transfer.
  TEasyTransfer(const TFetchSettings& settings, const std::atomic<bool>& cancelled,
                RedirectMode redirects, OverBound over_bound = OverBound::Refuse,
                ReadPieces pieces = ReadPieces::Small);
  ~TEasyTransfer();
  TEasyTransfer(const TEasyTransfer&) = delete;
  TEasyTransfer& operator=(const TEasyTransfer&) = delete;

  // Sets the handle up for the address, a fresh download. False when libcurl
  // has no handle to give; Finish then says so.
  bool Begin(std::string_view address);
  // With RedirectMode::Stop, after a hop that ended in a redirect: sets the
  // handle up for its target as the next hop of the same download, which
  // keeps the bounds on redirects and on the whole time. False when a bound
  // is reached; Finish then says which.
  bool FollowRedirect();

  // Before Begin: the download is a page's own request in the browser,
  // with its parts, held to the allowance beside the settings' bounds
  // (null: none). Both must outlive the transfer. It is never redirected:
  // the 3xx answer is the page, and Finish keeps every answer's headers.
  void SetRequest(const TRequestParts& parts, TTransferAllowance* allowance);

  // Called on the downloading thread with the body's bytes so far.
  void SetProgress(std::function<void(std::uint64_t bytes)> progress) {
    progress_ = std::move(progress);
  }

  CURL* Handle() const { return handle_.get(); }

  // With RedirectMode::Stop, once a hop has ended with code: the absolute
  // address its 3xx answer points to, or "" when it is no redirect.
  std::string RedirectTarget(CURLcode code) const;
  // Redirects followed so far by FollowRedirect.
  long Hops() const { return hops_; }

  // The page, once the transfer ended with code (CURLE_OK or libcurl's error).
  TFetchedPage Finish(CURLcode code);

 private:
  struct TCurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  struct THeadersCleanup {
    void operator()(curl_slist* headers) const { curl_slist_free_all(headers); }
  };
  using THeaders = std::unique_ptr<curl_slist, THeadersCleanup>;
  // Why the transfer's own callbacks stopped it.
  enum class TStop {
    None,
    TooLarge,
    Stalled,
    TooSlow,
    Cancelled,
    OutOfMemory,
    TooManyRedirects,
    OutOfTime,
    OverAllowance,
    HeadersTooLarge,
  };

  static std::size_t OnBody(char* data, std::size_t, std::size_t count, void* user);
  static std::size_t OnHeader(char* data, std::size_t, std::size_t count, void* user);
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  void SetOptions();
  void SetHeaders();
  void SetMethod(const TRequestParts& parts);
  bool KeepHeader(std::string_view line);
  void ReserveForBody();
  void StartHop(const std::string& address);
  bool Cancelled() const { return cancelled_.load() || (allowance_ && allowance_->Ended()); }
  bool Stalled() const;
  bool TooSlow();
  std::string StopReason(TStop stop) const;
  static TReasonCode StopCode(TStop stop);
  void ReadTravel(TFetchedPage& page, CURLcode code) const;
  std::optional<std::string> EarlyEndCause(CURLcode code) const;
  void ReadAnswerFacts(TFetchedPage& page) const;

  const TFetchSettings& settings_;
  const std::atomic<bool>& cancelled_;
  const RedirectMode redirects_;
  const OverBound over_bound_;
  const ReadPieces pieces_;
  std::function<void(std::uint64_t)> progress_;
  std::unique_ptr<CURL, TCurlCleanup> handle_;
  // The settings' headers, and the same without Authorization and Cookie
  // for a hop to another origin than the first, as libcurl does when it
  // follows by itself; null when there are none.
  THeaders headers_;
  THeaders headers_elsewhere_;
  std::string first_origin_;  // of the download's first address, when the two lists differ
  char error_text_[CURL_ERROR_SIZE] = {};
  // A page's own request in the browser (SetRequest): its allowance, and
  // the header lines of the answer so far.
  bool keeps_headers_ = false;
  TTransferAllowance* allowance_ = nullptr;
  std::vector<std::string> answer_headers_;
  std::size_t answer_header_bytes_ = 0;

  // One download, across its hops.
  std::string address_;  // of the current hop; libcurl reads it as a C string
  std::string body_;
  std::string content_encoding_;  // of the last answer
  TStop stop_ = TStop::None;
  long hops_ = 0;
  TClock::time_point started_;
  TClock::time_point last_byte_;
  TClock::time_point window_start_;  // of the rate floor's current window
  std::uint64_t window_bytes_ = 0;   // body bytes when it began; 0 = none yet
};

}  // namespace morvane
