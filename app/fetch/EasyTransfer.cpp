// TEasyTransfer: the handle's options, the callbacks that hold it to its
// bounds, and the reading of how it ended. The bounds on size, stalls and
// cancels are checked in the callbacks, because libcurl's size option trusts
// a Content-Length that a page need not send.
#include "app/fetch/EasyTransfer.h"

#include <algorithm>
#include <limits>

#include "app/fetch/Address.h"
#include "app/fetch/Cookies.h"
#include "app/text/AsciiCase.h"
#include "app/text/Trimmed.h"

namespace morvane {

namespace {

// libcurl hands the page over in pieces of at most this many bytes: its
// smallest buffer, or one that takes most pages in a few reads.
constexpr long SmallReadBytes = 1024;
constexpr long LargeReadBytes = 64 * 1024;

// What an address may open, and where a redirect may lead: never file:// or
// any other scheme that reaches past the web.
constexpr const char* OpenProtocols = "http,https,ftp";
constexpr const char* RedirectProtocols = "http,https";

constexpr std::string_view ContentEncodingHeader = "content-encoding:";

std::string_view Trimmed(std::string_view text) { return TrimmedOf(text, " \t\r\n"); }

std::string Seconds(long seconds) { return std::to_string(seconds) + " seconds"; }

// Headers that carry credentials, which go only to the first origin.
bool CarriesCredentials(std::string_view header) {
  return StartsWithAsciiNoCase(header, "authorization:") ||
         StartsWithAsciiNoCase(header, "cookie:");
}

}  // namespace

bool TTransferAllowance::Take(std::uint64_t bytes) {
  std::uint64_t left = left_.load();
  do {
    if (bytes > left) return false;
  } while (!left_.compare_exchange_weak(left, left - bytes));
  return true;
}

bool CurlReady() {
  // Once per process and not from two threads at once: a function-local
  // static gives both.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code == CURLE_OK;
}

TEasyTransfer::TEasyTransfer(const TFetchSettings& settings, const std::atomic<bool>& cancelled,
                             RedirectMode redirects, OverBound over_bound, ReadPieces pieces)
    : settings_(settings),
      cancelled_(cancelled),
      redirects_(redirects),
      over_bound_(over_bound),
      pieces_(pieces) {
  if (CurlReady()) handle_.reset(curl_easy_init());
  if (handle_) SetOptions();
}

TEasyTransfer::~TEasyTransfer() = default;

void TEasyTransfer::SetOptions() {
  CURL* handle = handle_.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text_);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // no SIGALRM: other threads run
  curl_easy_setopt(handle, CURLOPT_USERAGENT,
                   settings_.agent.empty() ? nullptr : settings_.agent.c_str());
  SetHeaders();
  ApplyProxy(handle, settings_.proxy);
  if (settings_.cookies)
    settings_.cookies->Share(handle);
  else
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // this download's own cookies
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, OpenProtocols);
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, redirects_ == RedirectMode::Follow ? 1L : 0L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS,
                   std::clamp(settings_.max_redirects, 0L, MostRedirects));
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can decode
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE,
                   pieces_ == ReadPieces::Small ? SmallReadBytes : LargeReadBytes);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, std::max(settings_.connect_timeout_seconds, 0L));
  // A length announced past the bound is refused before any byte comes; a
  // transfer that keeps its head must read on to the bound instead.
  if (over_bound_ == OverBound::Refuse)
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(
                         settings_.max_page_bytes,
                         static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max()))));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
}

void TEasyTransfer::SetHeaders() {
  curl_slist* all = nullptr;
  curl_slist* elsewhere = nullptr;
  for (const std::string& header : settings_.headers) {
    const std::string line = CurlHeader(header);
    all = curl_slist_append(all, line.c_str());
    if (!CarriesCredentials(header)) elsewhere = curl_slist_append(elsewhere, line.c_str());
  }
  headers_.reset(all);
  headers_elsewhere_.reset(elsewhere);
  curl_easy_setopt(handle_.get(), CURLOPT_HTTPHEADER, headers_.get());
}

