// Pattern and subject copies, group texts, and when a stored pattern is
// compiled again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Pattern.h"

namespace morvane {
namespace {

using namespace std::string_literals;

TEST(Storage, ZeroByteEndsThePatternCopy) {
  TPattern with_zero;
  with_zero.SetExpression("ab\0cd"s);
  EXPECT_EQ(with_zero.Expression(), "ab");
  with_zero.CompileExpression();
  TPattern plain;
  plain.SetExpression("ab");
  plain.CompileExpression();
  EXPECT_TRUE(std::ranges::equal(with_zero.Program(), plain.Program()));
}

TEST(Storage, ZeroByteEndsTheSubjectCopy) {
  TPattern pattern;
  pattern.SetExpression("ab");
  EXPECT_TRUE(pattern.Exec("xxab\0ab"s));
  EXPECT_EQ(pattern.InputString(), "xxab");
  EXPECT_EQ(pattern.GroupOffset(0), 3);
  EXPECT_FALSE(pattern.ExecNext());  // nothing after the zero is searched
}

// The copy goes many bytes a step: a zero anywhere in or after a block ends
// it, and a text without one is kept whole, also when the buffer is reused
// for a shorter or a longer text.
TEST(Storage, SubjectCopyEndsAtTheFirstZeroWhereverItIs) {
  TPattern pattern;
  for (std::size_t length : {0u, 1u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    std::string text(length, 'a');
    for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
    pattern.SetInputString(text);
    EXPECT_EQ(pattern.InputString(), text) << length;
    for (std::size_t zero = 0; zero < length; ++zero) {
      std::string cut = text;
      cut[zero] = '\0';
      if (zero + 1 < length) cut[length - 1] = '\0';  // a second zero later changes nothing
      pattern.SetInputString(cut);
      EXPECT_EQ(pattern.InputString(), text.substr(0, zero)) << length << " " << zero;
    }
  }
}

TEST(Storage, GroupTextOutOfRangeOrUnsetIsEmpty) {
  TPattern fresh;
  for (int index : {-1, 0, 14, 15, 1000}) EXPECT_EQ(fresh.GroupText(index), "") << index;

  TPattern pattern;
  pattern.SetExpression("b(c)(x)?");
  ASSERT_TRUE(pattern.Exec("abcd"));
  EXPECT_EQ(pattern.GroupText(0), "bc");
  EXPECT_EQ(pattern.GroupText(1), "c");
  EXPECT_EQ(pattern.GroupText(2), "");  // took no part
  EXPECT_EQ(pattern.GroupText(15), "");
  EXPECT_EQ(pattern.GroupText(-1), "");
  pattern.SetInputString("other");  // a new subject clears the groups
  EXPECT_EQ(pattern.GroupText(0), "");
}

// Counts the calls of the case inversion, which every compilation of a
// case-insensitive literal makes.
struct TCountingFlip {
  explicit TCountingFlip(TPattern& pattern) {
    pattern.SetCaseFlip([this](unsigned char c) {
      ++calls;
      return TPattern::FlipCase(c);
    });
  }
  int calls = 0;
};

TEST(Storage, SamePatternAgainKeepsTheProgram) {
  TPattern pattern;
  TCountingFlip flip(pattern);
  pattern.SetExpression("(?i)a");
  ASSERT_TRUE(pattern.Exec("xA"));
  const int after_first = flip.calls;
  EXPECT_GT(after_first, 0);
  pattern.SetExpression("(?i)a");
  ASSERT_TRUE(pattern.EnsureProgram());
  EXPECT_EQ(flip.calls, after_first);  // not compiled again
  pattern.SetExpression("(?i)b");
  ASSERT_TRUE(pattern.EnsureProgram());
  EXPECT_GT(flip.calls, after_first);
}

TEST(Storage, SamePatternAfterAFailureCompilesAgain) {
  TPattern pattern;
  for (int attempt = 0; attempt < 2; ++attempt) {
    pattern.SetExpression("a(b");
    try {
      pattern.Exec("ab");
      ADD_FAILURE() << "no error";
    } catch (const EPattern& e) {
      EXPECT_EQ(e.Code(), 103);
      EXPECT_STREQ(e.what(), "TPattern(comp): ParseReg Unmatched () (pos 3)");
    }
    EXPECT_TRUE(pattern.Program().empty());
  }
}

TEST(Storage, SearchWithoutExpressionRaises1003) {
  const auto expect_1003 = [](auto&& operation) {
    TPattern pattern;
    try {
      operation(pattern);
      ADD_FAILURE() << "no error";
    } catch (const EPattern& e) {
      EXPECT_EQ(e.Code(), 1003);
      EXPECT_EQ(e.PatternPosition(), 0);
      EXPECT_STREQ(e.what(), "TPattern(exec): Not Assigned Expression Property");
    }
  };
  expect_1003([](TPattern& p) { p.Exec("abc"); });
  expect_1003([](TPattern& p) { p.CompileExpression(); });
  expect_1003([](TPattern& p) {
    p.SetExpression("a");
    p.SetExpression("");  // an empty text stores no pattern
    p.Exec("a");
  });
}

// A shared subject: the object keeps a share and searches the text where it
// lies; everything else is as with a copy.
TEST(SharedSubject, SearchesTheSharedTextAndKeepsItAlive) {
  TPattern pattern;
  pattern.SetExpression("b(\\d+)");
  auto text = std::make_shared<const std::string>("ab12 b345 b6");
  ASSERT_TRUE(pattern.Exec(text));
  EXPECT_EQ(text.use_count(), 2);  // the caller's and the object's
  EXPECT_EQ(pattern.InputString(), *text);
  EXPECT_EQ(pattern.GroupText(1), "12");
  const std::weak_ptr<const std::string> watch = text;
  text.reset();  // the object's share keeps the subject for ExecNext and ExecPos
  ASSERT_TRUE(pattern.ExecNext());
  EXPECT_EQ(pattern.GroupText(0), "b345");
  ASSERT_TRUE(pattern.ExecPos(11));
  EXPECT_EQ(pattern.GroupText(1), "6");
  EXPECT_FALSE(watch.expired());
  pattern.SetInputString("b7");  // a copy in its place lets the share go
  EXPECT_TRUE(watch.expired());
  ASSERT_TRUE(pattern.ExecPos(1));
  EXPECT_EQ(pattern.GroupText(1), "7");
}

TEST(SharedSubject, ZeroByteEndsIt) {
  TPattern pattern;
  pattern.SetExpression("ab");
  EXPECT_TRUE(pattern.Exec(std::make_shared<const std::string>("xxab\0ab"s)));
  EXPECT_EQ(pattern.InputString(), "xxab");
  EXPECT_FALSE(pattern.ExecNext());
  EXPECT_FALSE(pattern.Exec(std::make_shared<const std::string>("\0ab"s)));
  EXPECT_FALSE(pattern.Exec(std::shared_ptr<const std::string>()));  // none: an empty subject
  EXPECT_EQ(pattern.InputString(), "");
}

// Texts of every length around the blocks that storing a share reads at
// once, with a zero at every place, searched again and again by one object
// (whose later searches list the prefix's places as they store the text),
// beside a copy of the same text: the same answers.
TEST(SharedSubject, AnswersAsACopyWhereverTheZeroIs) {
  TPattern shared, copied;
  for (TPattern* pattern : {&shared, &copied}) pattern->SetExpression("(?i)ab[0-9]");
  for (std::size_t length : {0u, 3u, 63u, 64u, 65u, 100u, 128u, 129u, 300u}) {
    std::string text(length, 'x');
    for (std::size_t i = 0; i + 3 <= length; i += 7) text.replace(i, 3, i % 2 ? "aB1" : "ab9");
    for (std::size_t zero = 0; zero <= length; zero += 5) {
      std::string cut = text;
      if (zero < length) cut[zero] = '\0';
      auto share = std::make_shared<const std::string>(cut);
      std::vector<std::int32_t> found[2];
      for (bool hit = shared.Exec(share); hit; hit = shared.ExecNext()) found[0].push_back(shared.GroupOffset(0));
      for (bool hit = copied.Exec(cut); hit; hit = copied.ExecNext()) found[1].push_back(copied.GroupOffset(0));
      EXPECT_EQ(found[0], found[1]) << length << " " << zero;
      EXPECT_EQ(shared.InputString(), copied.InputString());
    }
  }
}

}  // namespace
}  // namespace morvane
