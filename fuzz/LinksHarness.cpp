// Reads a page's links, and a shorter page's, and resolves them against a
// fixed page address with and without a resolution cache.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/crawl/Address.h"
#include "app/crawl/Links.h"
#include "fuzz/DecodeReference.h"
#include "fuzz/ParserHarness.h"

namespace morvane::fuzz {

namespace {

// A page address with a path and a query, so that every kind of reference
// resolves against something.
constexpr std::string_view PageAddress = "http://www.example.com/dir/page.html?q=1";

[[noreturn]] void Fail(std::string_view what, std::string_view page, std::string_view detail = "") {
  FailParser("links", what, {page, detail});
}

void CheckAddresses(std::string_view page, const std::vector<TAddress>& addresses) {
  std::unordered_set<std::string> seen;
  for (const TAddress& address : addresses) {
    if (!seen.insert(address.text).second) Fail("an address given twice", page, address.text);
    const std::optional<TAddress> again = NormalAddress(address.text);
    if (!again || again->text != address.text || again->origin != address.origin ||
        again->PathAndQuery() != address.PathAndQuery())
      Fail("a crawlable link that is not a normal address", page, address.text);
  }
}

bool SameAddresses(const std::vector<TAddress>& a, const std::vector<TAddress>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].text != b[i].text) return false;
  return true;
}

}  // namespace

void FuzzLinks(Bytes input) {
  const std::string_view page = InputText(input);
  const TPageLinks links = FindLinks(page);
  if (links.references.size() > MostLinksPerPage) Fail("past MostLinksPerPage", page);
  if (WellFormedUtf8(page)) {
    if (links.has_base && !WellFormedUtf8(links.base))
      Fail("a base that is not UTF-8", page, links.base);
    for (const std::string& reference : links.references)
      if (!WellFormedUtf8(reference)) Fail("a link that is not UTF-8", page, reference);
  }

  // A shorter page, cut where the first byte says: the tokenizer has read
  // it the same way by the time it reaches the cut.
  if (!page.empty()) {
    const std::size_t cut = static_cast<unsigned char>(page[0]) * page.size() / 256;
    const TPageLinks head = FindLinks(page.substr(0, cut));
    if (head.references.size() > links.references.size() ||
        !std::equal(head.references.begin(), head.references.end(), links.references.begin()))
      Fail("a longer page lost or changed the links of its start", page, page.substr(0, cut));
    if (head.has_base && (!links.has_base || head.base != links.base))
      Fail("a longer page lost or changed the base of its start", page, page.substr(0, cut));
  }

  const TAddress base = *NormalAddress(PageAddress);
  const std::vector<TAddress> addresses = CrawlableLinks(page, base);
  CheckAddresses(page, addresses);
  TResolutionCache cache;
  if (!SameAddresses(CrawlableLinks(page, base, &cache), addresses) ||
      !SameAddresses(CrawlableLinks(page, base, &cache), addresses))
    Fail("other addresses through a resolution cache", page);
}

}  // namespace morvane::fuzz
