// The search's and the matchers' shortcuts: each row is one where a shortcut
// that skipped too much, or looked at the wrong place, would change the
// answer, checked against the reference search, which takes none of them.
#include <gtest/gtest.h>

#include <memory>

#include "tests/match/MatchTable.h"
#include "tests/match/Reference.h"

namespace morvane::test {
namespace {

// Each row: pattern, modifiers, subject; every match and group must be the
// reference search's.
TEST(Shortcut, FindsWhatTryingEveryPositionFinds) {
  struct Row {
    std::string_view pattern, modifiers, subject;
  };
  const Row rows[] = {
      // a literal prefix, found by its first and its rarest byte
      {"abcd", "", "abcabdabcd"},
      {"ab", "", "aab"},
      {"abc", "", "xxab"},
      {"(?i)href=", "", "HRE hReF="},
      {"(?i)href=x", "", "href=X"},
      // an attempt that goes on after the compared prefix keeps its start
      {"ab(c)", "", "xabc"},
      {"(ab)c", "", "xabc"},
      // a run of a class up to a literal outside it: the earliest start that reaches it
      {"[a-z.]+@[a-z]+", "", "a.b@c x@y"},
      {"[a-z]{1,2}@x", "", "abc@x"},
      {"[a-z]{3,}@", "", "ab@ abc@"},
      {"[a-z]*@", "", "ab!@"},
      {"[a-z]+@b", "", "a@c aa@b"},
      // a run whose follower is outside its class: only the run's end can go on
      {"\\d{2,4}-", "", "123456-"},
      {"\\d{2,4}-", "", "1-12-"},
      {"\\d{2,4}[-. ]\\d", "", "20091 2"},
      // a repeat whose follow lies outside its class ends only where its run
      // does; one whose follow overlaps it still gives back
      {"x[a-c]+c", "", "xabcc"},
      {"x[a-z]+?@y", "", "xab@y"},
      {"[a-z]{1,2}?\\.", "", "abc."},
      {"x(\\d+)(\\d)", "", "x123"},
      // starts inside a failed run are skipped only when the run, not the
      // maximum, stopped the repeat
      {"a{1,2}ab", "", "aaaab"},
      {"a+ab", "", "aaac aab"},
      {"[ab]+bb", "", "abab abbb"},
      // what must follow a repeat, seen through group marks and choices
      {"(.*?)(\"|#39|>)", "", "ab#39c"},
      {"a*(b|c)", "", "aaac"},
      {"x[^<]*(</a>)", "", "xb</a>"},
      // runs and scans shared by attempts that start inside the same run
      {"<s[^>]*?>y", "", "<s<s>x<s>y"},
      {"<t>(.*?)</t>x", "", "<t><t>1</t>2</t>x"},
      {"<t>(.*?)</t>", "", "<t><t><t>"},
      {"a(.*?)<</b", "", "a<<<</x<</b"},  // the text found past a near miss
      {"[^>]*>!", "", "ab>c>!"},
      // texts of up to eight bytes compared as one word, case partners folded
      // where they differ in one bit, near the subject's end too
      {"(?i)ab", "", "xAB"},
      {"(?i)x\xC0\xE1", "", "X\xE0\xC1"},  // Cyrillic pairs, 0x20 apart
      {"(?i)x\xA8", "", "X\xB8"},          // Yo, 0x10 apart
      {"(?i)x\xA1", "", "X\xA2 x\xA3"},    // Short U, 0x03 apart: compared byte by byte
      {"(?i)x\xA1", "", "x\xA3"},
      {"abcdefgh", "", "abcdefgX abcdefgh"},
      {"q(abc)", "", "xqab qabc"},
      {"q(abc)", "", "qabd"},
      // alternatives that cannot begin at the current byte are passed over
      {"(ab|ac|b)", "", "ac"},
      {"(?i)(a|b)c", "", "BC"},
      {"(x|)y", "", "y"},
      {"(a|b|c|d|e|f|g|hz|h)y", "", "hy"},        // the last of a chain of eight
      {"(a|b|c|d|e|f|g|h|iz|i)y", "", "iy"},    // a longer chain
      {"(?i)(ab|ac)c", "", "ACc"},
  };
  for (const Row& row : rows) ExpectAsReference(row.pattern, row.modifiers, row.subject);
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
// (it may test a place after the prefix while it stores a subject, copied
// or shared): its answers must stay those of the reference search, for
// subjects of every length, with zeros near the places it looks at.
TEST(Shortcut, ObjectThatHasSearchedBeforeAnswersAsAFreshOne) {
  const char* patterns[] = {"(?i)href=(\"|#39|)(http://|www.)[a-z.]+", "<h[1-6][^>]*>", "<title>(.*?)</title>"};
  const char* pieces[] = {"href=\"", "href=\"http://a.b", "HREF=#39www.x", "<h", "<h2>", "<hr>", "<title>",
                          "</title>", "x", "..", "\"", "h", "\0"};
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (bool shared : {false, true}) {
    for (const char* pattern : patterns) {
      TPattern trained;
      trained.SetExpression(pattern);
      auto exec = [&](const std::string& subject) {
        return shared ? trained.Exec(std::make_shared<const std::string>(subject)) : trained.Exec(subject);
      };
      std::string training;  // dense candidates that the byte after the prefix turns away
      for (int i = 0; i < 400; ++i) training += "href=\"x <hx ";
      for (int i = 0; i < 3; ++i)
        for (bool found = exec(training); found; found = trained.ExecNext()) {
        }
      for (int round = 0; round < 3000; ++round) {
        std::string subject;
        std::size_t length = next() % 300;
        while (subject.size() < length) {
          const char* piece = pieces[next() % std::size(pieces)];
          subject += piece[0] == 0 ? std::string(1, '\0') : std::string(piece);
        }
        TPattern reference;
        reference.SetExpression(pattern);
        std::vector<std::int32_t> want, got;
        for (const TReferenceResult& r : ReferenceSequence(reference, subject))
          if (r.kind == TReferenceResult::Match) want.push_back(r.match[0].offset);
        for (bool found = exec(subject); found; found = trained.ExecNext()) got.push_back(trained.GroupOffset(0));
        ASSERT_EQ(got, want) << pattern << " round " << round << (shared ? " shared" : " copied");
      }
    }
  }
}

}  // namespace
}  // namespace morvane::test
