// The paired line separator: which texts it takes and when it drops the program.
#include <gtest/gtest.h>

#include "engine/Pattern.h"

namespace morvane {
namespace {

// A pattern object with "a" compiled.
struct TCompiled {
  TCompiled() {
    pattern.SetExpression("a");
    // Compiled at once, so a later empty Program() can only mean that the setter dropped it.
    pattern.CompileExpression();
  }
  TPattern pattern;
};

TEST(PairedSeparator, NewPairDropsTheProgram) {
  TCompiled c;
  c.pattern.SetLinePairedSeparator("ab");
  EXPECT_EQ(c.pattern.LinePairedSeparator(), "ab");
  EXPECT_TRUE(c.pattern.Program().empty());
}

TEST(PairedSeparator, SamePairKeepsTheProgram) {
  TCompiled c;
  // A new object already holds "\r\n", so this sets an equal pair and nothing is recompiled.
  c.pattern.SetLinePairedSeparator("\r\n");
  EXPECT_FALSE(c.pattern.Program().empty());
}

TEST(PairedSeparator, BadTextsRaise128AndChangeNothing) {
  // "a" and "abc" have the wrong length; "aa" and "\r\r" have two chars, but equal ones.
  for (const char* text : {"aa", "a", "abc", "\r\r"}) {
    SCOPED_TRACE(text);
    TCompiled c;
    try {
      c.pattern.SetLinePairedSeparator(text);
      ADD_FAILURE() << "no error";
    } catch (const EPattern& e) {
      EXPECT_EQ(e.Code(), 128);
      EXPECT_EQ(e.PatternPosition(), 0);
      EXPECT_STREQ(e.what(),
                   "TPattern(comp): LinePairedSeparator must countain two different chars or no chars "
                   "at all (pos 0)");
    }
    // The refused text leaves both the default pair and the program compiled with it in place.
    EXPECT_EQ(c.pattern.LinePairedSeparator(), "\r\n");
    EXPECT_FALSE(c.pattern.Program().empty());
  }
}

TEST(PairedSeparator, EmptyTextClearsOnce) {
  TCompiled c;
  c.pattern.SetLinePairedSeparator("");
  EXPECT_EQ(c.pattern.LinePairedSeparator(), "");
  EXPECT_TRUE(c.pattern.Program().empty());
  // The first clearing emptied the program; without compiling again, the last check could not tell
  // a kept program from a dropped one.
  c.pattern.CompileExpression();
  c.pattern.SetLinePairedSeparator("");  // nothing to clear: the program stays
  EXPECT_FALSE(c.pattern.Program().empty());
}

}  // namespace
}  // namespace morvane
