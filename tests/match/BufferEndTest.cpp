// Patterns and subjects that end exactly where the engine has to look: right
// after an escape, inside a set, a literal or a back reference at the subject
// end, sets and anchors at the terminating zero. Patterns and subjects come in
// heap buffers of their exact size with no zero after them, so that a read
// past the end shows under the sanitizer build.
#include <gtest/gtest.h>

#include <memory>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

// A copy of text in a heap block of exactly its size, without a terminator.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view text)
      : size_(text.size()), data_(std::make_unique<char[]>(text.size())) {
    text.copy(data_.get(), size_);
  }
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

// ExpectMatch with the pattern and the subject handed over in exact buffers.
void ExpectMatchFromExactBuffers(const MatchCase& row, const Setup& setup = {}) {
  ExactBuffer pattern(row.pattern), subject(row.subject);
  MatchCase copy = row;
  copy.pattern = pattern.View();
  copy.subject = subject.View();
  ExpectMatch(copy, setup);
}

TEST(BufferEnd, PatternEndingInsideAConstructRaisesItsError) {
  struct Row {
    std::string_view pattern;
    std::int32_t code;
    std::string_view message;
    std::int32_t position;
  };
  const Row rows[] = {
      {"\\", 116, "TPattern(comp): Trailing \\ (pos 1)", 1},
      {"a\\", 116, "TPattern(comp): Trailing \\ (pos 2)", 2},
      {"\\x", 111, "TPattern(comp): No Hex Code After \\x (pos 2)", 2},
      {"\\x4", 111, "TPattern(comp): No Hex Code After \\x (pos 3)", 3},
      {"\\x{", 111, "TPattern(comp): No Hex Code After \\x (pos 3)", 3},
      {"\\x{4", 111, "TPattern(comp): No Hex Code After \\x (pos 4)", 4},
      {"\\x{1g}", 108, "TPattern(comp): Bad Hex Digit (pos 4)", 4},
      {"[", 113, "TPattern(comp): Unmatched [] (pos 1)", 1},
      {"[^", 113, "TPattern(comp): Unmatched [] (pos 2)", 2},
      {"[]", 113, "TPattern(comp): Unmatched [] (pos 2)", 2},
      {"[^]", 113, "TPattern(comp): Unmatched [] (pos 3)", 3},
      {"[a-", 113, "TPattern(comp): Unmatched [] (pos 3)", 3},
      {"[\\x41-", 113, "TPattern(comp): Unmatched [] (pos 6)", 6},
      {"[a\\", 110, "TPattern(comp): Parse Atom Trailing \\ (pos 3)", 3},
      {"[a-\\", 109, "TPattern(comp): Invalid [] Range (pos 4)", 4},
      {"[\\x", 111, "TPattern(comp): No Hex Code After \\x (pos 3)", 3},
      {"[a-\\x4", 111, "TPattern(comp): No Hex Code After \\x (pos 6)", 6},
      {"(", 103, "TPattern(comp): ParseReg Unmatched () (pos 1)", 1},
      {"(?#", 125, "TPattern(comp): Unclosed (?#Comment) (pos 3)", 3},
      {"(?#x", 125, "TPattern(comp): Unclosed (?#Comment) (pos 4)", 4},
      {"(?", 127, "TPattern(comp): Urecognized Modifier (pos 2)", 2},
      {"(?i", 127, "TPattern(comp): Urecognized Modifier (pos 3)", 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(Printable(row.pattern));
    ExactBuffer text(row.pattern);
    TPattern pattern;
    pattern.SetExpression(text.View());
    ExpectError([&] { pattern.Exec("abc"); }, row.code, row.message, row.position);
  }
}

TEST(BufferEnd, PatternEndingRightAfterAnEscapeMatches) {
  const MatchCase rows[] = {
      {R"(\d)", "", "a1", 2, 1},
      {R"(\w)", "", "-a", 2, 1},
      {R"(a\b)", "", "ab a", 4, 1},
      {R"(\t)", "", "a\t", 2, 1},
      {R"(\x41)", "", "bA", 2, 1},
      {R"(\x{41})", "", "bA", 2, 1},
      {R"(\x{})", "", "b", 2, 0},
      {R"(\])", "", "a]", 2, 1},
      {R"(\\)", "", "a\\", 2, 1},
      {R"([\]])", "", "a]", 2, 1},
      {R"([a-\x63])", "", "xc", 2, 1},
      {"a{1", "", "aa{1", 2, 3},
      {"a{1,", "", "a{1,", 1, 4},
      {"(?#x)", "", "ab", 1, 0},
      {"(?i)", "", "", 1, 0},
  };
  for (const auto& row : rows) ExpectMatchFromExactBuffers(row);
}

TEST(BufferEnd, SubjectEndStopsEveryNode) {
  const MatchCase rows[] = {
      // literals and back references that would run past the end
      {"abc", "", "xab", NoMatch, 0},
      {"ab", "", "xab", 2, 2},
      {"abc", "i", "xAB", NoMatch, 0},
      {R"((ab)\1)", "", "aba", NoMatch, 0},
      {R"((ab)\1)", "i", "abA", NoMatch, 0},
      {R"((ab)\1*)", "", "ababa", 1, 4},
      {R"((ab)\1+)", "i", "abAba", 1, 4},
      {"a{3}", "", "aa", NoMatch, 0},
      {"(ab){2}", "", "aba", NoMatch, 0},
      // sets whose map holds the zero character never match the terminator
      {"[^a]", "", "a", NoMatch, 0},
      {"[^abcd]", "", "abcd", NoMatch, 0},
      {R"(\W)", "", "abc", NoMatch, 0},
      {R"(\S)", "", "  ", NoMatch, 0},
      {R"(\D)", "", "12", NoMatch, 0},
      {"[^a]+", "", "bb", 1, 2},
      {R"(\D+)", "", "ab", 1, 2},
      {R"(\W*)", "", "--", 1, 2},
      {".*", "-s", "ab", 1, 2},
      {".", "", "", NoMatch, 0},
      // zero characters inside sets
      {R"([\x00])", "", "ab", NoMatch, 0},
      {R"([^\x00])", "", "ab", 1, 1},
      {R"([\x{}a])", "", "ba", 2, 1},
      // a literal with an empty text after a repeat: only the end follows
      {R"(a*\x00)", "", "aab", 4, 0},
      {R"(a*\x00)", "", "aa", 1, 2},
      // anchors and word edges at both ends
      {"$", "", "", 1, 0},
      {"a$", "m", "a", 1, 1},
      {R"(\b)", "", "a", 1, 0},
      {R"(a\b)", "", "a", 1, 1},
  };
  for (const auto& row : rows) ExpectMatchFromExactBuffers(row);
}

TEST(BufferEnd, LineAnchorsLookOnlyInsideTheSubject) {
  const SequenceCase rows[] = {
      {"$", "m", "a\r", {{2, 0}, {3, 0}}},
      {"^", "m", "x\r", {{1, 0}, {3, 0}}},
      {"^", "m", "\n", {{1, 0}, {2, 0}}},
      {"$", "m", "\n", {{1, 0}, {2, 0}}},
      {"^", "m", "\r\n", {{1, 0}, {3, 0}}},
      {"$", "m", "\r\n", {{1, 0}, {3, 0}}},
      {R"(\b)", "", "ab", {{1, 0}, {3, 0}}},
  };
  for (const auto& row : rows) {
    ExactBuffer subject(row.subject);
    SequenceCase copy = row;
    copy.subject = subject.View();
    ExpectSequence(copy);
  }
}

// A case inversion that turns 'b' into the zero character: the terminator
// must still end every comparison.
unsigned char BToZero(unsigned char c) { return c == 'b' ? 0 : c; }

TEST(BufferEnd, CaseFlipOntoZeroNeverMatchesTheTerminator) {
  const MatchCase rows[] = {
      {"ab", "i", "a", NoMatch, 0},
      {"b", "i", "", NoMatch, 0},
      {"ab$", "i", "a", NoMatch, 0},
      {"(a)b", "i", "a", NoMatch, 0},
      {"b+", "i", "", NoMatch, 0},
      {"ab*", "i", "a", 1, 1},
      {"[b]", "i", "", NoMatch, 0},
      {"[^b]", "i", "", NoMatch, 0},
      {R"((b)\1)", "i", "bb", 1, 2},
      {"ab", "i", "ab", 1, 2},
  };
  for (const auto& row : rows) {
    ExpectMatchFromExactBuffers(row, [](TPattern& p) { p.SetCaseFlip(BToZero); });
  }
}

TEST(BufferEnd, ViewsStopAtTheirOwnEnd) {
  constexpr std::string_view Long = "abcdef";
  const std::string_view shortSubject = Long.substr(0, 3);
  ExpectMatch({"abcd", "", shortSubject, NoMatch, 0});
  ExpectMatch({"c$", "", shortSubject, 3, 1});
  ExpectMatch({Long.substr(0, 3), "", Long, 1, 3});
  TPattern pattern;
  pattern.SetExpression(std::string_view("a\\d", 2));
  ExpectError([&] { pattern.Exec("a1"); }, 116, "TPattern(comp): Trailing \\ (pos 2)", 2);
}

TEST(BufferEnd, SetsOverEmptyCharacterListsStayInBounds) {
  struct Row {
    std::string_view pattern, subject;
    std::int32_t offset;
  };
  // An empty list gives a set without members: it matches nothing, and its
  // negation everything but the terminator.
  const Row rows[] = {
      {R"(\s)", " a", NoMatch},
      {R"(\S)", " a", 1},
      {R"(\w)", "a ", NoMatch},
      {R"(\W)", "a ", 1},
      {R"([\s\w]x)", " x", NoMatch},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " on '" + std::string(row.subject) + "'");
    TPattern pattern;
    pattern.SetSpaceCharList("");
    pattern.SetWordCharList("");
    pattern.SetExpression(row.pattern);
    EXPECT_EQ(pattern.Exec(row.subject), row.offset != NoMatch);
    EXPECT_EQ(pattern.GroupOffset(0), row.offset);
  }
}

TEST(BufferEnd, ZeroCharacterRangeCompilesAndSearches) {
  // Whether \x00 starts a range is open; either way nothing past the pattern
  // is read and the terminator is never matched.
  for (std::string_view text : {R"([\x00-\x1f])", R"([^\x00-\x1f])", R"([\x00-])",
                                R"([\x{}-\x{}])", R"([a\x00-\x02b])"}) {
    SCOPED_TRACE(std::string(text));
    ExactBuffer copy(text);
    TPattern pattern;
    pattern.SetExpression(copy.View());
    bool found = false;
    EXPECT_NO_THROW(found = pattern.Exec("xy\tz"));
    if (found) {
      EXPECT_LE(pattern.GroupOffset(0), 4);
      EXPECT_EQ(pattern.GroupLength(0), 1);
    }
  }
}

}  // namespace
}  // namespace morvane::test
