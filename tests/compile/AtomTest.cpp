// Atoms: which nodes literal runs, escapes, sets, anchors, comments, inline
// modifiers and extended mode compile to.
#include <gtest/gtest.h>

#include "tests/compile/CompileTable.h"

namespace morvane::test {
namespace {

struct TAtomCase {
  std::string pattern;
  std::uint32_t modifiers;
  std::string nodes;  // as NodeList writes them
  Setup setup = nullptr;
};

void RunAtomTable(const std::vector<TAtomCase>& table) {
  for (const TAtomCase& c : table) {
    SCOPED_TRACE(Printable(c.pattern) + " modifiers " + std::to_string(c.modifiers));
    EXPECT_EQ(NodeList(c.pattern, c.modifiers, c.setup), c.nodes);
  }
}

void NoLineBreaks(TPattern& pattern) {
  pattern.SetLineBreakList("");
  pattern.SetLinePairedSeparator("");
}
void OnlyPairedSeparator(TPattern& pattern) { pattern.SetLineBreakList(""); }
void NoSpaceOrWordChars(TPattern& pattern) {
  pattern.SetSpaceCharList("");
  pattern.SetWordCharList("");
}

TEST(Atom, LiteralRuns) {
  RunAtomTable({
      {"abc", Defaults, R"(LITERAL "abc")"},
      {"abc", Defaults | ModI, R"(LITERAL_CI "abc")"},  // stored as written
      {"AbC", Defaults | ModI, R"(LITERAL_CI "AbC")"},
      // A quantifier takes the last character of a run for itself.
      {"abc*", Defaults, R"(LITERAL "ab" | STAR | > LITERAL "c")"},
      {"abc?", Defaults, R"(LITERAL "ab" | ALT | LITERAL "c" | ALT | EMPTY)"},
      {"abc+", Defaults, R"(LITERAL "ab" | PLUS | > LITERAL "c")"},
      // A '{' shortens the run too, also when it opens no count.
      {"ab{,5}", Defaults, R"(LITERAL "a" | LITERAL "b" | LITERAL "{,5}")"},
      {"a{", Defaults, R"(LITERAL "a" | LITERAL "{")"},
      // At the start of an atom a '{' is an ordinary character.
      {"{2}x", Defaults, R"(LITERAL "{2}x")"},
      {"x]y}", Defaults, R"(LITERAL "x]y}")"},
      {"a-b", Defaults, R"(LITERAL "a-b")"},
      {"\xE0\xFF", Defaults, R"(LITERAL "\xe0\xff")"},
  });
}

TEST(Atom, DotAndAnchors) {
  RunAtomTable({
      {".", Defaults, "ANY"},
      {".", ModR | ModG, "ANY_NOT_BREAK"},
      {"^$", Defaults, "INPUT_START | INPUT_END"},
      {"^$", Defaults | ModM, "LINE_START | LINE_END"},
      // Multi-line anchors need something that separates lines.
      {"^$", Defaults | ModM, "INPUT_START | INPUT_END", NoLineBreaks},
      {"^$", Defaults | ModM, "LINE_START | LINE_END", OnlyPairedSeparator},
      // \A and \Z ignore the modifiers.
      {"\\A\\Z", Defaults | ModM, "INPUT_START | INPUT_END"},
      {"\\b\\B", Defaults, "WORD_EDGE | NOT_WORD_EDGE"},
  });
}

TEST(Atom, Escapes) {
  RunAtomTable({
      {"\\t\\n\\r\\f\\a\\e", Defaults,
       R"(LITERAL "\x09" | LITERAL "\x0a" | LITERAL "\x0d" | LITERAL "\x0c" | LITERAL "\x07" | LITERAL "\x1b")"},
      {"\\x41", Defaults, R"(LITERAL "A")"},
      {"\\x{41}", Defaults, R"(LITERAL "A")"},
      {"\\x{00000041}", Defaults, R"(LITERAL "A")"},
      {"\\x{FF}", Defaults, R"(LITERAL "\xff")"},
      {"\\xff", Defaults, R"(LITERAL "\xff")"},
      {"\\xFf", Defaults | ModI, R"(LITERAL_CI "\xff")"},
      // Code 0 is a literal with an empty text.
      {"\\x{}", Defaults, R"(LITERAL "")"},
      {"\\x00", Defaults, R"(LITERAL "")"},
      {"\\.\\*\\\\\\[", Defaults, R"(LITERAL "." | LITERAL "*" | LITERAL "\x5c" | LITERAL "[")"},
      {"\\0\\z\\D", Defaults, R"(LITERAL "0" | LITERAL "z" | NON_DIGIT)"},
      {"\\d", Defaults | ModI, "DIGIT"},
      {"\\1", Defaults, "BACKREF 1"},
      {"\\1", Defaults | ModI, "BACKREF_CI 1"},
      {"\\9", Defaults, "BACKREF 9"},  // no such group is needed
      {"\\10", Defaults, R"(BACKREF 1 | LITERAL "0")"},
  });
}

TEST(Atom, ClassEscapes) {
  RunAtomTable({
      {"\\s", Defaults, "CHARSET [\\x09-\\x0a\\x0c-\\x0d ]"},
      {"\\S", Defaults, "CHARSET [\\x00-\\x08\\x0b\\x0e-\\x1f!-\\xff]"},
      {"\\w", Defaults, "CHARSET [0-9A-Z_a-z]"},
      {"\\W", Defaults, "CHARSET [\\x00-/:-@[-\\x5e`{-\\xff]"},
      // Classes never fold case.
      {"\\w", Defaults | ModI, "CHARSET [0-9A-Z_a-z]"},
      // Lists of up to three characters are listed.
      {"\\s", Defaults, R"(ONE_OF3 "_ab")", [](TPattern& p) { p.SetSpaceCharList("_ba"); }},
      {"\\W", Defaults, R"(NONE_OF3 "_ab")", [](TPattern& p) { p.SetWordCharList("_ba"); }},
      // An empty list gives a set without members: it matches no character,
      // negated every character.
      {"\\s\\w", Defaults, R"(ONE_OF3 "\x00\x00\x00" | ONE_OF3 "\x00\x00\x00")", NoSpaceOrWordChars},
      {"\\S\\W", Defaults, R"(NONE_OF3 "\x00\x00\x00" | NONE_OF3 "\x00\x00\x00")", NoSpaceOrWordChars},
  });
}

TEST(Atom, BracketSets) {
  RunAtomTable({
      {"[abc]", Defaults, R"(ONE_OF3 "abc")"},
      {"[cba]", Defaults, R"(ONE_OF3 "abc")"},
      {"[a]", Defaults, R"(ONE_OF3 "aaa")"},
      {"[aab]", Defaults, R"(ONE_OF3 "abb")"},
      {"[ac]", Defaults, R"(ONE_OF3 "acc")"},
      {"[abcd]", Defaults, "CHARSET [a-d]"},
      {"[^abc]", Defaults, R"(NONE_OF3 "abc")"},
      {"[^abcd]", Defaults, "CHARSET [\\x00-`e-\\xff]"},
      {"[]a]", Defaults, R"(ONE_OF3 "]aa")"},
      {"[^]a]", Defaults, R"(NONE_OF3 "]aa")"},
      {"[a^]", Defaults, R"(ONE_OF3 "^aa")"},
      // Hyphens.
      {"[a-]", Defaults, R"(ONE_OF3 "-aa")"},
      {"[-a]", Defaults, R"(ONE_OF3 "-aa")"},
      {"[a-c-e]", Defaults, "CHARSET [\\x2da-ce]"},
      {"[a-a-c]", Defaults, R"(ONE_OF3 "-ac")"},
      {"[a-\\d]", Defaults, "CHARSET [\\x2d0-9a]"},
      {"[\\d-a]", Defaults, "CHARSET [\\x2d0-9a]"},
      {"[]-a]", Defaults, "CHARSET [\\x5d-a]"},
      // Escapes inside a set.
      {"[\\D]", Defaults, R"(ONE_OF3 "DDD")"},
      {"[\\b]", Defaults, R"(ONE_OF3 "bbb")"},
      {"[\\1]", Defaults, R"(ONE_OF3 "111")"},
      {"[\\]]", Defaults, R"(ONE_OF3 "]]]")"},
      {"[\\x41-\\x43]", Defaults, R"(ONE_OF3 "ABC")"},
      {"[\\n-\\r]", Defaults, "CHARSET [\\x0a-\\x0d]"},
      {"[\\s]", Defaults, "CHARSET [\\x09-\\x0a\\x0c-\\x0d ]"},
      // Extended mode changes nothing inside a set.
      {"[ #]", Defaults | ModX, R"(ONE_OF3 " ##")"},
      // A class escape starts no range, even one whose list is empty.
      {"[a\\s-z]", Defaults, R"(ONE_OF3 "-az")", NoSpaceOrWordChars},
      // The zero character is a member that never matches; it may start a range.
      {"[\\x00]", Defaults, R"(ONE_OF3 "\x00\x00\x00")"},
      {"[^\\x00]", Defaults, R"(NONE_OF3 "\x00\x00\x00")"},
      {"[\\x00-\\x1f]", Defaults, "CHARSET [\\x00-\\x1f]"},
      {"[\\x{}a]", Defaults, R"(ONE_OF3 "\x00aa")"},
      {"[\\s]", Defaults, R"(ONE_OF3 "\x00\x00\x00")", NoSpaceOrWordChars},
  });
}

