// Compile errors: code, full message with its position, PatternPosition, and
// the state a failed compilation leaves.
#include <gtest/gtest.h>

#include <vector>

#include "tests/compile/CompileTable.h"
#include "tests/object/ErrorMessages.h"

namespace morvane::test {
namespace {

struct TErrorCase {
  std::string pattern;
  std::uint32_t modifiers;
  std::int32_t code;
  std::int32_t position;
};

const std::vector<TErrorCase>& ErrorCases() {
  static const std::vector<TErrorCase> table = {
      // 102: the 15th '(' of a pattern, at the character after it.
      {"((((((((((((((()))))))))))))))", Defaults, 102, 15},
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)(m)(n)(o)", Defaults, 102, 43},
      // 103: the pattern ends inside a group, at its end.
      {"(", Defaults, 103, 1},
      {"(a", Defaults, 103, 2},
      {"a(b", Defaults, 103, 3},
      {"((a)|b", Defaults, 103, 6},
      // 104: a ')' outside any group, on it.
      {")", Defaults, 104, 0},
      {"a)", Defaults, 104, 1},
      {"(a))", Defaults, 104, 3},
      // 106: a star, plus or braces after an atom that may match empty, on the quantifier.
      {"^*", Defaults, 106, 1},
      {"$+", Defaults, 106, 1},
      {"\\b{2}", Defaults, 106, 2},
      {"(a|)*", Defaults, 106, 4},
      {"()+", Defaults, 106, 2},
      {"^{x", Defaults, 106, 1},  // checked before the braces turn out to be no count
      {"^{2}", Defaults, 106, 1},
      {"(a{0,3})*", Defaults, 106, 8},
      {"(a*)+", Defaults, 106, 4},
      {"(a?)*", Defaults, 106, 4},
      {"(?i)*", Defaults, 106, 4},
      {"(?#c)+", Defaults, 106, 5},
      {"ab *", Defaults | ModX, 106, 3},  // the space is an atom of its own
      {"a *", Defaults | ModX, 106, 2},
      // 107: a quantifier after a quantifier, on the second one.
      {"a**", Defaults, 107, 2},
      {"a*{2}", Defaults, 107, 2},
      {"a{2}{3}", Defaults, 107, 4},
      {"a*??", Defaults, 107, 3},
      {"a+*", Defaults, 107, 2},
      {"(ab)*+", Defaults, 107, 5},
      {"a{2}?+", Defaults, 107, 5},
      {"a?*", ModR | ModS, 107, 2},
      // 108: no hexadecimal digit where one is needed, on it.
      {"\\xg1", Defaults, 108, 2},
      {"\\x1g", Defaults, 108, 3},
      {"\\x{1g}", Defaults, 108, 4},
      {"[\\xzz]", Defaults, 108, 3},
      // 109: a range that ends below its start.
      {"[z-a]", Defaults, 109, 3},
      {"[a-\\", Defaults, 109, 4},  // the escaped end is missing: on the end of the pattern
      {"[b-\\x41]", Defaults, 109, 6},  // an escaped end: on its last character
      {"[\xE0-\xDF]", ModS | ModG, 109, 3},  // а-Я without r
      // 110: a backslash last inside a set.
      {"[a\\", Defaults, 110, 3},
      {"[\\", Defaults, 110, 2},
      // 111: the pattern ends inside a hexadecimal escape.
      {"\\x", Defaults, 111, 2},
      {"\\x4", Defaults, 111, 3},
      {"\\x{", Defaults, 111, 3},
      {"\\x{4", Defaults, 111, 4},
      {"[\\x4", Defaults, 111, 4},
      // 112: a braced hexadecimal escape past 255, on the digit too many.
      {"\\x{100}", Defaults, 112, 5},
      {"\\x{fff}", Defaults, 112, 5},
      {"\\x{10g}", Defaults, 112, 5},  // the value is checked before the digit
      // 113: the pattern ends inside a set.
      {"[abc", Defaults, 113, 4},
      {"[", Defaults, 113, 1},
      {"[^", Defaults, 113, 2},
      {"[]", Defaults, 113, 2},
      {"[^]", Defaults, 113, 3},
      {"[a-", Defaults, 113, 3},
      // 115: an atom starting with a quantifier, after it.
      {"*a", Defaults, 115, 1},
      {"+", Defaults, 115, 1},
      {"?", Defaults, 115, 1},
      {"a|*", Defaults, 115, 3},
      {"(*)", Defaults, 115, 2},
      // 116: a backslash last outside a set, on the end.
      {"a\\", Defaults, 116, 2},
      {"\\", Defaults, 116, 1},
      // 122: a number in braces of more than 8 digits, after it.
      {"a{123456789}", Defaults, 122, 11},
      {"a{000000001}", Defaults, 122, 11},
      {"a{1,123456789}", Defaults, 122, 13},
      {"a{123456789,x", Defaults, 122, 11},  // converted before the rest is read
      // 124: a maximum below the minimum, on the '}'.
      {"a{3,2}", Defaults, 124, 5},
      {"(ab){10,9}", Defaults, 124, 9},
      // 125: a comment group without ')', at the end.
      {"(?#x", Defaults, 125, 4},
      {"(?#", Defaults, 125, 3},
      // 127: an inline modifier group without ')' or with a letter it refuses.
      {"(?q)", Defaults, 127, 3},
      {"(?i:a)", Defaults, 127, 5},
      {"(?=a)", Defaults, 127, 4},
      {"(?!a)", Defaults, 127, 4},
      {"(?<a)", Defaults, 127, 4},
      {"(?+i)", Defaults, 127, 4},
      {"(?i", Defaults, 127, 3},
      {"(?", Defaults, 127, 2},
  };
  return table;
}

TEST(CompileError, ReportsCodeMessageAndPosition) {
  for (const TErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(Printable(c.pattern));
    TPattern pattern;
    pattern.SetModifierBits(c.modifiers);
    pattern.SetExpression(c.pattern);
    try {
      pattern.CompileExpression();
      ADD_FAILURE() << "compiled";
    } catch (const EPattern& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.PatternPosition(), c.position);
      EXPECT_EQ(std::string(e.what()),
                ExpectedMessages().at(c.code) + " (pos " + std::to_string(c.position) + ")");
    }
    // A failed compilation leaves no program and no position.
    EXPECT_TRUE(pattern.Program().empty());
    EXPECT_EQ(pattern.ErrorPosition(), 0);
    EXPECT_EQ(pattern.LastError(), c.code);
  }
}

