// The link scanner: a table of markup that a tokenizer must read right, and
// the corpus read beside an HTML5 parser (gumbo), which must find the same
// links on every page.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/text/Charset.h"
#include "app/crawl/Links.h"

namespace morvane {
namespace {

using TReferences = std::vector<std::string>;

// The views point at string literals, which last as long as the program. The references are
// compared as a vector, so their order and any repeats count.
struct TMarkupCase {
  const char* what;
  std::string_view html;
  TReferences references;
};

TEST(FindLinks, ReadsMarkupAsATokenizerDoes) {
  const TMarkupCase cases[] = {
      {"the four tags", "<a href=a><area href=b><frame src=c><iframe src=d></iframe>",
       {"a", "b", "c", "d"}},
      {"other tags and attributes are no links",
       "<img src=x><link href=y><script src=z></script><a name=n><a src=s><frame href=h>", {}},
      {"case of tag and attribute names", "<A HREF=x><Area hReF=y>", {"x", "y"}},
      {"quotes", "<a href=\"d q\"><a href='s q'><a href=un>", {"d q", "s q", "un"}},
      {"a quote inside the other quote", "<a href=\"it's\"><a href='say \"hi\"'>",
       {"it's", "say \"hi\""}},
      {"'>' inside a quoted value", "<a href=\"x>y\">", {"x>y"}},
      {"'>' inside another tag's quoted value",
       "<p title=\"<a href=no>\"><div data-x='>'<a href=no2>'><p x=a\"b><a href=y>", {"y"}},
      {"a quote in another tag's name or unquoted value",
       "<p a\"b=c>d\"<a href=y><i x=a'b>e'<a href=z>", {"y", "z"}},
      {"spaces around '='", "<a href = \n 'v'>", {"v"}},
      {"an unquoted value ends at a space or '>'", "<a href=a/b?c=d e=f><a href=g>", {"a/b?c=d", "g"}},
      {"the first of two attributes counts", "<a href=one href=two>", {"one"}},
      {"an attribute without a value", "<a href>", {""}},
      {"'/' between attributes", "<a/href=x/>", {"x/"}},
      {"attributes run together after a quote", "<a title=\"t\"href=\"h\">", {"h"}},
      {"a tag name ends at '/'", "<a/ href=x>", {"x"}},
      {"a longer tag name is another tag", "<abbr href=x><a:b href=y>", {}},
      {"an end tag's attributes are no link", "</a href=x><a href=y>", {"y"}},
      // entities
      {"named references", "<a href='?a=1&amp;b=2&lt;&gt;&quot;&apos;&nbsp;'>",
       {"?a=1&b=2<>\"'\xC2\xA0"}},
      {"numeric references", "<a href='&#47;&#x2F;&#X2f;&#0047;&#128;&#0;&#x110000;&#xD800;'>",
       {"///"
        "/\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}},
      {"a reference without ';'", "<a href='&amp=x&ampy&amp.'>", {"&amp=x&ampy&."}},
      {"a zero byte is U+FFFD", std::string_view("<a href='/a\0b'><a href=\0>", 25),
       {"/a\xEF\xBF\xBD" "b", "\xEF\xBF\xBD"}},
      {"a name that is no reference", "<a href='&nosuch; &#; &#x; &'>", {"&nosuch; &#; &#x; &"}},
      // in an attribute "&not" before a letter stays text
      {"the longest name wins", "<a href='&notin; &notit; &not'>", {"\xE2\x88\x89 &notit; \xC2\xAC"}},
      // comments and declarations
      {"a comment", "<!-- <a href=no> --><a href=yes>", {"yes"}},
      {"a comment ended by --!>", "<!-- <a href=no> --!><a href=yes>", {"yes"}},
      {"a comment with dashes", "<!-- - -- <a href=no> ---><a href=yes>", {"yes"}},
      {"the shortest comments", "<!--><a href=a><!---><a href=b>", {"a", "b"}},
      {"a comment never closed", "<a href=a><!-- <a href=no>", {"a"}},
      {"a doctype and bogus comments end at the first '>'",
       "<!DOCTYPE html><! x <a href=no ><?php <a href=no ?><a href=y></ x <a href=no><!x><a href=z>",
       {"y", "z"}},
      // raw text
      {"script", "<script>document.write('<a href=no>')</script><a href=yes>", {"yes"}},
      {"script's end tag in any case", "<script>x</SCRIPT ><a href=yes>", {"yes"}},
      {"no end tag inside a longer name", "<script></scripty><a href=no></script><a href=y>", {"y"}},
      {"script with an escaped part",
       "<script><!-- </script><a href=after-end>", {"after-end"}},
      {"script with a double-escaped part",
       "<script><!-- <script> </script> <a href=no> --> </script><a href=y>", {"y"}},
      {"script with '<!-->'", "<script><!--></script><a href=y>", {"y"}},
      {"style", "<style>a::after{content:'<a href=no>'}</style><a href=yes>", {"yes"}},
      {"title and textarea", "<title><a href=no></title><textarea><a href=no></textarea><a href=y>",
       {"y"}},
      {"an iframe's content is text", "<iframe src=f><a href=no></iframe><a href=y>", {"f", "y"}},
      {"xmp, noembed and noframes",
       "<xmp><a href=1></xmp><noembed><a href=2></noembed><noframes><a href=3></noframes>", {}},
      {"plaintext ends the markup", "<plaintext><a href=no></plaintext><a href=no>", {}},
      {"a script never closed", "<a href=a><script><a href=no>", {"a"}},
      {"noscript is markup", "<noscript><a href=y></noscript>", {"y"}},
      // text
      {"a '<' in text", "1 < 2 <a href=y> 3<4 <= <", {"y"}},
      {"a tag the page ends in", "<a href=a><a href=\"b", {"a"}},
      {"an unclosed tag at the end", "<a href=a><a href=b", {"a"}},
      {"no markup at all", "just text", {}},
  };
  for (const TMarkupCase& c : cases) EXPECT_EQ(FindLinks(c.html).references, c.references) << c.what;
}

TEST(FindLinks, NestingCostsNothing) {
  // An HTML5 tree builder walks its open elements for each tag of such a
  // page; the scanner keeps none.
  std::string html;
  // This leaves 400000 elements open before the one link. The test sets no time limit, so a cost
  // that grows with the depth would show as a very slow run.
  for (int i = 0; i < 200000; ++i) html += "<div><b>";
  html += "<a href=deep>";
  EXPECT_EQ(FindLinks(html).references, TReferences{"deep"});
}

TEST(FindLinks, TheFirstBaseCounts) {
  // The base with only a target has no href and is passed over, so /b1/ is the first that counts
  // and /b2/ is ignored. Base and references come back as the page wrote them; resolving is left
  // to CrawlableLinks.
  TPageLinks links = FindLinks("<a href=x><base target=_top><base href=/b1/><base href=/b2/>");
  EXPECT_TRUE(links.has_base);
  EXPECT_EQ(links.base, "/b1/");
  EXPECT_EQ(links.references, TReferences{"x"});
  EXPECT_FALSE(FindLinks("<base target=x>").has_base);
}

// Keeps the order of the addresses, so a comparison of the texts also checks the order of the
// links.
std::vector<std::string> Texts(const std::vector<TAddress>& addresses) {
  std::vector<std::string> texts;
  for (const TAddress& address : addresses) texts.push_back(address.text);
  return texts;
}

TEST(CrawlableLinks, ResolvedAgainstTheBaseEachOnce) {
  const std::optional<TAddress> page = NormalAddress("http://a.org/dir/page.html");
  ASSERT_TRUE(page);
  // x.html, ./x.html and the full address with its upper-case host, port 80 and fragment are one
  // address, kept where it first came. X.HTML is another, as the case of a path counts. "#f" is
  // the page itself, javascript: and mailto: are dropped, and the spaces around y.html are
  // trimmed: eight links give four addresses.
  EXPECT_EQ(Texts(CrawlableLinks("<a href=x.html><a href=./x.html><a href=X.HTML><a href=#f>"
                                 "<a href='javascript:go()'><a href=mailto:m@a.org>"
                                 "<a href=HTTP://A.ORG:80/dir/x.html#top><a href=' y.html '>",
                                 *page)),
            (std::vector<std::string>{"http://a.org/dir/x.html", "http://a.org/dir/X.HTML",
                                      "http://a.org/dir/page.html", "http://a.org/dir/y.html"}));
  // The base is resolved against the page, the links against the base.
  EXPECT_EQ(Texts(CrawlableLinks("<a href=x><base href=../other/><a href=y>", *page)),
            (std::vector<std::string>{"http://a.org/other/x", "http://a.org/other/y"}));
  EXPECT_EQ(Texts(CrawlableLinks("<base href=http://b.org/><a href=z>", *page)),
            (std::vector<std::string>{"http://b.org/z"}));
  // A base that is no http address leaves the page's own.
  EXPECT_EQ(Texts(CrawlableLinks("<base href=ftp://b.org/><a href=z>", *page)),
            (std::vector<std::string>{"http://a.org/dir/z"}));
}

TEST(CrawlableLinks, AHundredThousandLinks) {
  const std::optional<TAddress> page = NormalAddress("http://a.org/");
  ASSERT_TRUE(page);
  std::string html;
  for (int i = 0; i < 100000; ++i) html += "<a href=/p" + std::to_string(i) + ">x</a>\n";
  // A repeat of a link from near the start. It must add nothing and leave the first one in its
  // place, so the count stays 100000 and the last address is /p99999.
  html += "<a href=/p7>again</a>";
  const std::vector<TAddress> links = CrawlableLinks(html, *page);
  ASSERT_EQ(links.size(), 100000u);
  EXPECT_EQ(links.back().text, "http://a.org/p99999");
}

// The reference: the same links as gumbo's tree holds them.
struct TGumboLinks {
  // Empty when no base has an href. A base with an empty href gives an empty string instead, which
  // still counts as having one.
  std::optional<std::string> base;
  std::vector<std::string> references;
};

// Walks the tree with a stack of its own instead of recursion, so a deeply nested page cannot
// exhaust the call stack. The values are copied into strings, because gumbo's own are gone once
// the output is destroyed.
TGumboLinks GumboLinks(std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  TGumboLinks links;
  std::vector<const GumboNode*> stack{output->root};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    // Text and comments have no attributes. A template has a node type of its own but holds an
    // element like the others, so its children are searched too.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& element = node->v.element;
    const char* name = element.tag == GUMBO_TAG_A || element.tag == GUMBO_TAG_AREA ||
                               element.tag == GUMBO_TAG_BASE
                           ? "href"
                       : element.tag == GUMBO_TAG_FRAME || element.tag == GUMBO_TAG_IFRAME ? "src"
                                                                                           : nullptr;
    // Elements inside SVG or MathML can have the same tag but belong to another namespace, and
    // they are not counted.
    const GumboAttribute* attribute =
        name && element.tag_namespace == GUMBO_NAMESPACE_HTML
            ? gumbo_get_attribute(&element.attributes, name)
            : nullptr;
    // Only the first base with an href is kept. The walk meets nodes in tree order, so the first
    // one met is the first in the tree.
    if (attribute && element.tag != GUMBO_TAG_BASE)
      links.references.push_back(attribute->value);
    else if (attribute && !links.base)
      links.base = attribute->value;
    // Pushed from last to first, so that the first child is popped next. The index is i - 1
    // because an unsigned counter cannot go below zero to end the loop.
    for (unsigned i = element.children.length; i > 0; --i)
      stack.push_back(static_cast<const GumboNode*>(element.children.data[i - 1]));
  }
  gumbo_destroy_output(&options, output);
  return links;
}

// A set drops both order and repeats. The comparison needs that, since an HTML5 tree builder may
// move elements out of a table or make a second copy of an unclosed link, while the scanner
// reports tags as they stand.
std::set<std::string> Sorted(std::vector<std::string> texts) { return {texts.begin(), texts.end()}; }

TEST(CrawlableLinks, FindsWhatAnHtml5ParserFindsOnTheCorpus) {
  const std::filesystem::path corpus(MORVANE_CORPUS_DIR);
  std::ifstream manifest(corpus / "MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no corpus at " << MORVANE_CORPUS_DIR;
  std::string line;
  std::getline(manifest, line);  // the header
  std::size_t pages = 0, links = 0;
  TResolutionCache cache;  // one for the whole corpus, as a run has
  while (std::getline(manifest, line)) {
    const std::string file = line.substr(0, line.find('\t'));
    std::ifstream in(corpus / file, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string html = read.str();
    // Both read UTF-8; what the request decodes other pages to is UTF-8 too.
    if (!IsValidUtf8(html)) continue;
    // The host is made up and nothing is fetched: the address only serves to resolve the page's
    // relative links.
    const std::optional<TAddress> page = NormalAddress("http://corpus.test/" + file);
    ASSERT_TRUE(page) << file;
    const TGumboLinks expected = GumboLinks(html);
    const TPageLinks found = FindLinks(html);
    // For the base only its presence is compared here, not its value.
    EXPECT_EQ(found.has_base, expected.base.has_value()) << file;
    EXPECT_EQ(Sorted(found.references), Sorted(expected.references)) << file;
    // The same references resolve to the same addresses.
    std::vector<std::string> resolved;
    const TResolver resolver(*page);
    for (const std::string& reference : expected.references)
      if (const auto address = resolver.Resolve(reference)) resolved.push_back(address->text);
    // The resolver above knows only the page's address, while CrawlableLinks would also apply a
    // base, so pages with one are left out of this comparison.
    if (!expected.base) {
      EXPECT_EQ(Sorted(Texts(CrawlableLinks(html, *page))), Sorted(resolved)) << file;
      // The same once more with the shared cache, which by now holds entries from earlier pages:
      // they must not change the result.
      EXPECT_EQ(Sorted(Texts(CrawlableLinks(html, *page, &cache))), Sorted(resolved)) << file;
    }
    ++pages;
    links += found.references.size();
  }
  // Guards against an empty success: if most pages were skipped or hardly any links were found,
  // the comparisons above would pass without having tested much.
  EXPECT_GT(pages, 3000u);
  EXPECT_GT(links, 90000u);
}

}  // namespace
}  // namespace morvane
