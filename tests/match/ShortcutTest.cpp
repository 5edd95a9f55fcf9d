// The search's and the matcher's shortcuts: each row is one where a shortcut
// that skipped too much, or looked at the wrong place, would change the answer.
#include <gtest/gtest.h>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

TEST(Shortcut, FindsWhatTryingEveryPositionFinds) {
  const MatchCase rows[] = {
      // a literal prefix, found by its first and its rarest byte
      {"abcd", "", "abcabdabcd", 7, 4},
      {"ab", "", "aab", 2, 2},
      {"abc", "", "xxab", NoMatch, 0},
      {"(?i)href=", "", "HRE hReF=", 5, 5},
      {"(?i)href=x", "", "href=X", 1, 6},
      // an attempt that goes on after the compared prefix keeps its start
      {"ab(c)", "", "xabc", 2, 3, {{4, "c"}}},
      {"(ab)c", "", "xabc", 2, 3, {{2, "ab"}}},
      // a run of a class up to a literal outside it: the earliest start that reaches it
      {"[a-z.]+@[a-z]+", "", "a.b@c x@y", 1, 5},
      {"[a-z]{1,2}@x", "", "abc@x", 2, 4},
      {"[a-z]{3,}@", "", "ab@ abc@", 5, 4},
      {"[a-z]*@", "", "ab!@", 4, 1},
      {"[a-z]+@b", "", "a@c aa@b", 5, 4},
      // a run whose follower is outside its class: only the run's end can go on
      {"\\d{2,4}-", "", "123456-", 3, 5},
      {"\\d{2,4}-", "", "1-12-", 3, 3},
      {"\\d{2,4}[-. ]\\d", "", "20091 2", 2, 6},
      // a repeat whose follow lies outside its class ends only where its run
      // does; one whose follow overlaps it still gives back
      {"x[a-c]+c", "", "xabcc", 1, 5},
      {"x[a-z]+?@y", "", "xab@y", 1, 5},
      {"[a-z]{1,2}?\\.", "", "abc.", 2, 3},
      {"x(\\d+)(\\d)", "", "x123", 1, 4, {{2, "12"}, {4, "3"}}},
      // starts inside a failed run are skipped only when the run, not the
      // maximum, stopped the repeat
      {"a{1,2}ab", "", "aaaab", 2, 4},
      {"a+ab", "", "aaac aab", 6, 3},
      {"[ab]+bb", "", "abab abbb", 6, 4},
      // what must follow a repeat, seen through group marks and choices
      {"(.*?)(\"|#39|>)", "", "ab#39c", 1, 5, {{1, "ab"}, {3, "#39"}}},
      {"a*(b|c)", "", "aaac", 1, 4},
      {"x[^<]*(</a>)", "", "xb</a>", 1, 6},
      // runs and scans shared by attempts that start inside the same run
      {"<s[^>]*?>y", "", "<s<s>x<s>y", 7, 4},
      {"<t>(.*?)</t>x", "", "<t><t>1</t>2</t>x", 1, 17, {{4, "<t>1</t>2"}}},
      {"<t>(.*?)</t>", "", "<t><t><t>", NoMatch, 0},
      {"a(.*?)<</b", "", "a<<<</x<</b", 1, 11, {{2, "<<<</x"}}},  // the text found past a near miss
      {"[^>]*>!", "", "ab>c>!", 4, 3},
      // texts of up to eight bytes compared as one word, case partners folded
      // where they differ in one bit, near the subject's end too
      {"(?i)ab", "", "xAB", 2, 2},
      {"(?i)x\xC0\xE1", "", "X\xE0\xC1", 1, 3},  // Cyrillic pairs, 0x20 apart
      {"(?i)x\xA8", "", "X\xB8", 1, 2},          // Yo, 0x10 apart
      {"(?i)x\xA1", "", "X\xA2 x\xA3", 1, 2},    // Short U, 0x03 apart: compared byte by byte
      {"(?i)x\xA1", "", "x\xA3", NoMatch, 0},
      {"abcdefgh", "", "abcdefgX abcdefgh", 10, 8},
      {"q(abc)", "", "xqab qabc", 6, 4, {{7, "abc"}}},
      {"q(abc)", "", "qabd", NoMatch, 0},
      // alternatives that cannot begin at the current byte are passed over
      {"(ab|ac|b)", "", "ac", 1, 2, {{1, "ac"}}},
      {"(?i)(a|b)c", "", "BC", 1, 2, {{1, "B"}}},
      {"(x|)y", "", "y", 1, 1, {{1, ""}}},
      {"(a|b|c|d|e|f|g|hz|h)y", "", "hy", 1, 2, {{1, "h"}}},        // the last of a chain of eight
      {"(a|b|c|d|e|f|g|h|iz|i)y", "", "iy", 1, 2, {{1, "i"}}},    // a longer chain
      {"(?i)(ab|ac)c", "", "ACc", 1, 3, {{1, "AC"}}},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

// The prefix scanner goes 32 and 64 bytes a step: a prefix at any place of a
// block, across two blocks or in the bytes after the last whole block is
// found, with and without case partners.
TEST(Shortcut, PrefixIsFoundAtEveryPlaceOfLongSubjects) {
  for (const char* pattern : {"<title>", "(?i)href="}) {
    TPattern search;
    search.SetExpression(pattern);
    const std::string prefix = pattern[0] == '(' ? "HrEf=" : "<title>";
    for (std::size_t length : {40u, 64u, 100u, 140u}) {
      for (std::size_t at = 0; at + prefix.size() <= length; ++at) {
        std::string subject(length, 'x');
        for (std::size_t i = 0; i < length; ++i) subject[i] = "<tlhf ="[i % 7];  // the prefix's bytes, never the prefix
        subject.replace(at, prefix.size(), prefix);
        ASSERT_TRUE(search.Exec(subject)) << pattern << " " << length << " " << at;
        EXPECT_EQ(search.GroupOffset(0), static_cast<std::int32_t>(at + 1)) << pattern << " " << length;
      }
    }
  }
}

// Exec lists the prefix's places while it copies, once a search has planned
// the program: a place whose far byte lies past a zero is none, also when the
// two bytes are more than a block apart, and later searches from any offset
// find each place in turn.
TEST(Shortcut, PrefixPlacesListedWhileCopyingStopAtTheZero) {
  const std::string far(70, 'a');
  for (const std::string& literal : {std::string("<title>"), far + "q!"}) {
    TPattern search;
    search.SetExpression(literal);
    ASSERT_FALSE(search.Exec("x"));  // plans the program
    for (std::size_t at : {0u, 1u, 63u, 64u, 100u, 130u}) {
      for (std::size_t zero : {at + 1, at + literal.size() - 1, at + literal.size(), std::size_t{299}}) {
        std::string subject(300, '-');
        subject.replace(at, literal.size(), literal);
        subject.replace(at + 150, literal.size(), literal);
        subject[zero] = '\0';
        const std::string cut = subject.substr(0, zero);
        std::vector<std::int32_t> want;
        for (auto p = cut.find(literal); p != std::string::npos; p = cut.find(literal, p + 1))
          want.push_back(static_cast<std::int32_t>(p + 1));
        std::vector<std::int32_t> got;
        for (bool found = search.Exec(subject); found; found = search.ExecNext()) got.push_back(search.GroupOffset(0));
        EXPECT_EQ(got, want) << literal.size() << " " << at << " " << zero;
        if (want.size() == 2) {
          ASSERT_TRUE(search.ExecPos(want[0] + 1));
          EXPECT_EQ(search.GroupOffset(0), want[1]);
        }
      }
    }
  }
}

// The list that Exec makes while copying holds a bounded number of blocks;
// past them the scanner finds the places, so a subject with a place in every
// block (more blocks than the list takes) still gives every match.
TEST(Shortcut, PlacesPastAFullListAreFoundByTheScanner) {
  constexpr int Blocks = 70000;
  std::string block = "<title>";
  block.resize(64, '-');
  std::string subject;
  for (int i = 0; i < Blocks; ++i) subject += block;
  TPattern search;
  search.SetExpression("<title>");
  for (int pass = 0; pass < 2; ++pass) {  // the second Exec lists while copying
    int found = 0;
    for (bool more = search.Exec(subject); more; more = search.ExecNext()) ++found;
    EXPECT_EQ(found, Blocks) << "pass " << pass;
  }
}

// Texts that begin every match, must follow a lazy repeat or occur in every
// match are found past near misses, short ones by their pair of bytes and
// long ones by the library's search.
TEST(Shortcut, TextsAreFoundPastNearMisses) {
  for (std::size_t length : {2u, 8u, 31u, 32u, 33u, 40u}) {
    const std::string text = std::string(length - 1, 'b') + "c";
    const std::string miss = std::string(length - 1, 'b') + "x";
    const std::string lazy = "a(.*?)" + text;
    const std::string subject = "a" + miss + miss + text + "a" + miss;
    ExpectMatch({lazy, "", subject, 1, static_cast<std::int32_t>(1 + 2 * miss.size() + text.size()),
                 {{2, miss + miss}}});
    ExpectMatch({text, "", miss + miss + text, static_cast<std::int32_t>(2 * length + 1),
                 static_cast<std::int32_t>(length)});  // the text as the prefix
    TPattern twice;
    twice.SetExpression(text);
    ASSERT_TRUE(twice.Exec(text + text));
    ASSERT_TRUE(twice.ExecNext());  // the second, right where the first ends
    EXPECT_EQ(twice.GroupOffset(0), static_cast<std::int32_t>(length + 1));
    const std::string must = "[ab]+" + text;  // the text is the must text
    ExpectMatch({must, "", miss + "a" + text, static_cast<std::int32_t>(length + 1),
                 static_cast<std::int32_t>(1 + text.size())});
  }
}

// Runs of a repeat's class are counted 32 bytes a step: a run of any length
// ends at its first byte outside the class, or at the subject's end, for
// classes with bytes on both sides of 0x80.
TEST(Shortcut, ClassRunsEndAtTheirFirstOutsider) {
  struct Row {
    const char* pattern;
    char member, other, outsider;
  };
  const Row rows[] = {
      {"[a-z\\xE0-\\xFF]+", 'q', '\xF5', '\xC5'},
      {"\\d+", '1', '9', 'x'},
      {"[^>]+", '\x80', 'a', '>'},
      {"(?i)x+", 'x', 'X', 'y'},
      {"[ -~]+", ' ', '~', '\x7F'},
  };
  for (const Row& row : rows) {
    TPattern pattern;
    pattern.SetExpression(row.pattern);
    for (std::size_t length = 1; length < 100; ++length) {
      std::string run;
      for (std::size_t i = 0; i < length; ++i) run += i % 3 == 2 ? row.other : row.member;
      for (const std::string& after : {std::string(1, row.outsider), std::string()}) {
        ASSERT_TRUE(pattern.Exec(run + after + std::string(40, row.member))) << row.pattern;
        EXPECT_EQ(pattern.GroupLength(0), after.empty() ? static_cast<std::int32_t>(length + 40)
                                                        : static_cast<std::int32_t>(length))
            << row.pattern << " " << length;
      }
    }
  }
}

// An object that has searched many subjects lists candidates its own way
// (it may test a place after the prefix while copying): its answers must
// stay those of a fresh object, for subjects of every length, with zeros
// near the places it looks at.
TEST(Shortcut, ObjectThatHasSearchedBeforeAnswersAsAFreshOne) {
  const char* patterns[] = {"(?i)href=(\"|#39|)(http://|www.)[a-z.]+", "<h[1-6][^>]*>", "<title>(.*?)</title>"};
  const char* pieces[] = {"href=\"", "href=\"http://a.b", "HREF=#39www.x", "<h", "<h2>", "<hr>", "<title>",
                          "</title>", "x", "..", "\"", "h", "\0"};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (const char* pattern : patterns) {
    TPattern trained;
    trained.SetExpression(pattern);
    std::string training;  // dense candidates that the byte after the prefix turns away
    for (int i = 0; i < 400; ++i) training += "href=\"x <hx ";
    for (int i = 0; i < 3; ++i)
      for (bool found = trained.Exec(training); found; found = trained.ExecNext()) {
      }
    for (int round = 0; round < 3000; ++round) {
      std::string subject;
      std::size_t length = next() % 300;
      while (subject.size() < length) {
        const char* piece = pieces[next() % std::size(pieces)];
        subject += piece[0] == 0 ? std::string(1, '\0') : std::string(piece);
      }
      TPattern fresh;
      fresh.SetExpression(pattern);
      std::vector<std::int32_t> want, got;
      for (bool found = fresh.Exec(subject); found; found = fresh.ExecNext()) want.push_back(fresh.GroupOffset(0));
      for (bool found = trained.Exec(subject); found; found = trained.ExecNext()) got.push_back(trained.GroupOffset(0));
      ASSERT_EQ(got, want) << pattern << " round " << round;
    }
  }
}

}  // namespace
}  // namespace morvane::test
