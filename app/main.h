// The page grabber without a window: the address check, the extraction
// routines and the grabber's built-in patterns. See StartRequest.h for the
// Start request and Download.h for the page download.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

extern const std::string_view FailureMarker;       // "***", returned instead of a page
extern const std::string_view AddressPattern;      // what LooksLikeAddress looks for
// The hosts AddressPattern misses, since it wants a dot in the name:
// localhost and IPv6 literals, after a scheme. LooksLikeAddress takes them too.
extern const std::string_view LocalAddressPattern;
extern const std::string_view DefaultLinkPattern;  // Edit3; its matches lose their href prefix
extern const std::string_view EmailPattern;        // Edit2
extern const std::string_view ScriptPattern;       // Edit4
extern const std::string_view DescriptionPattern;  // Edit5, content in group 4
extern const std::string_view KeywordsPattern;     // Edit6, content in group 4

// Whether the text contains an address anywhere: the one rule of every mode
// (Start, the window, --batch, --crawl).
bool LooksLikeAddress(std::string_view text);
// The subject with every occurrence of find replaced, left to right; the
// inserted text is never searched again. An empty find changes nothing.
std::string ReplaceEvery(std::string_view find, std::string_view replacement,
                         std::string_view subject);
// Every whole match, one per line, each line ended by CR LF.
std::string ListMatches(std::string_view subject, std::string_view pattern);
// The group of the first match followed by CR LF, or "" when nothing matches.
std::string PickGroup(std::string_view subject, std::string_view pattern, std::uint8_t group);

}  // namespace morvane
