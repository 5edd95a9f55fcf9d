// Reads a sitemap as it came, cut short at a few places and gzip-compressed
// (of one member and of two): the locations must keep to the bounds, and a
// reading that stops earlier, or that comes through zlib, must give the
// same ones as far as it goes.
#include <string>
#include <vector>

#include "app/crawl/Address.h"
#include "app/crawl/Sitemap.h"
#include "fuzz/ParserHarness.h"
#include "tests/grabber/Gzip.h"

namespace morvane::fuzz {

namespace {

constexpr std::string_view Blanks = " \t\r\n";

const char* KindName(TSitemap::TKind kind) {
  switch (kind) {
    case TSitemap::TKind::None:
      return "none";
    case TSitemap::TKind::UrlSet:
      return "urlset";
    case TSitemap::TKind::Index:
      return "sitemapindex";
  }
  return "?";
}

// The locations and the kind, one a line, for a report.
std::string Shown(const TSitemap& sitemap) {
  std::string text = std::string(KindName(sitemap.kind)) + " (" + sitemap.problem + ")";
  for (const std::string& location : sitemap.locations) text += "\n" + location;
  return text;
}

void CheckBounds(std::string_view xml, const TSitemap& sitemap) {
  if (sitemap.locations.size() > MostSitemapAddresses)
    FailParser("sitemap", "more locations than the bound", {xml});
  if (sitemap.kind == TSitemap::TKind::None && !sitemap.locations.empty())
    FailParser("sitemap", "locations in no sitemap", {xml, Shown(sitemap)});
  for (const std::string& location : sitemap.locations) {
    if (location.empty() || location.size() > MostAddressBytes)
      FailParser("sitemap", "a location empty or past the address bound", {xml, location});
    if (Blanks.find(location.front()) != std::string_view::npos ||
        Blanks.find(location.back()) != std::string_view::npos)
      FailParser("sitemap", "a location with blanks around it", {xml, location});
  }
}

// What a shorter reading gave is what the whole one gave, as far as it went.
void CheckPrefix(std::string_view xml, const TSitemap& whole, const TSitemap& part,
                 std::string_view how) {
  const bool kind_kept = part.kind == TSitemap::TKind::None || part.kind == whole.kind;
  bool prefix = kind_kept && part.locations.size() <= whole.locations.size();
  for (std::size_t i = 0; prefix && i < part.locations.size(); ++i)
    prefix = part.locations[i] == whole.locations[i];
  if (!prefix)
    FailParser("sitemap", std::string(how) + " gave other locations than the whole file",
               {xml, Shown(whole), Shown(part)});
}

void CheckSame(std::string_view xml, const TSitemap& plain, const TSitemap& other,
               std::string_view how) {
  if (other.kind != plain.kind || other.locations != plain.locations ||
      other.problem.empty() != plain.problem.empty())
    FailParser("sitemap", std::string(how) + " read otherwise than the file as it came",
               {xml, Shown(plain), Shown(other)});
}

}  // namespace

void FuzzSitemap(Bytes input) {
  const std::string_view xml = InputText(input);
  const TSitemap whole = ReadSitemap(xml);
  CheckBounds(xml, whole);
  // A gzip file given as it came is read through zlib already; the rest
  // is compared with its own compressed form.
  const bool gzip = xml.size() >= 2 && xml[0] == '\x1f' && xml[1] == '\x8b';
  for (const std::size_t cut : {xml.size() / 3, xml.size() / 2, xml.size() - (xml.empty() ? 0 : 1)}) {
    const TSitemap part = ReadSitemap(xml.substr(0, cut));
    CheckBounds(xml, part);
    if (!gzip) CheckPrefix(xml, whole, part, "a part of the file");
  }
  if (gzip) return;
  const std::string packed = test::Gzip(xml);
  CheckSame(xml, whole, ReadSitemap(packed), "gzip");
  const std::size_t half = xml.size() / 2;
  CheckSame(xml, whole, ReadSitemap(test::Gzip(xml.substr(0, half)) + test::Gzip(xml.substr(half))),
            "gzip of two members");
  // A gzip file cut short reads no further than its XML went.
  const TSitemap cut_short = ReadSitemap(std::string_view(packed).substr(0, packed.size() - 1));
  CheckPrefix(xml, whole, cut_short, "a gzip file cut short");
  if (cut_short.problem.empty())
    FailParser("sitemap", "a gzip file cut short was read to its end", {xml, Shown(cut_short)});
}

}  // namespace morvane::fuzz
