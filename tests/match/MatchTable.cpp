// The checking loops behind the match tables.
#include "tests/match/MatchTable.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace morvane::test {

namespace {

std::string Describe(std::string_view pattern, std::string_view modifiers,
                     std::string_view subject) {
  std::string text = "pattern '" + Printable(pattern) + "'";
  if (!modifiers.empty()) text += " modifiers '" + std::string(modifiers) + "'";
  constexpr std::size_t ShownSubject = 80;  // long subjects are built, not written
  std::string shown = Printable(subject.substr(0, ShownSubject));
  if (subject.size() > ShownSubject) shown += "...";
  return text + " subject '" + shown + "'";
}

void ExpectGroup(const TPattern& pattern, int index, const Group& group) {
  SCOPED_TRACE("group " + std::to_string(index));
  EXPECT_EQ(pattern.GroupOffset(index), group.offset);
  if (group.offset == NoMatch) {
    EXPECT_EQ(pattern.GroupLength(index), -1);
    EXPECT_EQ(pattern.GroupText(index), "");
    return;
  }
  EXPECT_EQ(pattern.GroupLength(index), static_cast<std::int32_t>(group.text.size()));
  EXPECT_EQ(Printable(pattern.GroupText(index)), Printable(group.text));
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out += c;
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
    out += escaped;
  }
  return out;
}

void ApplyModifiers(TPattern& pattern, std::string_view letters) {
  std::uint32_t bits = pattern.ModifierBits();
  ASSERT_TRUE(TPattern::ApplyModifierLetters(letters, bits)) << "letters " << letters;
  pattern.SetModifierBits(bits);
}

void ExpectResult(const TPattern& pattern, const MatchCase& row, bool found) {
  if (row.offset == NoMatch) {
    EXPECT_FALSE(found) << "found offset " << pattern.GroupOffset(0) << " length "
                        << pattern.GroupLength(0);
    EXPECT_EQ(pattern.GroupOffset(0), NoMatch);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(pattern.GroupOffset(0), row.offset);
  EXPECT_EQ(pattern.GroupLength(0), row.length);
  auto from = static_cast<std::size_t>(row.offset - 1);
  if (from <= row.subject.size()) {
    EXPECT_EQ(Printable(pattern.GroupText(0)),
              Printable(row.subject.substr(from, static_cast<std::size_t>(row.length))));
  }
  for (std::size_t i = 0; i < row.groups.size(); ++i) {
    ExpectGroup(pattern, static_cast<int>(i + 1), row.groups[i]);
  }
}

void ExpectMatch(const MatchCase& row, const Setup& setup) {
  SCOPED_TRACE(Describe(row.pattern, row.modifiers, row.subject));
  TPattern pattern;
  ApplyModifiers(pattern, row.modifiers);
  if (setup) setup(pattern);
  pattern.SetExpression(row.pattern);
  bool found = false;
  try {
    found = pattern.Exec(row.subject);
  } catch (const EPattern& e) {
    ADD_FAILURE() << "raised " << e.Code() << ": " << e.what();
    return;
  }
  ExpectResult(pattern, row, found);
}

std::vector<Span> AllMatches(TPattern& pattern, std::string_view subject) {
  std::vector<Span> spans;
  // Matches never overlap and an empty one moves the next search on by one,
  // so a subject of n characters has at most n + 1 of them.
  const std::size_t most = subject.size() + 1;
  bool found = pattern.Exec(subject);
  while (found && spans.size() <= most) {
    spans.push_back({pattern.GroupOffset(0), pattern.GroupLength(0)});
    found = pattern.ExecNext();
  }
  return spans;
}

void ExpectSequence(const SequenceCase& row) {
  SCOPED_TRACE(Describe(row.pattern, row.modifiers, row.subject));
  TPattern pattern;
  ApplyModifiers(pattern, row.modifiers);
  pattern.SetExpression(row.pattern);
  try {
    EXPECT_EQ(AllMatches(pattern, row.subject), row.matches);
  } catch (const EPattern& e) {
    ADD_FAILURE() << "raised " << e.Code() << ": " << e.what();
    return;
  }
  ExpectError([&] { pattern.ExecNext(); }, 1007, ExecNextMessage);
}

void ExpectError(const std::function<void()>& body, std::int32_t code,
                 std::string_view message, std::int32_t position) {
  try {
    body();
  } catch (const EPattern& e) {
    EXPECT_EQ(e.Code(), code);
    EXPECT_EQ(std::string_view(e.what()), message);
    EXPECT_EQ(e.PatternPosition(), position);
    return;
  }
  ADD_FAILURE() << "no EPattern raised; expected " << code << " " << message;
}

void PrintTo(const Span& span, std::ostream* os) {
  *os << "(" << span.offset << "," << span.length << ")";
}

}  // namespace morvane::test
