// The links of a page, read as the HTML standard's tokenizer reads markup:
// the href of <a>, <area> and the first <base>, the src of <frame> and
// <iframe>, outside comments, declarations and the bodies of script, style
// and the other raw-text elements (script's escaped "<!--" parts included),
// with attribute values unquoted or in either quote and their character
// references decoded. Tests hold it to an HTML5 parser on the corpus.
// See Address.h for how a link becomes an address.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/crawl/Address.h"

namespace morvane {

// A page's links past this many are not read: each costs memory, and no
// real page needs more.
inline constexpr std::size_t MostLinksPerPage = 500'000;

struct TPageLinks {
  bool has_base = false;
  std::string base;                     // the first <base href>, when has_base
  std::vector<std::string> references;  // as written, references decoded, in page order
};

// The links of a page given as UTF-8 (what the request decoded it to).
TPageLinks FindLinks(std::string_view html);

// The page's crawlable addresses: its links resolved against its <base href>
// (itself resolved against the page's address) or else the page's address,
// http and https only, normalised, each once, in page order.
// A cache, where given, is used for every resolution (one for a run).
std::vector<TAddress> CrawlableLinks(std::string_view html, const TAddress& page,
                                     TResolutionCache* cache = nullptr);

}  // namespace morvane