void TEasyTransfer::SetRequest(const TRequestParts& parts, TTransferAllowance* allowance) {
  keeps_headers_ = true;
  allowance_ = allowance;
  if (!handle_) return;
  const auto name = [](std::string_view header) { return header.substr(0, header.find(':')); };
  const auto named = [&](const std::vector<std::string>& headers, std::string_view wanted) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const std::string& header) { return EqualsAsciiNoCase(name(header), wanted); });
  };
  // The settings' headers, in place of the browser's of the same names.
  std::vector<std::string> ours;
  for (const std::string& header : settings_.headers)
    if (parts.credentials || !CarriesCredentials(header)) ours.push_back(header);
  curl_slist* all = nullptr;
  for (const std::string& header : ours) all = curl_slist_append(all, CurlHeader(header).c_str());
  for (const std::string& header : parts.headers)
    if (!named(ours, name(header))) all = curl_slist_append(all, CurlHeader(header).c_str());
  // What libcurl would add of its own that the browser did not ask for: a
  // form's type on a body without one, and a wait for 100 Continue.
  if (!named(parts.headers, "content-type")) all = curl_slist_append(all, "Content-Type:");
  all = curl_slist_append(all, "Expect:");
  headers_.reset(all);
  headers_elsewhere_.reset();
  SetMethod(parts);
  curl_easy_setopt(handle_.get(), CURLOPT_COOKIE, parts.cookies.empty() ? nullptr : parts.cookies.c_str());
}

void TEasyTransfer::SetMethod(const TRequestParts& parts) {
  CURL* handle = handle_.get();
  if (parts.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    return;
  }
  // As browsers do, a method meant for a body says when it has none.
  const bool body = !parts.body.empty() || parts.method == "POST" || parts.method == "PUT" ||
                    parts.method == "PATCH";
  if (body) {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(parts.body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, parts.body.data());
  }
  if (parts.method != "GET" && parts.method != "POST")
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, parts.method.c_str());
}

// One line of an answer's head, kept; false past MostAnswerHeaderBytes.
bool TEasyTransfer::KeepHeader(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // Each answer (an interim 100 Continue, then the page's) starts anew.
    answer_headers_.clear();
    answer_header_bytes_ = 0;
    return true;
  }
  answer_header_bytes_ += line.size();
  if (answer_header_bytes_ > MostAnswerHeaderBytes) return false;
  const std::string_view trimmed = Trimmed(line);
  if (trimmed.empty()) return true;
  if ((line.front() == ' ' || line.front() == '\t') && !answer_headers_.empty())
    (answer_headers_.back() += ' ') += trimmed;  // a line folded onto the one before
  else
    answer_headers_.emplace_back(trimmed);
  return true;
}

bool TEasyTransfer::Begin(std::string_view address) {
  started_ = TClock::now();
  hops_ = 0;
  stop_ = TStop::None;
  if (!handle_) return false;
  curl_easy_setopt(handle_.get(), CURLOPT_PROTOCOLS_STR, OpenProtocols);
  // A page's own request is never redirected: its parts said where the
  // credentials go.
  const bool credentials =
      !keeps_headers_ && std::any_of(settings_.headers.begin(), settings_.headers.end(),
                                     [](const std::string& header) { return CarriesCredentials(header); });
  first_origin_ = credentials ? OriginOf(address) : "";
  curl_easy_setopt(handle_.get(), CURLOPT_HTTPHEADER, headers_.get());
  StartHop(std::string(address));
  return stop_ == TStop::None;
}

