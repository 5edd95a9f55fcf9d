// Error messages: the table, codes without an entry, and how RaiseError
// builds the message.
#include <gtest/gtest.h>

#include "engine/Pattern.h"
#include "tests/object/ErrorMessages.h"

namespace morvane {
namespace {

TEST(ErrorText, EveryCodeHasItsMessage) {
  TPattern pattern;
  for (const auto& [code, message] : test::ExpectedMessages()) {
    EXPECT_EQ(pattern.ErrorText(code), message) << code;
  }
}

TEST(ErrorText, CodesWithoutEntryAreUnknown) {
  TPattern pattern;
  for (int code : {1, 99, 117, 118, 120, 121, 123, 129, 999, 1009, 1010, 1012, 1013, 1021, 1999, -1, 99999}) {
    EXPECT_EQ(pattern.ErrorText(code), "Unknown error") << code;
  }
}

TEST(ErrorText, RaiseErrorAddsThePositionToCompileErrorsOnly) {
  const struct {
    std::int32_t code;
    const char* message;
  } cases[] = {
      {106, "TPattern(comp): *+ Operand Could Be Empty (pos 0)"},
      {999, "Unknown error (pos 0)"},
      {1000, "TPattern(exec): RegRepeat Called Inappropriately"},
      {1013, "Unknown error"},
  };
  for (const auto& c : cases) {
    TPattern pattern;
    try {
      pattern.RaiseError(c.code);
      ADD_FAILURE() << "no error";
    } catch (const EPattern& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.PatternPosition(), 0);
    }
    EXPECT_EQ(pattern.LastError(), c.code);
  }
}

// A derived class may give other texts; compile errors still get the position.
class TTerseErrors : public TPattern {
 public:
  // Appended: GCC 12 takes "E" + a temporary string for an overlapping copy
  // (a false -Wrestrict, its bug 105329).
  std::string ErrorText(std::int32_t code) const override { return std::string("E").append(std::to_string(code)); }
};

TEST(ErrorText, ReplacedTextsAreUsed) {
  TTerseErrors pattern;
  pattern.SetExpression("a{3,2}");
  try {
    pattern.CompileExpression();
    ADD_FAILURE() << "no error";
  } catch (const EPattern& e) {
    EXPECT_STREQ(e.what(), "E124 (pos 5)");
  }
}

}  // namespace
}  // namespace morvane
