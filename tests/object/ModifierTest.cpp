// Modifiers by number and by letters, and when a change takes effect.
#include <gtest/gtest.h>

#include <climits>

#include "engine/Pattern.h"

namespace morvane {
namespace {

TEST(Modifier, NumbersSelectTheirBits) {
  for (int number = 1; number <= 6; ++number) {
    SCOPED_TRACE(number);
    const std::uint32_t bit = 1u << (number - 1);
    TPattern pattern;
    pattern.SetModifierBits(0);
    pattern.SetModifierOn(number, true);
    EXPECT_EQ(pattern.ModifierBits(), bit);
    EXPECT_TRUE(pattern.ModifierOn(number));
    pattern.SetModifierBits(63);
    pattern.SetModifierOn(number, false);
    EXPECT_EQ(pattern.ModifierBits(), 63u & ~bit);
    EXPECT_FALSE(pattern.ModifierOn(number));
  }
}

TEST(Modifier, NumbersOutsideOneToSixRaise1013) {
  for (int number : {0, 7, 8, -1, 100, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(number);
    TPattern pattern;
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        switch (attempt) {
          case 0: pattern.SetModifierOn(number, true); break;
          case 1: pattern.SetModifierOn(number, false); break;
          default: pattern.ModifierOn(number);
        }
        ADD_FAILURE() << "no error";
      } catch (const EPattern& e) {
        EXPECT_EQ(e.Code(), 1013);
        EXPECT_STREQ(e.what(), "Unknown error");
        EXPECT_EQ(e.PatternPosition(), 0);
      }
      EXPECT_EQ(pattern.ModifierBits(), 14u);
      EXPECT_EQ(pattern.LastError(), 1013);
    }
  }
}

TEST(Modifier, LettersApplyToASet) {
  const struct {
    const char* letters;
    std::uint32_t before;
    bool result;
    std::uint32_t after;
  } cases[] = {
      {"i-s", 4, true, 1},        // sets i, clears s
      {"-is", 5, true, 0},        // clears both
      {"iq", 0, false, 1},        // stops at q; i stays set
      {"I", 0, true, 1},          // either case
      {"IRSGMX", 0, true, 63},
      {"-irsgmx", 63, true, 0},
      {"i-s-m", 20, true, 1},     // a second '-' changes nothing: still clearing
      {"s-i-", 1, true, 4},
      {"", 14, true, 14},         // nothing to do
      {"-", 14, true, 14},
      {"+i", 0, false, 0},        // '+' is no letter
      {"i:", 0, false, 1},
      {"x y", 0, false, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letters);
    std::uint32_t bits = c.before;
    EXPECT_EQ(TPattern::ApplyModifierLetters(c.letters, bits), c.result);
    EXPECT_EQ(bits, c.after);
  }
}

// Neither setter drops the program; the next search compiles with the new bits.
TEST(Modifier, ChangeTakesEffectAtTheNextSearch) {
  TPattern pattern;
  pattern.SetExpression("a");
  ASSERT_TRUE(pattern.EnsureProgram());
  EXPECT_EQ(pattern.Program()[6], 8);  // opLiteral
  pattern.SetModifierOn(1, true);
  EXPECT_EQ(pattern.Program()[6], 8);
  ASSERT_TRUE(pattern.EnsureProgram());
  EXPECT_EQ(pattern.Program()[6], 20);  // opLiteralCI
  pattern.SetModifierBits(14);
  EXPECT_TRUE(pattern.Exec("xAa"));
  EXPECT_EQ(pattern.GroupOffset(0), 3);
}

}  // namespace
}  // namespace morvane