TEST(Atom, CaseFoldedSets) {
  RunAtomTable({
      {"[a]", Defaults | ModI, R"(ONE_OF3 "Aaa")"},
      {"[ab]", Defaults | ModI, "CHARSET [A-Ba-b]"},
      {"[a-c]", Defaults | ModI, "CHARSET [A-Ca-c]"},
      {"[^a]", Defaults | ModI, R"(NONE_OF3 "Aaa")"},
      {"[1]", Defaults | ModI, R"(ONE_OF3 "111")"},
      {"[\xE0]", Defaults | ModI, R"(ONE_OF3 "\xc0\xe0\xe0")"},  // а and А
      {"[\xB8]", Defaults | ModI, R"(ONE_OF3 "\xa8\xb8\xb8")"},  // ё and Ё
      // The hyphen before a class brings no partner; the class's members do.
      {"[z-\\d]", Defaults | ModI, "CHARSET [\\x2d0-9Zz]"},
  });
}

TEST(Atom, RussianAlphabetRanges) {
  RunAtomTable({
      // а-я, А-Я and а-Я stand for whole alphabets, ё and Ё included.
      {"[\xE0-\xFF]", Defaults, "CHARSET [\\xb8\\xe0-\\xff]"},
      {"[\xC0-\xDF]", Defaults, "CHARSET [\\xa8\\xc0-\\xdf]"},
      {"[\xE0-\xDF]", Defaults, "CHARSET [\\xa8\\xb8\\xc0-\\xff]"},
      {"[\xE0-\xFF-]", Defaults, "CHARSET [\\x2d\\xb8\\xe0-\\xff]"},  // a '-' after a range is a member
      // Without r they are code ranges.
      {"[\xE0-\xFF]", ModS | ModG, "CHARSET [\\xe0-\\xff]"},
      // Other ranges between Russian letters are plain code ranges.
      {"[\xE0-\xE5]", Defaults, "CHARSET [\\xe0-\\xe5]"},
      {"[\xFF-\xFF]", Defaults, R"(ONE_OF3 "\xff\xff\xff")"},
      {"[^\xFF-\xFF]", Defaults, R"(NONE_OF3 "\xff\xff\xff")"},
  });
}

