// The address check and the extraction routines, case by case.
#include <gtest/gtest.h>

#include "app/main.h"
#include "engine/Pattern.h"

namespace morvane {
namespace {

TEST(BuiltInPatterns, HaveTheirExactLengths) {
  EXPECT_EQ(AddressPattern.size(), 100u);
  EXPECT_EQ(DefaultLinkPattern.size(), 113u);
  EXPECT_EQ(FailureMarker, "***");
  // "#39" is three characters, never an apostrophe.
  EXPECT_NE(DefaultLinkPattern.find("(\"|#39|)"), std::string_view::npos);
  EXPECT_EQ(DescriptionPattern.find('\''), std::string_view::npos);
}

struct TAddressCase {
  std::string_view text;
  bool looks_like_address;
};

TEST(LooksLikeAddress, Table) {
  const TAddressCase cases[] = {
      // the window's default and its near misses
      {"http://", false},
      {"", false},
      {"example.org", false},
      {"mailto:a@b.cd", false},
      {"www.example", false},
      // schemes, in any case, anywhere in the text
      {"http://a.b", true},
      {"see HTTP://a.b", true},
      {"https://example.org/path?x=1&y=%20", true},
      {"ftp://ftp.debian.org/debian", true},
      {"UPD://x.y", true},
      {"Www.example.org", true},
      {"wwwXexample.org", true},  // the character after WWW may be anything
      {"http://127.0.0.1:8080/page", true},
      {"text before http://a.b and after", true},
      // the hosts without a dot that people grab their own sites at
      {"http://localhost", true},
      {"http://LOCALHOST:18432/", true},
      {"https://localhost/a?b#c", true},
      {"http://[::1]:8080/", true},
      {"http://[2001:db8::7]/", true},
      {"localhost:8080", false},  // a scheme, as for every address without "www."
      {"http://localhostess", false},
      {"http://[::1", false},
      {"http://[]/", false},
      {"mailto:localhost", false},
  };
  for (const TAddressCase& c : cases)
    EXPECT_EQ(LooksLikeAddress(c.text), c.looks_like_address) << "'" << c.text << "'";
}

struct TReplaceCase {
  std::string_view find, replacement, subject, result;
};

TEST(ReplaceEvery, Table) {
  using namespace std::string_view_literals;
  const TReplaceCase cases[] = {
      {"aa", "b", "aaaa", "bb"},
      {"aa", "b", "aaa", "ba"},      // left to right, never overlapping
      {"", "x", "abc", "abc"},       // an empty find has no occurrence
      {"a", "aa", "aaa", "aaaaaa"},  // the inserted text is not searched again
      {"x", "", "axbxc", "abc"},
      {"abc", "z", "ab", "ab"},
      {"a", "b", "", ""},
      {"A", "b", "a", "a"},               // case counts
      {"\0"sv, "-", "a\0b\0"sv, "a-b-"},  // byte for byte, zero bytes too
      {"href=", "", "href=href==", "="},
  };
  for (const TReplaceCase& c : cases)
    EXPECT_EQ(ReplaceEvery(c.find, c.replacement, c.subject), c.result)
        << "'" << c.find << "' -> '" << c.replacement << "' in '" << c.subject << "'";
}

TEST(ReplaceEvery, MillionsOfOccurrencesNeedNoDeepStack) {
  constexpr std::size_t Occurrences = 2'000'000;
  std::string expected;
  expected.reserve(2 * Occurrences);
  for (std::size_t i = 0; i < Occurrences; ++i) expected += "bc";
  EXPECT_EQ(ReplaceEvery("a", "bc", std::string(Occurrences, 'a')), expected);
}

struct TListCase {
  std::string_view subject, pattern, result;
};

// The default link pattern with its (?i) written (?I): it matches the same
// texts but is not the default, so its matches keep their prefixes.
std::string UpperCaseLinkPattern() {
  std::string pattern(DefaultLinkPattern);
  pattern[2] = 'I';
  return pattern;
}

TEST(ListMatches, Table) {
  const std::string upper_links = UpperCaseLinkPattern();
  const TListCase cases[] = {
      // whole matches, one a line, each ended by CR LF
      {"mail a@b.cd or x.y@z.org now", EmailPattern, "a@b.cd\r\nx.y@z.org\r\n"},
      {"no address here", EmailPattern, ""},
      {"<script src=\"a.js\"></script><p><script>x=1</script>", ScriptPattern,
       "<script src=\"a.js\"></script>\r\n<script>x=1</script>\r\n"},
      // the default link pattern loses each of its prefixes
      {"<a href=\"http://a.b/c\">", DefaultLinkPattern, "http://a.b/c\r\n"},
      {"<a href=#39http://a.b/c>", DefaultLinkPattern, "http://a.b/c\r\n"},
      {"<a href=http://a.b/c>", DefaultLinkPattern, "http://a.b/c\r\n"},
      {"<a href=\"http://a.b\"> <a href=\"https://c.d/e\">", DefaultLinkPattern,
       "http://a.b\r\nhttps://c.d/e\r\n"},
      // the match is case-insensitive, and so is the removal
      {"<A HREF=\"http://a.b/c\">", DefaultLinkPattern, "http://a.b/c\r\n"},
      {"<a Href=#39HTTP://a.b/c>", DefaultLinkPattern, "HTTP://a.b/c\r\n"},
      // any other pattern lists raw matches, even one matching the same texts
      {"<a href=\"http://a.b/c\">", upper_links, "href=\"http://a.b/c\r\n"},
      // empty matches are listed too, each once
      {"aa", "a*", "aa\r\n\r\n"},
  };
  for (const TListCase& c : cases)
    EXPECT_EQ(ListMatches(c.subject, c.pattern), c.result)
        << "pattern '" << c.pattern << "' over '" << c.subject << "'";
}

struct TGroupCase {
  std::string_view subject, pattern;
  std::uint8_t group;
  std::string_view result;
};

TEST(PickGroup, Table) {
  const TGroupCase cases[] = {
      // the meta patterns keep their content in group 4
      {"<meta name=\"description\" content=\"A page\">", DescriptionPattern, 4, "A page\r\n"},
      {"<meta name=#39keywords#39 content=#39a, b#39>", KeywordsPattern, 4, "a, b\r\n"},
      {"<meta name=\"description\" content=\"\">", DescriptionPattern, 4, "\r\n"},
      {"<p>no meta here</p>", DescriptionPattern, 4, ""},
      // only the first match counts
      {"x1 x2", "x(\\d)", 1, "1\r\n"},
      {"x1 x2", "x(\\d)", 0, "x1\r\n"},
      // a group that is not there gives a line end alone
      {"x1", "x(\\d)", 2, "\r\n"},
      {"x1", "x(\\d)", 15, "\r\n"},
      {"x1", "x(\\d)", 255, "\r\n"},
      {"ab", "a(x)?b", 1, "\r\n"},  // took no part in the match
  };
  for (const TGroupCase& c : cases)
    EXPECT_EQ(PickGroup(c.subject, c.pattern, c.group), c.result)
        << "group " << int(c.group) << " of '" << c.pattern << "' over '" << c.subject << "'";
}

struct TErrorCase {
  std::string_view pattern;
  std::int32_t code;
};

// Engine errors pass through the routines unchanged.
TEST(ExtractionErrors, PassThroughWithTheirCodes) {
  const TErrorCase cases[] = {
      {"", 1003},  // no pattern at all
      {"(", 103},  // the pattern ends inside a group
      {")", 104},
  };
  for (const TErrorCase& c : cases) {
    for (int routine = 0; routine < 2; ++routine) {
      try {
        if (routine == 0)
          ListMatches("subject", c.pattern);
        else
          PickGroup("subject", c.pattern, 1);
        ADD_FAILURE() << "no error for '" << c.pattern << "'";
      } catch (const EPattern& error) {
        EXPECT_EQ(error.Code(), c.code) << "'" << c.pattern << "': " << error.what();
      }
    }
  }
}

}  // namespace
}  // namespace morvane