// Near misses of the error table: they compile.
TEST(CompileError, NearMissesCompile) {
  const char* patterns[] = {
      "a*?", "a+?", "^?", "(a|)?", "^??", "(a{1,3})*", "a{00000007}", "a{99999999}", "[a-a]",
      "[\\x00-\\x1f]", "[\xE0-\xDF]", "\\x{000000ff}", "(?)", "(?i-msx)", "(?#)", "a{,5}", "a{x}",
      "a{2,x}", "x{", "{", "}", "]", "a|", "|", "(|)", "\\10", "\\9",
  };
  for (const char* text : patterns) {
    SCOPED_TRACE(Printable(text));
    EXPECT_NO_THROW(CompileChecked(text));
  }
}

// A replaced RaiseError that returns still ends the compilation at the error.
class TQuietPattern : public TPattern {
 public:
  void RaiseError(std::int32_t code) override { codes.push_back(code); }
  std::vector<std::int32_t> codes;
};

TEST(CompileError, ReturningRaiseErrorStillFailsTheCompilation) {
  for (const TErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(Printable(c.pattern));
    TQuietPattern pattern;
    pattern.SetModifierBits(c.modifiers);
    pattern.SetExpression(c.pattern);
    pattern.CompileExpression();
    EXPECT_EQ(pattern.codes, std::vector<std::int32_t>{c.code});
    EXPECT_TRUE(pattern.Program().empty());
  }
}

// After a failure the same object compiles the next pattern as if new.
TEST(CompileError, ObjectRecoversForTheNextPattern) {
  TPattern pattern;
  pattern.SetExpression("a(b");
  EXPECT_THROW(pattern.CompileExpression(), EPattern);
  pattern.SetExpression("ab");
  pattern.CompileExpression();
  EXPECT_EQ(pattern.Program().size(), 19u);
  EXPECT_EQ(pattern.StartChar(), 'a');
  EXPECT_EQ(pattern.ErrorPosition(), 0);
}

}  // namespace
}  // namespace morvane::test