TEST(Atom, GroupsCommentsAndModifiers) {
  RunAtomTable({
      {"(?#note)a", Defaults, R"(COMMENT | LITERAL "a")"},
      {"(?#a(b)", Defaults, "COMMENT"},  // nothing inside is read
      {"(?i)", Defaults, "COMMENT"},
      {"(?)", Defaults, "COMMENT"},
      {"a(?i)b", Defaults, R"(LITERAL "a" | COMMENT | LITERAL_CI "b")"},
      {"(?i)a(?-i)b", Defaults, R"(COMMENT | LITERAL_CI "a" | COMMENT | LITERAL "b")"},
      // An inline modifier lasts to the end of its group, across '|'.
      {"(a(?i)b|c)d", Defaults,
       R"(OPEN 1 | ALT | LITERAL "a" | COMMENT | LITERAL_CI "b" | ALT | LITERAL_CI "c" | CLOSE 1 | LITERAL "d")"},
      {"(?s-s).", Defaults, "COMMENT | ANY_NOT_BREAK"},
      {"(?m)^", Defaults, "COMMENT | LINE_START"},
      {"(?x)a b", Defaults, R"(COMMENT | LITERAL "ab")"},
      {"()", Defaults, "OPEN 1 | ALT | EMPTY | CLOSE 1"},
      {"(|)", Defaults, "OPEN 1 | ALT | EMPTY | ALT | EMPTY | CLOSE 1"},
  });
}

TEST(Atom, ExtendedMode) {
  RunAtomTable({
      {"a b  c", Defaults | ModX, R"(LITERAL "abc")"},
      {"a\tb\r\nc", Defaults | ModX, R"(LITERAL "abc")"},
      {"a#x\nb", Defaults | ModX, R"(LITERAL "a" | COMMENT | LITERAL "b")"},
      {"#only", Defaults | ModX, "COMMENT"},
      {"  a", Defaults | ModX, R"(COMMENT | LITERAL "a")"},
      {"\\ a", Defaults | ModX, R"(LITERAL " " | LITERAL "a")"},
      // Form feed is no white space here.
      {"a\fb", Defaults | ModX, R"(LITERAL "a\x0cb")"},
      // White space inside a run uses up the run's length: 'a b' followed by
      // '*' leaves 'b' to the star and keeps 'a ' as a two-step run.
      {"a b*", Defaults | ModX, R"(LITERAL "a" | STAR | > LITERAL "b")"},
  });
}

TEST(Atom, GroupNumbersFollowOpeningParentheses) {
  RunAtomTable({
      {"(a(b)|c)(d)", Defaults,
       R"(OPEN 1 | ALT | LITERAL "a" | OPEN 2 | ALT | LITERAL "b" | CLOSE 2 | ALT | LITERAL "c" | CLOSE 1 | OPEN 3 | ALT | LITERAL "d" | CLOSE 3)"},
  });
  // Fourteen groups compile. Each level is an opOpen and an opAlt, so group
  // 14 opens at byte 136 (opcode 53); the closes follow the literal from 14
  // down to 1, the last in front of opEnd, so group 14 closes 14 nodes
  // before the end (opcode 68).
  const auto compiled = CompileChecked("((((((((((((((a))))))))))))))");
  const auto program = compiled->Program();
  EXPECT_EQ(program[136], 53);
  EXPECT_EQ(program[program.size() - 5 - 14 * 5], 68);
}

}  // namespace
}  // namespace morvane::test
