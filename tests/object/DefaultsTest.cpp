// What a new pattern object holds.
#include <gtest/gtest.h>

#include "engine/Pattern.h"

namespace morvane {
namespace {

// Pins down the state of a pattern object before any expression or subject is given: settings
// first, then the empty results. The last test changes one object and checks that the next one
// built still starts from the same values.
TEST(Defaults, SettingsOfANewObject) {
  TPattern pattern;
  EXPECT_EQ(pattern.ModifierBits(), 14u);  // r, s and g
  // Modifier n sits in bit n-1, so r, s and g give 2 + 4 + 8 = 14.
  const bool expected_on[] = {false, true, true, true, false, false};  // i r s g m x
  for (int number = 1; number <= 6; ++number) {
    EXPECT_EQ(pattern.ModifierOn(number), expected_on[number - 1]) << "modifier " << number;
  }
  EXPECT_EQ(pattern.SpaceCharList(), std::string(" \t\n\r\f"));
  EXPECT_EQ(pattern.WordCharList(), "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_");
  EXPECT_EQ(pattern.LineBreakList(), "\r\n");
  EXPECT_EQ(pattern.LinePairedSeparator(), "\r\n");
}

TEST(Defaults, NothingStoredNothingCompiled) {
  TPattern pattern;
  EXPECT_EQ(pattern.Expression(), "");
  EXPECT_EQ(pattern.InputString(), "");
  EXPECT_TRUE(pattern.Program().empty());
  EXPECT_EQ(pattern.LastError(), 0);
  EXPECT_EQ(pattern.ErrorPosition(), 0);
  EXPECT_EQ(pattern.StartChar(), 0);
  EXPECT_FALSE(pattern.Anchored());
  EXPECT_EQ(pattern.MustText(), "");
  EXPECT_EQ(pattern.MustLength(), 0);
  EXPECT_EQ(pattern.FirstChars(), (std::array<std::uint8_t, 32>{}));
  // Offsets count from 1 and an empty match has length 0, so -1 in both marks a group that took no
  // part.
  for (int group = 0; group <= 14; ++group) {
    EXPECT_EQ(pattern.GroupText(group), "");
    EXPECT_EQ(pattern.GroupOffset(group), -1);
    EXPECT_EQ(pattern.GroupLength(group), -1);
  }
}

// Objects share only read-only defaults: changing one leaves the next alone.
TEST(Defaults, EveryObjectStartsFromTheSameDefaults) {
  {
    // The block ends this object's life before the fresh one is built, so a change written to
    // shared defaults would show up there.
    TPattern changed;
    changed.SetModifierBits(0);
    changed.SetSpaceCharList("x");
    changed.SetLinePairedSeparator("");
  }
  TPattern fresh;
  EXPECT_EQ(fresh.ModifierBits(), 14u);
  EXPECT_EQ(fresh.SpaceCharList(), std::string(" \t\n\r\f"));
  EXPECT_EQ(fresh.LinePairedSeparator(), "\r\n");
}

}  // namespace
}  // namespace morvane
