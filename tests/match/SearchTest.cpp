// The search: Exec, ExecPos and ExecNext, their offsets and errors, the search
// hints seen from outside, and zero bytes that end a subject or a pattern.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "tests/match/MatchTable.h"

namespace morvane::test {
namespace {

// In the "baa" row, a* matches empty before the "b", the next search starts at 2 and takes "aa",
// and the one from 4 finds the empty match at the end. A further search would start past the end,
// which closes the list.
TEST(Search, FindsEveryMatchInOrder) {
  // The pairs are 1-based offset and length. In the a|ab|b row, "a" wins over the longer "ab"
  // because the alternatives are taken in their order, which leaves both "b" characters as matches
  // of their own.
  const SequenceCase rows[] = {
      // an empty match moves the next search on by one character
      {"a*", "", "aa", {{1, 2}, {3, 0}}},
      {"a*", "", "baa", {{1, 0}, {2, 2}, {4, 0}}},
      {"x*", "", "ab", {{1, 0}, {2, 0}, {3, 0}}},
      {"a*", "", "", {{1, 0}}},
      {"a", "", "", {}},
      {"\0"sv, "", "ab", {{1, 0}, {2, 0}, {3, 0}}},
      // matches never overlap
      {"aa", "", "aaaaa", {{1, 2}, {3, 2}}},
      {"a|b", "", "ab", {{1, 1}, {2, 1}}},
      {R"(\d+)", "", "a1b22c333", {{2, 1}, {4, 2}, {7, 3}}},
      {"a|ab|b", "", "abb", {{1, 1}, {2, 1}, {3, 1}}},
      {"a??", "", "aa", {{1, 0}, {2, 0}, {3, 0}}},
      {"(ab)*", "", "ababxab", {{1, 4}, {5, 0}, {6, 2}, {8, 0}}},
      // a start anchor only ever matches at the subject start
      {"^a", "", "aa", {{1, 1}}},
      {R"(\Aa*)", "", "aab", {{1, 2}}},
      {"a$", "", "aa", {{2, 1}}},
  };
  for (const auto& row : rows) ExpectSequence(row);
}

// The offset says where attempts may begin, not where the subject begins. What lies before it
// stays visible to anchors and word edges, but cannot become part of a match.
TEST(Search, ExecPosSearchesFromItsOffset) {
  struct Row {
    std::string_view pattern;
    std::string_view subject;
    std::int32_t offset;  // for ExecPos
    Span match;           // offset NoMatch: false
  };
  // For the four characters of "abab", offset 5 is the end, where a* still matches empty but "a"
  // cannot. Offsets 6 and INT_MAX are past it and give false without an error, so the offset must
  // be compared without overflowing.
  const Row rows[] = {
      {"a", "abab", 1, {1, 1}},
      {"a", "abab", 2, {3, 1}},
      {"a", "abab", 4, {NoMatch, 0}},
      {"a", "abab", 5, {NoMatch, 0}},
      {"a*", "abab", 5, {5, 0}},
      {"a*", "abab", 6, {NoMatch, 0}},
      {"a*", "abab", INT_MAX, {NoMatch, 0}},
      {"$", "ab", 3, {3, 0}},
      // the subject still begins at offset 1: "^" and word edges look back
      {"^a", "abab", 3, {NoMatch, 0}},
      {"^b", "ab\nb", 2, {NoMatch, 0}},
      {R"(\Ba)", "abab", 2, {3, 1}},
      {R"(\ba)", "abab", 2, {NoMatch, 0}},
      {R"(\bb)", "ab b", 2, {4, 1}},
      // the hints look only at the subject from the offset on
      {"abc", "abcxabc", 2, {5, 3}},
      {"x*cd", "cdxcd", 2, {3, 3}},
      {"x*cd", "cdxc", 2, {NoMatch, 0}},
      {"b|a", "abab", 2, {2, 1}},
      {"[^abc]", "abcd", 4, {4, 1}},
      {"[^abc]", "abcd", 5, {NoMatch, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " on " + std::string(row.subject) + " from " +
                 std::to_string(row.offset));
    TPattern pattern;
    pattern.SetExpression(row.pattern);
    // ExecPos searches the stored subject, so it has to be written first, unlike with Exec, which
    // takes it as an argument.
    pattern.SetInputString(row.subject);
    bool found = pattern.ExecPos(row.offset);
    EXPECT_EQ(found, row.match.offset != NoMatch);
    EXPECT_EQ(pattern.GroupOffset(0), row.match.offset);
    // Rows without a match write length 0 as a filler, while GroupLength gives -1 then, so the
    // length is compared for found matches alone.
    if (found) {
      EXPECT_EQ(pattern.GroupLength(0), row.match.length);
    }
  }
}

// With modifier 5 on, "^" also matches behind a line break. The break in "a\nb" is at 2, before
// the offset 3, so the search must read the character in front of its start.
TEST(Search, MultiLineStartLooksBehindTheOffset) {
  TPattern pattern;
  pattern.SetModifierOn(5, true);
  pattern.SetExpression("^b");
  pattern.SetInputString("a\nb");
  ASSERT_TRUE(pattern.ExecPos(3));
  EXPECT_EQ(pattern.GroupOffset(0), 3);
  // The same offset idea without a break: "b" at 2 follows an "a", so there is no line start.
  // Expression and modifier stay in force when the subject is replaced.
  pattern.SetInputString("ab");
  EXPECT_FALSE(pattern.ExecPos(2));
}

// Starting at 2 cuts into "10" and gives "0". ExecNext then goes on from the end of that match, at
// 3, and finds "20" at 4. ExecPos may also go back to an earlier offset.
TEST(Search, ExecPosAndExecNextContinueOneSubject) {
  TPattern pattern;
  pattern.SetExpression("[0-9]+");
  ASSERT_TRUE(pattern.Exec("10 20 30"));
  EXPECT_EQ(pattern.GroupText(0), "10");
  ASSERT_TRUE(pattern.ExecPos(2));
  EXPECT_EQ(pattern.GroupText(0), "0");
  ASSERT_TRUE(pattern.ExecNext());
  EXPECT_EQ(pattern.GroupText(0), "20");
  EXPECT_EQ(pattern.GroupOffset(0), 4);
  ASSERT_TRUE(pattern.ExecPos(1));
  EXPECT_EQ(pattern.GroupText(0), "10");
  EXPECT_EQ(pattern.InputString(), "10 20 30");
}

// Patterns whose programs carry search hints (a literal every match needs, a
// fixed first character, a set of first characters): the hints only save
// attempts and never lose a match.
TEST(Search, HintsNeverHideAMatch) {
  // Several rows hold part of a needed literal without the whole: in "bcbcd" the first "bc" lacks
  // its "d", so the match begins at 3. Others can match empty before the first fixed character, so
  // a hint drawn from that leading part alone would skip the right start.
  const MatchCase rows[] = {
      {"abc", "", "xxabc", 3, 3},
      {"x*ab.cd", "", "xxabxcq", NoMatch, 0},
      {"x*ab.cd", "", "xxabxcd", 1, 7},
      {"a*bcd", "", "bcbcd", 3, 3},
      {"a*bcd", "", "bcbc", NoMatch, 0},
      {"a*bc|d", "", "xd", 2, 1},
      {"(a*)bc", "", "aabc", 1, 4},
      {"(a*)bc", "", "aab", NoMatch, 0},
      {"a*b+cd", "", "bbbcd", 1, 5},
      {"a*b(c|d)e", "", "abdbde", 4, 3},
      {"x*(ab)+c", "", "ababab", NoMatch, 0},
      {"x*(ab)+c", "", "abababc", 1, 7},
      {R"(\d+)", "", "ab12", 3, 2},
      {"x?y", "", "ay", 2, 1},
      // literals inside choices, options and loops are not needed by every match
      {"a*(bc|d)e", "", "ade", 1, 3},
      {"a*(bc)?d", "", "ad", 1, 2},
      {"x*(ab){0,2}c", "", "c", 1, 1},
      {"x*a??b", "", "b", 1, 1},
      {"x*(ab)*c", "", "c", 1, 1},
      {"x*(ab)*?c", "", "c", 1, 1},
      // first characters past parts that may match empty
      {"a{0,2}b", "", "cb", 2, 1},
      {"a{0,2}?b", "", "cb", 2, 1},
      {"(a)*?b", "", "cb", 2, 1},
      {"(a)??b", "", "cb", 2, 1},
      {"(ab)?c", "", "zc", 2, 1},
      {R"(\bx)", "", " x", 2, 1},
      {R"((a)|\1b)", "", "cb", NoMatch, 0},
      {R"((a*)\1b)", "", "cb", 2, 1},
      {"(a){0,2}b", "", "cb", 2, 1},
      {"(a){1,2}b", "", "cb", NoMatch, 0},
      {"abc", "i", "xAbC", 2, 3},
      {"$", "", "ab", 3, 0},
      {"$", "m", "a\nb", 2, 0},
      {"a*$", "", "baa", 2, 2},
      {"a*$", "", "bab", 4, 0},
  };
  for (const auto& row : rows) ExpectMatch(row);
}

// The subject stops before its first zero byte, so "a\0b" has length 1 and "$" matches at 2. What
// follows the zero cannot be matched, not even by a back reference, and the zero itself is no
// character for \W or [^x].
TEST(Search, ZeroByteEndsTheSubject) {
  // The sv suffix is needed: a plain literal turned into a string_view would already end at the
  // zero, and the rows would not test the cut made by the pattern object.
  const MatchCase rows[] = {
      {"b", "", "a\0b"sv, NoMatch, 0},
      {"$", "", "a\0b"sv, 2, 0},
      {"a.*", "", "ab\0cd"sv, 1, 2},
      {"[^x]+", "", "ab\0cd"sv, 1, 2},
      {R"(\W)", "", "a\0b"sv, NoMatch, 0},
      {"a*", "", "\0a"sv, 1, 0},
      {R"((ab)\1)", "", "ab\0ab"sv, NoMatch, 0},
  };
  for (const auto& row : rows) ExpectMatch(row);
  TPattern pattern;
  pattern.SetExpression("x*");
  // Three empty matches for "ab\0cd": before "a", before "b" and at the end of the shortened
  // subject. InputString gives back the shortened text as well.
  EXPECT_EQ(AllMatches(pattern, "ab\0cd"sv), (std::vector<Span>{{1, 0}, {2, 0}, {3, 0}}));
  EXPECT_EQ(pattern.InputString(), "ab");
}

// The parenthesis in "a\0(" would be a compile error if it were read, and the \1 behind the zero
// would ask for a second "a". Both rows match just "a".
TEST(Search, ZeroByteEndsThePattern) {
  const MatchCase rows[] = {
      {"a\0b"sv, "", "ac", 1, 1},
      {"a\0("sv, "", "a", 1, 1},
      {"(a)\0\\1"sv, "", "aa", 1, 1},
      // the empty pattern matches the empty string everywhere
      {"\0abc"sv, "", "xyz", 1, 0},
  };
  for (const auto& row : rows) ExpectMatch(row);
  TPattern pattern;
  pattern.SetExpression("a\0b"sv);
  EXPECT_EQ(pattern.Expression(), "a");
}

// Selects the method that a row of ErrorsComeInTheirOrder calls.
enum class Call { Exec, ExecPos, ExecNext };

// Many rows break several rules at once and expect the error that is checked first. With no
// expression, no subject and offset 0, the answer is 1003, not 1005 or 1006.
TEST(Search, ErrorsComeInTheirOrder) {
  struct Row {
    // Optional, so that a property that was not written differs from one written as empty. An
    // empty expression still raises 1003, whereas an empty subject counts as given and lets the
    // check of the offset raise 1006.
    std::optional<std::string_view> pattern;  // nullopt: Expression never written
    std::optional<std::string_view> subject;  // nullopt: InputString never written
    Call call;
    std::int32_t offset;  // for ExecPos
    std::int32_t code;
    std::string_view message;
    // The position in the pattern for compile errors, and 0 for errors of the search itself.
    std::int32_t position;
  };
  constexpr auto none = std::nullopt;
  const Row rows[] = {
      // a missing Expression and compile errors come first
      {none, none, Call::ExecPos, 0, 1003, "TPattern(exec): Not Assigned Expression Property", 0},
      {none, "abc", Call::Exec, 1, 1003, "TPattern(exec): Not Assigned Expression Property", 0},
      {"", "abc", Call::Exec, 1, 1003, "TPattern(exec): Not Assigned Expression Property", 0},
      {"a(", none, Call::ExecPos, 0, 103, "TPattern(comp): ParseReg Unmatched () (pos 2)", 2},
      {"a(", "abc", Call::Exec, 1, 103, "TPattern(comp): ParseReg Unmatched () (pos 2)", 2},
      {")", "abc", Call::ExecPos, -1, 104, "TPattern(comp): ParseReg Unmatched () (pos 0)", 0},
      // then a missing subject
      {"a", none, Call::ExecPos, 0, 1005, "TPattern(exec): No Input String Specified", 0},
      {"a", none, Call::ExecPos, 1, 1005, "TPattern(exec): No Input String Specified", 0},
      // then the offset
      {"a", "abc", Call::ExecPos, 0, 1006, "TPattern(exec): Offset Must Be Greater Then 0", 0},
      {"a", "abc", Call::ExecPos, -1, 1006, "TPattern(exec): Offset Must Be Greater Then 0", 0},
      {"a", "", Call::ExecPos, INT_MIN, 1006, "TPattern(exec): Offset Must Be Greater Then 0", 0},
      // ExecNext needs a match known, before anything else
      {none, none, Call::ExecNext, 0, 1007, "TPattern(exec): ExecNext Without Exec[Pos]", 0},
      {"a", "abc", Call::ExecNext, 0, 1007, "TPattern(exec): ExecNext Without Exec[Pos]", 0},
      {"a(", "abc", Call::ExecNext, 0, 1007, "TPattern(exec): ExecNext Without Exec[Pos]", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("code " + std::to_string(row.code) + " pattern " +
                 std::string(row.pattern.value_or("(none)")));
    TPattern pattern;
    if (row.pattern) pattern.SetExpression(*row.pattern);
    // Exec brings its own subject, so writing it beforehand would add a step that the row does not
    // describe.
    if (row.subject && row.call != Call::Exec) pattern.SetInputString(*row.subject);
    ExpectError(
        [&] {
          switch (row.call) {
            case Call::Exec: pattern.Exec(row.subject.value_or("")); break;
            case Call::ExecPos: pattern.ExecPos(row.offset); break;
            case Call::ExecNext: pattern.ExecNext(); break;
          }
        },
        row.code, row.message, row.position);
    // The error must also be readable afterwards from the object, and a search that raised leaves
    // no group set.
    EXPECT_EQ(pattern.LastError(), row.code);
    EXPECT_EQ(pattern.GroupOffset(0), NoMatch);
  }
}

// ExecNext continues from a known match, so whatever discards that match must make it raise 1007.
// The subject written here equals the old one, which shows that the write itself counts, not a
// change of text.
TEST(Search, ExecNextNeedsAMatchKnown) {
  TPattern pattern;
  pattern.SetExpression("b");
  ASSERT_TRUE(pattern.Exec("ab"));
  // writing the subject forgets the match
  pattern.SetInputString("ab");
  ExpectError([&] { pattern.ExecNext(); }, 1007, ExecNextMessage);
  // so does a search that finds nothing
  EXPECT_FALSE(pattern.Exec("xx"));
  ExpectError([&] { pattern.ExecNext(); }, 1007, ExecNextMessage);
  ASSERT_TRUE(pattern.Exec("b"));
  // This ExecNext is allowed, since "b" was just matched, and returns false. That failure discards
  // the match, so the call after it raises instead of returning false again.
  EXPECT_FALSE(pattern.ExecNext());
  ExpectError([&] { pattern.ExecNext(); }, 1007, ExecNextMessage);
}

// The first match sets group 1 and the second sets group 2. Group 1 must be unset after the
// second, or a caller would read the "a" of the match before.
TEST(Search, NextMatchBringsOnlyItsOwnGroups) {
  TPattern pattern;
  pattern.SetExpression("(a)|(b)");
  ASSERT_TRUE(pattern.Exec("ab"));
  EXPECT_EQ(pattern.GroupText(1), "a");
  EXPECT_EQ(pattern.GroupOffset(2), NoMatch);
  ASSERT_TRUE(pattern.ExecNext());
  EXPECT_EQ(pattern.GroupOffset(1), NoMatch);
  EXPECT_EQ(pattern.GroupText(1), "");
  EXPECT_EQ(pattern.GroupOffset(2), 2);
  // indices outside 0..14 never hold a group
  for (int index : {-1, 15, 100}) {
    EXPECT_EQ(pattern.GroupOffset(index), NoMatch) << index;
    EXPECT_EQ(pattern.GroupLength(index), -1) << index;
    EXPECT_EQ(pattern.GroupText(index), "") << index;
  }
}

TEST(Search, FailedSearchClearsEveryGroup) {
  TPattern pattern;
  pattern.SetExpression("(a)(b)?");
  ASSERT_TRUE(pattern.Exec("ab"));
  EXPECT_EQ(pattern.GroupText(2), "b");
  // Offset 3 is the end of "ab", a valid start, so the search runs and returns false instead of
  // raising. The groups of the earlier match, the optional second one included, must be gone.
  EXPECT_FALSE(pattern.ExecPos(3));
  for (int i = 0; i <= 2; ++i) {
    EXPECT_EQ(pattern.GroupOffset(i), NoMatch) << "group " << i;
    EXPECT_EQ(pattern.GroupLength(i), -1) << "group " << i;
    EXPECT_EQ(pattern.GroupText(i), "") << "group " << i;
  }
}

// Position 5 is the closing brace of a{3,2}, counted from 0. The second attempt shows that a
// failed compilation is not taken for a finished one: the same error comes again.
TEST(Search, CompileErrorRaisesAgainOnEverySearch) {
  TPattern pattern;
  pattern.SetExpression("a{3,2}");
  for (int attempt = 0; attempt < 2; ++attempt) {
    ExpectError([&] { pattern.Exec("aaa"); }, 124,
                "TPattern(comp): BRACE Min Param Greater then Max (pos 5)", 5);
  }
  // A new expression replaces the faulty one on the same object. The greedy a{2,3} then takes all
  // three characters.
  pattern.SetExpression("a{2,3}");
  ASSERT_TRUE(pattern.Exec("aaa"));
  EXPECT_EQ(pattern.GroupLength(0), 3);
}

}  // namespace
}  // namespace morvane::test
