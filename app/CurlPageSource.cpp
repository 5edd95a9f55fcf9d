// TCurlPageSource: one blocking libcurl transfer per Fetch. The transfer's
// own bounds (stall, size, cancel) are checked in its callbacks, because
// libcurl's size option trusts a Content-Length that a page need not send.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

#include "app/Download.h"

namespace morvane {

namespace {

using TClock = std::chrono::steady_clock;

// libcurl hands the page over in pieces of at most this many bytes (its
// smallest buffer), so the size bound and a cancel are looked at often.
constexpr long ReadBufferBytes = 1024;

// What an address may open, and where a redirect may lead: never file:// or
// any other scheme that reaches past the web.
constexpr const char* OpenProtocols = "http,https,ftp";
constexpr const char* RedirectProtocols = "http,https";

// libcurl must be set up once per process before any handle exists, and not
// from two threads at once; a function-local static gives both.
CURLcode GlobalInit() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

struct TEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TEasyHandle = std::unique_ptr<CURL, TEasyCleanup>;

// Why the transfer's own callbacks stopped it.
enum class TStop { None, TooLarge, Stalled, Cancelled, OutOfMemory };

// One running transfer: the body so far and the bounds it is held to.
struct TTransfer {
  TTransfer(const TFetchSettings& settings, const std::atomic<bool>& cancelled,
            const std::function<void(std::uint64_t)>& progress)
      : settings(settings), cancelled(cancelled), progress(progress) {}

  const TFetchSettings& settings;
  const std::atomic<bool>& cancelled;
  const std::function<void(std::uint64_t)>& progress;
  std::string body;
  TStop stop = TStop::None;
  TClock::time_point last_byte = TClock::now();

  bool Stalled() const {
    return settings.stall_timeout_seconds > 0 &&
           TClock::now() - last_byte > std::chrono::seconds(settings.stall_timeout_seconds);
  }
};

std::size_t OnBody(char* data, std::size_t, std::size_t count, void* user) {
  auto& transfer = *static_cast<TTransfer*>(user);
  if (transfer.cancelled.load()) {
    transfer.stop = TStop::Cancelled;
    return CURL_WRITEFUNC_ERROR;
  }
  if (count > transfer.settings.max_page_bytes - transfer.body.size()) {
    transfer.stop = TStop::TooLarge;
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    transfer.body.append(data, count);
    transfer.last_byte = TClock::now();
    if (transfer.progress) transfer.progress(transfer.body.size());
  } catch (...) {
    transfer.stop = TStop::OutOfMemory;
    return CURL_WRITEFUNC_ERROR;
  }
  return count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<TTransfer*>(user);
  if (transfer.cancelled.load())
    transfer.stop = TStop::Cancelled;
  else if (transfer.Stalled())
    transfer.stop = TStop::Stalled;
  return transfer.stop == TStop::None ? 0 : 1;
}

std::string StopReason(TStop stop, const TFetchSettings& settings) {
  switch (stop) {
    case TStop::TooLarge:
      return TooLargeReason(settings.max_page_bytes);
    case TStop::Stalled:
      return "No data arrived for " + std::to_string(settings.stall_timeout_seconds) + " seconds";
    case TStop::Cancelled:
      return "The download was cancelled";
    case TStop::OutOfMemory:
      return "Out of memory for the page";
    case TStop::None:
      break;
  }
  return "";
}

void SetOptions(CURL* handle, const TFetchSettings& settings, const std::string& agent,
                TTransfer& transfer, char* error_text) {
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: other threads run
  curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, OpenProtocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS,
                   std::clamp(settings.max_redirects, 0L, MostRedirects));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can decode
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, ReadBufferBytes);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, std::max(settings.connect_timeout_seconds, 0L));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, std::max(settings.total_timeout_seconds, 0L));
  if (settings.stall_timeout_seconds > 0 && settings.min_bytes_per_second > 0) {
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, settings.min_bytes_per_second);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.stall_timeout_seconds);
  }
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<std::uint64_t>(
                       settings.max_page_bytes,
                       static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max()))));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
}

TFetchedPage Failed(std::string error) {
  TFetchedPage page;
  page.error = std::move(error);
  return page;
}

}  // namespace

std::string TooLargeReason(std::uint64_t max_page_bytes) {
  return "The page is larger than " + std::to_string(max_page_bytes) + " bytes";
}

TCurlPageSource::TCurlPageSource(TFetchSettings settings) : settings_(std::move(settings)) {}

TFetchedPage TCurlPageSource::Fetch(std::string_view address) {
  if (cancelled_.load()) return Failed(StopReason(TStop::Cancelled, settings_));
  if (GlobalInit() != CURLE_OK) return Failed("libcurl could not be set up");
  TEasyHandle handle(curl_easy_init());
  if (!handle) return Failed("libcurl could not be set up");

  const std::string agent = settings_.agent.empty() ? ProgramFileName() : settings_.agent;
  char error_text[CURL_ERROR_SIZE] = {};
  TTransfer transfer{settings_, cancelled_, progress_};
  SetOptions(handle.get(), settings_, agent, transfer, error_text);
  // libcurl reads the address up to its first zero byte, like any C string.
  const std::string url(address);
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());

  const CURLcode code = curl_easy_perform(handle.get());
  if (transfer.stop != TStop::None) return Failed(StopReason(transfer.stop, settings_));
  if (code == CURLE_FILESIZE_EXCEEDED) return Failed(StopReason(TStop::TooLarge, settings_));
  // libcurl says "Out of memory" also when it refuses a header past its size.
  if (code == CURLE_OUT_OF_MEMORY && error_text[0] == 0)
    return Failed("The answer could not be read: a header too large, or no memory left");
  if (code != CURLE_OK) return Failed(error_text[0] ? error_text : curl_easy_strerror(code));

  TFetchedPage page;
  page.ok = true;
  page.body = std::move(transfer.body);
  char* content_type = nullptr;
  if (curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
      content_type)
    page.content_type = content_type;
  return page;
}

}  // namespace morvane
