// Why a page was not grabbed whole, as one word that scripts can test for:
// the sentence beside it is for a person and may change, the word may not.
// Each failure sets its code where it is known (the download, the address
// check, the many-pages run); libcurl's own code travels beside it, so that
// the window can say in Russian what went wrong.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace morvane {

enum class TReasonCode {
  Address,     // refused by the address rule, or no address that can be fetched
  Dns,         // the host name was not found
  Connect,     // no connection, or it broke before an answer came
  Timeout,     // a time bound ran out: connecting, a stall, too slow, the whole download
  Tls,         // the secure connection failed: a certificate, the handshake
  Proxy,       // the proxy could not be reached or refused
  Redirects,   // too many redirects, or one to a scheme not taken
  TooLarge,    // the page is over the size bound
  CutOff,      // the page came only in part
  HttpStatus,  // an answer of 400 or more (many pages only)
  Robots,      // robots.txt disallows it
  Scope,       // a redirect leads outside the crawl's scope
  Cancelled,   // Stop, a cancel or a signal ended it
  Memory,      // the page could not be held
  Render,      // the browser failed on it
  Other,
};

inline constexpr std::array<TReasonCode, 16> AllReasonCodes = {
    TReasonCode::Address,    TReasonCode::Dns,       TReasonCode::Connect,  TReasonCode::Timeout,
    TReasonCode::Tls,        TReasonCode::Proxy,     TReasonCode::Redirects, TReasonCode::TooLarge,
    TReasonCode::CutOff,     TReasonCode::HttpStatus, TReasonCode::Robots,  TReasonCode::Scope,
    TReasonCode::Cancelled,  TReasonCode::Memory,    TReasonCode::Render,   TReasonCode::Other};

// "address", "dns", ..., "too_large", "cut_off", "http_status", ...
std::string_view ReasonWord(TReasonCode code);

// The kind of failure libcurl's code (a CURLcode) stands for; Other for
// CURLE_OK and the codes no person meets.
TReasonCode ReasonOfCurlCode(int curl_code);

// A reason with its code, where one is handed on before it reaches a record.
struct TReason {
  TReason() = default;
  TReason(std::string text, TReasonCode code, int curl_code = 0, std::string target = "")
      : text(std::move(text)), code(code), curl_code(curl_code), target(std::move(target)) {}

  std::string text;  // the sentence, as the record and stderr say it
  TReasonCode code = TReasonCode::Other;
  int curl_code = 0;  // libcurl's CURLcode where libcurl ended the download, else 0
  std::string target;  // where a redirect led that was not followed, else ""
};

}  // namespace morvane