bool TEasyTransfer::FollowRedirect() {
  char* target = nullptr;
  if (!handle_ || curl_easy_getinfo(handle_.get(), CURLINFO_REDIRECT_URL, &target) != CURLE_OK ||
      !target)
    return false;
  if (hops_ >= std::clamp(settings_.max_redirects, 0L, MostRedirects)) {
    stop_ = TStop::TooManyRedirects;
    return false;
  }
  ++hops_;
  // Only the first address may be ftp; libcurl refuses any other target in
  // the words it uses when it follows by itself.
  curl_easy_setopt(handle_.get(), CURLOPT_PROTOCOLS_STR, RedirectProtocols);
  if (!first_origin_.empty() && OriginOf(target) != first_origin_)
    curl_easy_setopt(handle_.get(), CURLOPT_HTTPHEADER, headers_elsewhere_.get());
  StartHop(target);
  return stop_ == TStop::None;
}

void TEasyTransfer::StartHop(const std::string& address) {
  address_ = address;
  body_.clear();
  content_encoding_.clear();
  error_text_[0] = 0;
  last_byte_ = TClock::now();
  window_bytes_ = 0;
  if (Cancelled()) {
    stop_ = TStop::Cancelled;
    return;
  }
  long timeout_ms = 0;  // none
  if (settings_.total_timeout_seconds > 0) {
    // The whole-time bound spans every hop of one download.
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started_).count();
    timeout_ms = settings_.total_timeout_seconds * 1000 - static_cast<long>(spent);
    if (timeout_ms <= 0) {
      stop_ = TStop::OutOfTime;
      return;
    }
  }
  curl_easy_setopt(handle_.get(), CURLOPT_TIMEOUT_MS, timeout_ms);
  curl_easy_setopt(handle_.get(), CURLOPT_URL, address_.c_str());
}

bool TEasyTransfer::Stalled() const {
  return settings_.stall_timeout_seconds > 0 &&
         TClock::now() - last_byte_ > std::chrono::seconds(settings_.stall_timeout_seconds);
}

// The rate floor, over windows of the stall time from the first byte of the
// body on (before it the stall bound holds): a window that brings fewer
// bytes than the floor allows ends the download.
bool TEasyTransfer::TooSlow() {
  if (settings_.stall_timeout_seconds <= 0 || settings_.min_bytes_per_second <= 0 ||
      body_.empty())
    return false;
  const TClock::time_point now = TClock::now();
  if (window_bytes_ == 0) {
    window_start_ = now;
    window_bytes_ = body_.size();
  }
  if (now - window_start_ < std::chrono::seconds(settings_.stall_timeout_seconds)) return false;
  const std::uint64_t floor = static_cast<std::uint64_t>(settings_.min_bytes_per_second) *
                              static_cast<std::uint64_t>(settings_.stall_timeout_seconds);
  if (body_.size() - window_bytes_ < floor) return true;
  window_start_ = now;
  window_bytes_ = body_.size();
  return false;
}

std::size_t TEasyTransfer::OnBody(char* data, std::size_t, std::size_t count, void* user) {
  auto& transfer = *static_cast<TEasyTransfer*>(user);
  if (transfer.Cancelled()) {
    transfer.stop_ = TStop::Cancelled;
    return CURL_WRITEFUNC_ERROR;
  }
  const std::uint64_t room = transfer.settings_.max_page_bytes - transfer.body_.size();
  try {
    if (count > room) {
      if (transfer.over_bound_ == OverBound::KeepPart) transfer.body_.append(data, room);
      transfer.stop_ = TStop::TooLarge;
      return CURL_WRITEFUNC_ERROR;
    }
    if (transfer.allowance_ && !transfer.allowance_->Take(count)) {
      transfer.stop_ = TStop::OverAllowance;
      return CURL_WRITEFUNC_ERROR;
    }
    if (transfer.body_.empty()) transfer.ReserveForBody();
    transfer.body_.append(data, count);
    transfer.last_byte_ = TClock::now();
    if (transfer.progress_) transfer.progress_(transfer.body_.size());
  } catch (...) {
    transfer.stop_ = TStop::OutOfMemory;
    return CURL_WRITEFUNC_ERROR;
  }
  return count;
}

