#include "app/fetch/ReasonCode.h"

#include <curl/curl.h>

namespace morvane {

namespace {

// By the order of TReasonCode.
constexpr std::array<std::string_view, AllReasonCodes.size()> Words = {
    "address", "dns",         "connect", "timeout", "tls",       "proxy",  "redirects", "too_large",
    "cut_off", "http_status", "robots",  "scope",   "cancelled", "memory", "render",    "other"};

}  // namespace

std::string_view ReasonWord(TReasonCode code) { return Words.at(static_cast<std::size_t>(code)); }

TReasonCode ReasonOfCurlCode(int curl_code) {
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return TReasonCode::Address;
    case CURLE_COULDNT_RESOLVE_HOST:
      return TReasonCode::Dns;
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return TReasonCode::Connect;
    case CURLE_OPERATION_TIMEDOUT:
      return TReasonCode::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return TReasonCode::Tls;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return TReasonCode::Proxy;
    case CURLE_TOO_MANY_REDIRECTS:
      return TReasonCode::Redirects;
    case CURLE_FILESIZE_EXCEEDED:
      return TReasonCode::TooLarge;
    case CURLE_PARTIAL_FILE:
      return TReasonCode::CutOff;
    default:
      return TReasonCode::Other;
  }
}

}  // namespace morvane
