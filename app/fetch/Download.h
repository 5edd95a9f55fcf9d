// Page download over libcurl, and the seam through which the Start request
// gets its page (tests and morvane2-grab's '-' put other sources there).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/fetch/Identity.h"
#include "app/fetch/Proxy.h"

#include "app/fetch/ReasonCode.h"
#include "app/text/UtcTime.h"

namespace morvane {

class TCookieJar;

// Redirects are followed at most this often, whatever the settings say;
// libcurl's own default has no end.
inline constexpr long MostRedirects = 10;

// The longest timeout, in seconds: libcurl keeps timeouts as milliseconds,
// which must stay within 32 bits.
inline constexpr long MostTimeoutSeconds = 2'147'483'647L / 1000;

// How a download introduces itself and which way it goes, and the bounds
// of one download; every one is a setting with a sound default.
struct TFetchSettings {
  std::string agent = DefaultUserAgent();        // the User-Agent; "" sends none
  std::vector<std::string> headers;              // "Name: value" each, as HeaderProblem allows
  TProxySettings proxy;
  // The cookies every download with these settings shares; null: each
  // download keeps the cookies of its own redirects only.
  std::shared_ptr<TCookieJar> cookies;
  long connect_timeout_seconds = 30;
  long stall_timeout_seconds = 30;               // no byte for this long ends it; 0 = no bound
  std::uint64_t max_page_bytes = 64ull << 20;    // a larger page is a failed download
  long max_redirects = 10;                       // clamped to 0..MostRedirects
  // The whole download; 0 = no bound. Three minutes, as crawlers commonly
  // allow a page: a server that sends a byte now and then holds no request
  // for longer.
  long total_timeout_seconds = 180;
  // Fewer bytes a second than this, averaged over the stall time, end the
  // download too: a server that drips a byte now and then never stalls, yet
  // would hold the request for ever. 0 = no bound.
  long min_bytes_per_second = 64;
};

// What a download brought back. ok is true whenever there is a page to
// search: the whole of it, or the part that came before the transfer ended
// early (the server closed before the announced length, it stalled, or the
// whole-time bound ran out once some bytes had come). A page over the size
// bound, a cancel, and a transfer that brought no byte of body are failures.
// An answer with an HTTP status of 400 or more is a page like any other.
struct TFetchedPage {
  bool ok = false;
  std::string body;           // the bytes as they came, zero bytes and all
  std::string content_type;   // the Content-Type header of the last answer, or ""
  std::string error;          // why it failed, for the person to read
  long status = 0;            // HTTP status of the last answer; 0 when there is none (ftp)
  std::string final_address;  // the address after redirects
  bool partial = false;       // the transfer ended early; body holds the part received
  // The answer's announced length, when it announced one for the bytes that
  // body holds (not for a compressed answer, whose body comes decoded).
  std::optional<std::uint64_t> expected_bytes;
  std::string partial_cause;  // why it ended early, for the person to read
  // Why it failed (error) or came in part (partial_cause; always CutOff).
  TReasonCode reason_code = TReasonCode::Other;
  int curl_code = 0;  // the CURLcode libcurl ended the transfer with; 0 for none
  std::optional<TWallClock::time_point> fetched_at;  // when the download ended, however
  std::chrono::milliseconds elapsed{0};              // from its start to its end
  long redirects = 0;                                // followed on the way
  std::string refused_target;  // where a redirect led that the caller refused

  // The answer's header lines, "Name: value" as they came: kept only for a
  // page's own requests in the browser (TEasyTransfer::SetRequest).
  std::vector<std::string> headers;

  // The body is the document as a browser held it once the page's scripts
  // had run (app/render/), in UTF-8; final_address is the document's own.
  bool rendered = false;

  // The failure, with its code, for a page that is not ok.
  TReason Failure() const { return {error, reason_code, curl_code, refused_target}; }
};

// Where the Start request gets its page from.
class TPageSource {
 public:
  virtual ~TPageSource() = default;
  virtual TFetchedPage Fetch(std::string_view address) = 0;
};

// Downloads with libcurl: http, https and ftp, redirects to http and https
// only, certificates verified, compressed answers decoded, through the
// settings' proxy and with their cookies. No status is
// examined: a 404 page is a page, with its status. Cancel() may be called
// from any thread; it ends a running download within about a second, and
// every later Fetch fails at once, since it is meant for a window that is
// closing. Progress is called on the downloading thread with the bytes
// received so far.
class TCurlPageSource : public TPageSource {
 public:
  explicit TCurlPageSource(TFetchSettings settings = {});
  TFetchedPage Fetch(std::string_view address) override;
  void Cancel() { cancelled_.store(true); }
  const TFetchSettings& Settings() const { return settings_; }
  void SetProgress(std::function<void(std::uint64_t bytes)> progress) {
    progress_ = std::move(progress);
  }

 private:
  TFetchSettings settings_;
  std::atomic<bool> cancelled_{false};
  std::function<void(std::uint64_t)> progress_;
};

// Why a page over the bound was refused, for the person to read.
std::string TooLargeReason(std::uint64_t max_page_bytes);

// Why a page came only in part: "The page came only in part: N of M bytes"
// (M when it is known).
std::string PartialPageReason(std::uint64_t received, std::optional<std::uint64_t> expected);

// Why a page failed that found no memory left for it (its body, its text or
// its results).
extern const std::string_view MemoryReason;

// "HTTP 404 Not Found": the status with its reason phrase where HTTP names
// one, else "HTTP 599".
std::string StatusText(long status);

}  // namespace morvane