std::size_t TEasyTransfer::OnHeader(char* data, std::size_t, std::size_t count, void* user) {
  auto& transfer = *static_cast<TEasyTransfer*>(user);
  const std::string_view line(data, count);
  // Each answer of a redirect chain starts with its status line.
  if (line.starts_with("HTTP/"))
    transfer.content_encoding_.clear();
  else if (StartsWithAsciiNoCase(line, ContentEncodingHeader))
    transfer.content_encoding_ = Trimmed(line.substr(ContentEncodingHeader.size()));
  if (transfer.keeps_headers_ && !transfer.KeepHeader(line)) {
    transfer.stop_ = TStop::HeadersTooLarge;
    return 0;
  }
  return count;
}

int TEasyTransfer::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<TEasyTransfer*>(user);
  if (transfer.Cancelled())
    transfer.stop_ = TStop::Cancelled;
  else if (transfer.Stalled())
    transfer.stop_ = TStop::Stalled;
  else if (transfer.TooSlow())
    transfer.stop_ = TStop::TooSlow;
  return transfer.stop_ == TStop::None ? 0 : 1;
}

std::string TEasyTransfer::RedirectTarget(CURLcode code) const {
  if (redirects_ != RedirectMode::Stop || code != CURLE_OK || stop_ != TStop::None) return "";
  char* target = nullptr;
  if (curl_easy_getinfo(handle_.get(), CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target)
    return "";
  return target;
}

std::string TEasyTransfer::StopReason(TStop stop) const {
  switch (stop) {
    case TStop::TooLarge:
      return TooLargeReason(settings_.max_page_bytes);
    case TStop::Stalled:
      return "No data arrived for " + Seconds(settings_.stall_timeout_seconds);
    case TStop::TooSlow:
      return "The download was too slow: fewer than " +
             std::to_string(settings_.min_bytes_per_second) + " bytes a second for " +
             Seconds(settings_.stall_timeout_seconds);
    case TStop::Cancelled:
      return "The download was cancelled";
    case TStop::OutOfMemory:
      return std::string(MemoryReason);
    case TStop::TooManyRedirects:
      return "The address redirects more than " +
             std::to_string(std::clamp(settings_.max_redirects, 0L, MostRedirects)) + " times";
    case TStop::OutOfTime:
      return "The download took longer than " + Seconds(settings_.total_timeout_seconds);
    case TStop::OverAllowance:
      return "The page's requests together brought more than " +
             std::to_string(allowance_ ? allowance_->Bound() : 0) + " bytes";
    case TStop::HeadersTooLarge:
      return "The answer's headers are longer than " + std::to_string(MostAnswerHeaderBytes) + " bytes";
    case TStop::None:
      break;
  }
  return "";
}

// Why the transfer ended before the page did, or nullopt when it did not.
std::optional<std::string> TEasyTransfer::EarlyEndCause(CURLcode code) const {
  if (stop_ == TStop::Stalled || stop_ == TStop::TooSlow) return StopReason(stop_);
  if (stop_ == TStop::TooLarge && over_bound_ == OverBound::KeepPart)
    return "Only the first " + std::to_string(settings_.max_page_bytes) + " bytes were read";
  if (stop_ != TStop::None) return std::nullopt;
  switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
      return "The server closed the connection before the end of the page";
    case CURLE_OPERATION_TIMEDOUT:
      // The rate floor is the callbacks' own, so this is the whole-time bound.
      return StopReason(TStop::OutOfTime);
    default:
      return std::nullopt;
  }
}

void TEasyTransfer::ReadAnswerFacts(TFetchedPage& page) const {
  CURL* handle = handle_.get();
  char* text = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text)
    page.content_type = text;
  text = nullptr;
  page.final_address =
      curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text ? text
                                                                                    : address_;
  text = nullptr;
  // ftp has response codes too, which are no HTTP status.
  if (curl_easy_getinfo(handle, CURLINFO_SCHEME, &text) == CURLE_OK && text &&
      StartsWithAsciiNoCase(text, "http"))
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &page.status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0 && (content_encoding_.empty() || StartsWithAsciiNoCase(content_encoding_, "identity")))
    page.expected_bytes = static_cast<std::uint64_t>(length);
}

