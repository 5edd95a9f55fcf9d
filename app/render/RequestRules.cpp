#include "app/render/RequestRules.h"

#include "app/text/AsciiCase.h"

namespace morvane {

namespace {

bool Web(std::string_view address) {
  return StartsWithAsciiNoCase(address, "http://") || StartsWithAsciiNoCase(address, "https://");
}

// What no page needs fetched to be read: its pictures (an icon is asked for
// as Other, with an Accept for images), fonts, audio and video.
bool Unwanted(const TPausedRequest& request) {
  return request.resource_type == "Image" || request.resource_type == "Font" ||
         request.resource_type == "Media" || request.resource_type == "TextTrack" ||
         StartsWithAsciiNoCase(request.accept, "image/");
}

// The host of an http or https address, lower-cased, without user and port.
std::string HostOf(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = address.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) return AsciiLowered(rest.substr(0, rest.find(']') + 1));
  return AsciiLowered(rest.substr(0, rest.find(':')));
}

}  // namespace

std::optional<std::string> OffSite(const std::string& address, const std::string& page_address) {
  if (HostOf(address) == HostOf(page_address)) return std::nullopt;
  return "Navigates to " + address + ", off the page's site";
}

std::optional<std::string> WebOnly(const std::string& address) {
  if (Web(address)) return std::nullopt;
  return "Navigates to " + address + ", which is no http or https address";
}

TRequestVerdict VerdictFor(const TPausedRequest& request, const TNavigationRule& navigation) {
  if (request.resource_type == "Document") {
    const bool refused = !Web(request.address) || (navigation && navigation(request.address));
    return refused ? TRequestVerdict::Stay : TRequestVerdict::Continue;
  }
  if (Unwanted(request) || !Web(request.address)) return TRequestVerdict::Refuse;
  return TRequestVerdict::Continue;
}

}  // namespace morvane
