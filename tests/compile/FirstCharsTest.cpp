// First-character sets: the characters with which a match can begin.
#include <gtest/gtest.h>

#include "tests/compile/CompileTable.h"

namespace morvane::test {
namespace {

const std::string Zero(1, '\0');

struct TFirstCase {
  std::string pattern;
  std::uint32_t modifiers;
  CharSet expected;
  Setup setup = nullptr;
};

void RunFirstCharsTable(const std::vector<TFirstCase>& table) {
  for (const TFirstCase& c : table) {
    SCOPED_TRACE(Printable(c.pattern) + " modifiers " + std::to_string(c.modifiers));
    const auto compiled = CompileChecked(c.pattern, c.modifiers, c.setup);
    EXPECT_EQ(Describe(compiled->FirstChars()), Describe(c.expected));
  }
}

TEST(FirstChars, NodesThatConsume) {
  RunFirstCharsTable({
      {"abc", Defaults, Chars("a")},
      {"abc", Defaults | ModI, Chars("aA")},
      {"\\d+", Defaults, Chars("0123456789")},
      {"\\D", Defaults, AllBut("0123456789")},  // the zero character included
      {"[abc]", Defaults, Chars("abc")},
      {"[^abc]", Defaults, AllBut("abc")},
      {"[^\\x00ab]", Defaults, AllBut(Zero + "ab")},
      {"[a-f]", Defaults, Chars("abcdef")},
      {"[^a-f]", Defaults, AllBut("abcdef")},
      {"[a]", Defaults | ModI, Chars("aA")},
      {"\\w", Defaults, Chars("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_")},
      {".", Defaults, AllChars()},
      {".", ModR | ModG, AllChars()},
      {"\\1", Defaults, AllChars()},
      {"\\x00", Defaults, Chars(Zero)},
  });
}

TEST(FirstChars, NodesThatConsumeNothing) {
  RunFirstCharsTable({
      // A pattern that can match empty can begin anywhere, also at the end.
      {"a*", Defaults, AllChars()},
      {Zero, Defaults, AllChars()},  // the empty pattern
      {"(?#c)", Defaults, AllChars()},
      {"$", Defaults, Chars(Zero)},
      {"$", Defaults | ModM, Chars(Zero + "\r\n")},
      {"\\Z", Defaults | ModM, Chars(Zero + "\r\n")},  // the object's m, not the node kind
      // An inline (?m) line end also stops before every line break, and
      // before the head of the paired separator.
      {"(?m)$", Defaults, Chars(Zero + "\r\n")},
      {"(?m)$", Defaults, Chars(Zero + "ab"),
       [](TPattern& p) {
         p.SetLineBreakList("b");
         p.SetLinePairedSeparator("ab");
       }},
      {"^a", Defaults, Chars("a")},
      {"^a", Defaults | ModM, Chars("a")},
      {"\\bx\\By", Defaults, Chars("x")},
      {"(?i)x", Defaults, Chars("xX")},
  });
}

TEST(FirstChars, ChoicesRepeatsAndLoops) {
  RunFirstCharsTable({
      {"b|a", Defaults, Chars("ab")},
      {"b|a|c", Defaults, Chars("abc")},
      {"x?y", Defaults, Chars("xy")},
      {"x??y", Defaults, Chars("xy")},
      {"x*y", Defaults, Chars("xy")},
      {"x+y", Defaults, Chars("x")},
      {"x{0,2}y", Defaults, Chars("xy")},
      {"x{1,2}y", Defaults, Chars("x")},
      {"(a){0,2}b", Defaults, Chars("ab")},
      {"(a){1,2}b", Defaults, Chars("a")},
      {"(a)*b", Defaults, Chars("ab")},
      {"(a)+b", Defaults, Chars("a")},
      {"(a)*?b", Defaults, Chars("ab")},
      {"(a|b)c", Defaults, Chars("ab")},
      {"(a|)c", Defaults, Chars("ac")},
      {"((a)?(b)?)?c", Defaults, Chars("abc")},
      {"(^)??a", Defaults, Chars("a")},  // a loop body passed without consuming
  });
}

// Long chains of options join again at every piece; the walk stays linear.
TEST(FirstChars, LongOptionChainsStayFinite) {
  std::string pattern;
  for (int i = 0; i < 2000; ++i) pattern += "^?";
  const auto compiled = CompileChecked(pattern + "z");
  EXPECT_EQ(Describe(compiled->FirstChars()), Describe(Chars("z")));
}

}  // namespace
}  // namespace morvane::test