// A page of known length takes its room at once: grown piece by piece, a
// 50 MB page would hold up to 64 MB, and twice that while it moves.
void TEasyTransfer::ReserveForBody() {
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
      length <= 0)
    return;
  body_.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(length), settings_.max_page_bytes)));
}

TReasonCode TEasyTransfer::StopCode(TStop stop) {
  switch (stop) {
    case TStop::TooLarge:
    case TStop::OverAllowance:
    case TStop::HeadersTooLarge:
      return TReasonCode::TooLarge;
    case TStop::Stalled:
    case TStop::TooSlow:
    case TStop::OutOfTime:
      return TReasonCode::Timeout;
    case TStop::Cancelled:
      return TReasonCode::Cancelled;
    case TStop::OutOfMemory:
      return TReasonCode::Memory;
    case TStop::TooManyRedirects:
      return TReasonCode::Redirects;
    case TStop::None:
      break;
  }
  return TReasonCode::Other;
}

// How long the download took, and where it went on its way.
void TEasyTransfer::ReadTravel(TFetchedPage& page, CURLcode code) const {
  const TClock::time_point now = TClock::now();
  page.fetched_at = TWallClock::now();
  page.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
  page.curl_code = code;
  page.redirects = hops_;
  long followed = 0;
  if (redirects_ == RedirectMode::Follow &&
      curl_easy_getinfo(handle_.get(), CURLINFO_REDIRECT_COUNT, &followed) == CURLE_OK)
    page.redirects = followed;
}

TFetchedPage TEasyTransfer::Finish(CURLcode code) {
  TFetchedPage page;
  if (!handle_) {
    page.error = "libcurl could not be set up";
    return page;
  }
  ReadAnswerFacts(page);
  ReadTravel(page, code);
  if (const auto cause = EarlyEndCause(code); cause && !body_.empty()) {
    page.ok = true;
    page.partial = true;
    page.partial_cause = *cause;
    page.reason_code = TReasonCode::CutOff;
    page.body = std::move(body_);
    page.headers = std::move(answer_headers_);
    return page;
  }
  page.reason_code = stop_ != TStop::None ? StopCode(stop_) : ReasonOfCurlCode(code);
  if (stop_ != TStop::None) {
    page.error = StopReason(stop_);
  } else if (code == CURLE_FILESIZE_EXCEEDED) {
    page.error = StopReason(TStop::TooLarge);
  } else if (code == CURLE_TOO_MANY_REDIRECTS) {
    page.error = StopReason(TStop::TooManyRedirects);
  } else if (code == CURLE_OUT_OF_MEMORY && error_text_[0] == 0) {
    // libcurl says "Out of memory" also when it refuses a header past its size.
    page.error = "The answer could not be read: a header too large, or no memory left";
  } else if (code != CURLE_OK) {
    page.error = error_text_[0] ? error_text_ : curl_easy_strerror(code);
    // A scheme refused after a redirect is the redirect's fault.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && page.redirects > 0)
      page.reason_code = TReasonCode::Redirects;
    // The proxy's failure names the proxy.
    const std::string proxy = ProxyFor(settings_.proxy, page.final_address);
    if (auto failure = ProxyFailure(handle_.get(), code, proxy, page.error)) {
      page.error = *failure;
      page.reason_code = TReasonCode::Proxy;
    }
  }
  // An answer of 407 through a proxy is the proxy's, not the page's.
  if (page.error.empty() && page.status == 407) {
    const std::string proxy = ProxyFor(settings_.proxy, page.final_address);
    if (!proxy.empty()) {
      page.error = *ProxyRefusal(page.status, proxy);
      page.reason_code = TReasonCode::Proxy;
    }
  }
  if (!page.error.empty()) return page;
  page.reason_code = TReasonCode::Other;
  page.ok = true;
  page.body = std::move(body_);
  page.headers = std::move(answer_headers_);
  return page;
}

}  // namespace morvane
