// The translation for the other engines: each peer, given the translated
// pattern, must list the same matches and groups as TPattern on subjects
// chosen to find where the two syntaxes part; constructs without an exact
// equivalent must be refused, never translated loosely.
#include "bench/compare/Translate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/compare/Engines.h"
#include "engine/Pattern.h"

namespace morvane::bench {
namespace {

// Dialects, as bits, for the refusals a case expects.
constexpr unsigned Pcre2 = 1, Re2 = 2, Boost = 4, Ecma = 8;

unsigned DialectBit(std::string_view engine_key) {
  if (engine_key == "re2") return Re2;
  if (engine_key == "boost") return Boost;
  if (engine_key == "std") return Ecma;
  return Pcre2;  // pcre2 and pcre2-jit
}

struct TAgreeCase {
  std::string_view pattern;
  std::vector<std::string> subjects;
  unsigned refused_by = 0;  // dialects that must refuse it
};

std::vector<TSpan> ListWith(TEngine& engine, const std::string& subject) {
  TMatchList list;
  list.Reset(engine.Groups());
  list.BeginPage();
  engine.ListMatches(subject, list);
  return list.PageSpans(0);
}

const std::vector<TAgreeCase>& AgreeCases() {
  static const std::vector<TAgreeCase> cases{
      // Bracket sets: where a hyphen is a member, class escapes, ']' first.
      {"[a-]+|[-a]x", {"a-a-x -ax b"}},
      {"[a-c-e]+", {"abc-e d"}},
      {"[a-a-c]+", {"a-cb"}},
      {R"([a-\d]+)", {"a-09b"}},
      {"[]-a]+", {"]^_`ab\\"}},
      {"[^]a]+", {"]a]bc]d"}},
      {R"([\D\S\W\b]+)", {"DSWbx"}},
      {R"([\x41-\x43\n-\r]+)", {"ABCD\n\r\x0b\x0c"}},
      // Class escapes outside sets: exactly the engine's lists.
      {R"(\d+\s\w+\W\S\D)", {"12 ab_c!x y", "9\x0b" "a!bc", "1\fz\xC0\xE0\xE0"}},
      // Case: ASCII and code page 1251 letters, sets folded, inline scope.
      {"(?i)ab[cd]x", {"xABCXaBdx abdX"}},
      {"(a(?i)b|c)d", {"aBd abd Cd cd cD ABd"}, Ecma},
      {"((?i)a)a", {"Aa AA aa"}, Ecma},
      {"(?i)\xE0\xE1", {"\xC0\xC1 \xE0\xC1 \xE0\xE1"}},
      {"(?i)[\xB8\xFF\xF7]+", {"\xA8\xB8\xDF\xFF\xD7\xF7 \xB5"}},
      {"(?i)\xB8|\xFF|\xF7", {"\xA8 \xDF \xD7"}},
      {"[\xE0-\xFF]+ [\xC0-\xDF]+ [\xE0-\xDF]+", {"\xE0\xB8\xFF \xC0\xA8\xDF \xE0\xC0\xA8\xB8"}},
      // The dot with and without s; line breaks.
      {"a.b", {"a\nb a\rb axb"}},
      {"(?-s)a.b", {"a\nb a\rb axb"}},
      // Greediness: lazy suffixes and modifier g off.
      {"<.+>", {"<a><b>"}},
      {"<.+?>", {"<a><b>"}},
      {"(?-g)<.+>|x{2,}", {"<a><b> xxxx"}},
      // Extended mode: white space and comments dropped.
      {"(?x) a b # note\n c [ ]", {"abc  ab c"}},
      // Anchors and word edges; '$' only at the very end.
      {"^ab|ab$", {"ab ab", "ab\n", "xab"}},
      {R"(\Aab|ab\Z)", {"ab ab", "ab\n"}},
      {R"(\bfoo\b|\Bo)", {"foo afoo foo_ fo"}},
      // Braces: counts and braces that are no count.
      {"a{2}|b{2,}|c{1,3}d", {"aaa bbbb ccccd"}},
      {"a{,5}|x{|a{x}|{2}y", {"a{,5} x{ a{x} {2}y"}},
      // Escapes.
      {R"(\t\x41\x{42}\e\.)", {"\tAB\x1b. \tAB\x1b."}},
      // Groups: alternatives, unset and empty groups, repeats.
      {"(a|ab)(c|bcd)(d*)", {"abcd"}},
      {"(a)|b", {"ab"}},
      {"(a|)b", {"ab b"}},
      {"(x|xy){2,3}z", {"xyxyz"}},
      // Empty matches: the next search starts one further.
      {"a*", {"baaac", ""}},
      // Back references: not in RE2, not exactly in ECMAScript.
      {R"((a+)b\1)", {"aabaa aba"}, Re2 | Ecma},
      // Case that changes inside the pattern: std::regex has one switch.
      {"x(?i)y", {"xY XY"}, Ecma},
  };
  return cases;
}

class TranslateAgrees : public ::testing::TestWithParam<TAgreeCase> {};

TEST_P(TranslateAgrees, EveryPeerListsWhatTPatternLists) {
  const TAgreeCase& c = GetParam();
  std::unique_ptr<TEngine> ours = FindEngine(OurEngineKey)->make();
  ours->Compile(c.pattern);
  for (const TEngineInfo& info : EngineCatalog()) {
    if (!info.built || info.key == OurEngineKey) continue;
    SCOPED_TRACE(std::string(info.label));
    std::unique_ptr<TEngine> peer = info.make();
    if (c.refused_by & DialectBit(info.key)) {
      EXPECT_THROW(peer->Compile(c.pattern), EUntranslatable);
      continue;
    }
    ASSERT_NO_THROW(peer->Compile(c.pattern));
    ASSERT_EQ(peer->Groups(), ours->Groups());
    // Our linear path refuses (1018) what it does not take, back references first.
    TPattern linear;
    linear.SetSearchPath(TPattern::TSearchPath::Linear);
    linear.SetExpression(c.pattern);
    const bool refused = (info.key == LinearEngineKey || info.key == PikeEngineKey) && !linear.LinearTime();
    for (const std::string& subject : c.subjects) {
      SCOPED_TRACE(subject);
      if (refused) {
        EXPECT_THROW(ListWith(*peer, subject), EEngine);
        continue;
      }
      EXPECT_EQ(ListWith(*peer, subject), ListWith(*ours, subject));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslateAgrees, ::testing::ValuesIn(AgreeCases()));

// Exact texts where the form itself matters.
struct TTextCase {
  std::string_view pattern;
  TDialect dialect;
  std::string_view text;
  bool caseless = false;
};

class TranslateText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(TranslateText, GivesThisText) {
  const TTextCase& c = GetParam();
  const TTranslation t = Translate(c.pattern, c.dialect, &TPattern::FlipCase);
  EXPECT_EQ(t.text, c.text);
  EXPECT_EQ(t.caseless, c.caseless);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TranslateText,
    ::testing::Values(
        // '$' is the end of the subject, not before a final line feed.
        TTextCase{"a$", TDialect::Pcre2, R"(a\z)"}, TTextCase{"a$", TDialect::Ecma, "a$"},
        // A dot that must not match line breaks is a set; the others rely on dot-all.
        TTextCase{"(?-s).", TDialect::Pcre2, R"([^\x0A\x0D])"}, TTextCase{".", TDialect::Ecma, R"([\s\S])"},
        // A letter whose partner differs between code page 1251 and the dialect.
        TTextCase{"(?i)\xB8", TDialect::Re2, R"((?i)[\xA8\xB8])"},
        TTextCase{"(?i)\xE0", TDialect::Re2, "(?i)\\xE0"},
        TTextCase{"(?i)\xE0", TDialect::Pcre2, R"((?i)[\xC0\xE0])"},
        // std::regex: one icase switch for the whole pattern.
        TTextCase{"(?i)ab", TDialect::Ecma, "ab", true},
        // Ranges never cross 0x7F/0x80, so signed chars read them alike.
        TTextCase{"[\x7E-\x81]", TDialect::Ecma, R"([\x7E\x7F\x80\x81])"},
        // Quantifiers and groups carry over; g off makes every one lazy.
        TTextCase{"(?-g)(ab)+c?", TDialect::Pcre2, "(ab)+?c??"},
        TTextCase{R"((a)\1)", TDialect::Boost, R"((a)\g{1})"}));

// With a case inversion that knows no case at all, every dialect's own folding
// is too wide: a peer that can switch it off locally does so, std::regex cannot.
unsigned char NoCase(unsigned char c) { return c; }

TEST(TranslateFolding, SwitchedOffWhereTheDialectWouldFoldMore) {
  EXPECT_EQ(Translate("(?i)a", TDialect::Pcre2, NoCase).text, "(?i)(?-i:[a])");
  EXPECT_EQ(Translate("(?i)\xE0", TDialect::Re2, NoCase).text, R"((?i)(?-i:[\xE0]))");
  EXPECT_EQ(Translate("(?i)\xE0", TDialect::Pcre2, NoCase).text, R"((?i)\xE0)");
  EXPECT_THROW(Translate("(?i)a", TDialect::Ecma, NoCase), EUntranslatable);
}

struct TRefusal {
  std::string_view pattern;
  TDialect dialect;
};

class TranslateRefuses : public ::testing::TestWithParam<TRefusal> {};

TEST_P(TranslateRefuses, RaisesUntranslatable) {
  const TRefusal& c = GetParam();
  EXPECT_THROW(Translate(c.pattern, c.dialect, &TPattern::FlipCase), EUntranslatable);
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslateRefuses,
                         ::testing::Values(TRefusal{R"((a)\1)", TDialect::Re2}, TRefusal{R"((a)\1)", TDialect::Ecma},
                                           TRefusal{R"((?i)(a)\1)", TDialect::Pcre2},
                                           TRefusal{"a(?i)b", TDialect::Ecma},
                                           TRefusal{"(?m)^a", TDialect::Pcre2}, TRefusal{"(?m)a$", TDialect::Boost},
                                           TRefusal{"a{1001}", TDialect::Re2}, TRefusal{"a**", TDialect::Pcre2},
                                           TRefusal{"^*", TDialect::Pcre2}, TRefusal{"*a", TDialect::Pcre2},
                                           TRefusal{"(a", TDialect::Pcre2}, TRefusal{"a)", TDialect::Pcre2},
                                           TRefusal{"[ab", TDialect::Pcre2}, TRefusal{"[z-a]", TDialect::Pcre2},
                                           TRefusal{"(?q)", TDialect::Pcre2}, TRefusal{R"(\xg1)", TDialect::Pcre2},
                                           TRefusal{"a\\", TDialect::Pcre2}));

}  // namespace
}  // namespace morvane::bench
