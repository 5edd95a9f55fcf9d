// The checking loops behind the match tables.
#include "tests/match/MatchTable.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/LinearEngines.h"

#include "tests/match/Reference.h"

namespace morvane::test {

namespace {

// Builds the trace line that names a row in failures. It is handed to SCOPED_TRACE before the ways
// are looped over, so each check below it carries the row and, from the inner trace, the way.
std::string Describe(std::string_view pattern, std::string_view modifiers,
                     std::string_view subject) {
  std::string text = "pattern '" + Printable(pattern) + "'";
  if (!modifiers.empty()) text += " modifiers '" + std::string(modifiers) + "'";
  constexpr std::size_t ShownSubject = 80;  // long subjects are built, not written
  // The cut is made before escaping, so 80 counts subject bytes; a shown text can be up to four
  // times as long where bytes turn into \xHH.
  std::string shown = Printable(subject.substr(0, ShownSubject));
  if (subject.size() > ShownSubject) shown += "...";
  return text + " subject '" + shown + "'";
}

void ExpectGroup(const TPattern& pattern, int index, const Group& group) {
  SCOPED_TRACE("group " + std::to_string(index));
  EXPECT_EQ(pattern.GroupOffset(index), group.offset);
  // A group that took no part is told apart from one that captured nothing: Unset demands length
  // -1, while a row group {1, ""} falls through and demands length 0.
  if (group.offset == NoMatch) {
    EXPECT_EQ(pattern.GroupLength(index), -1);
    EXPECT_EQ(pattern.GroupText(index), "");
    return;
  }
  EXPECT_EQ(pattern.GroupLength(index), static_cast<std::int32_t>(group.text.size()));
  EXPECT_EQ(Printable(pattern.GroupText(index)), Printable(group.text));
}

constexpr std::string_view NeedsBacktrackingMessage = "TPattern(exec): Pattern Needs The Backtracking Matcher";

// Every search path, the Linear one in each of its ways (LinearEngines.h).
struct TWay {
  TPattern::TSearchPath path;
  // Handed to a free function and not to a pattern, so the choice outlasts the pattern object and
  // has to be put back by TWayScope.
  TLinearEngines engines;
  std::string_view name;
};
constexpr TWay AllWays[] = {
    {TPattern::TSearchPath::Automatic, TLinearEngines::DfaFirst, "search path Automatic"},
    {TPattern::TSearchPath::Backtracking, TLinearEngines::DfaFirst, "search path Backtracking"},
    {TPattern::TSearchPath::Linear, TLinearEngines::DfaFirst, "search path Linear"},
    {TPattern::TSearchPath::Linear, TLinearEngines::DfaThenPikeVm, "search path Linear, groups by the Pike VM"},
    {TPattern::TSearchPath::Linear, TLinearEngines::PikeVmOnly, "search path Linear, the Pike VM alone"},
};

// The way's matchers for one row, and the default again after.
class TWayScope {
 public:
  // Must be constructed before the row's search. The destructor restores the default at the end of
  // each turn of the way loop, also when the turn is left by continue, by return or by an
  // exception.
  explicit TWayScope(const TWay& way) { SetLinearEngines(way.engines); }
  ~TWayScope() { SetLinearEngines(TLinearEngines::DfaFirst); }
  // A copy would restore the default when it dies, while the first scope is still meant to be in
  // force.
  TWayScope(const TWayScope&) = delete;
  TWayScope& operator=(const TWayScope&) = delete;
};

// Takes the engine's fifteen groups, 0 for the whole match and 1 to 14 for captures, into the
// reference's own type, so that one Describe renders both sides of a comparison.
TReferenceMatch Read(const TPattern& pattern) {
  TReferenceMatch match;
  for (int g = 0; g < 15; ++g) match[static_cast<std::size_t>(g)] = {pattern.GroupOffset(g), pattern.GroupLength(g)};
  return match;
}

std::string Describe(const TReferenceMatch& match) {
  std::string text;
  for (int g = 0; g < 15; ++g) {
    const TReferenceGroup& group = match[static_cast<std::size_t>(g)];
    // Unset groups are left out, so a group set on one side only still makes the two texts differ.
    // A match of four characters at the start with group 1 on its last two gives " 0:(1,4)
    // 1:(3,2)".
    if (group.offset >= 0)
      text += " " + std::to_string(g) + ":(" + std::to_string(group.offset) + "," + std::to_string(group.length) + ")";
  }
  return text;
}

// The reference's first search must give the row's answer.
void ExpectReference(const MatchCase& row) {
  TPattern pattern;
  ApplyModifiers(pattern, row.modifiers);
  pattern.SetExpression(row.pattern);
  pattern.SetInputString(row.subject);
  // Offsets are 1-based, so 1 searches from the start of the subject, as Exec does for the row.
  const TReferenceResult result = ReferenceSearch(pattern, 1);
  SCOPED_TRACE("the reference search");
  // An error or a give-up is no answer to compare, so either one ends the check here, before the
  // match is read.
  ASSERT_NE(result.kind, TReferenceResult::Error) << "error " << result.error;
  ASSERT_NE(result.kind, TReferenceResult::GaveUp);
  if (row.offset == NoMatch) {
    EXPECT_EQ(result.kind, TReferenceResult::NoMatch) << Describe(result.match);
    return;
  }
  ASSERT_EQ(result.kind, TReferenceResult::Match);
  EXPECT_EQ(result.match[0].offset, row.offset);
  EXPECT_EQ(result.match[0].length, row.length);
  // Entry 0 of the match is the whole match and the row's list starts at group 1, hence i + 1.
  // Groups beyond the end of the row's list are not compared.
  for (std::size_t i = 0; i < row.groups.size(); ++i) {
    const Group& want = row.groups[i];
    EXPECT_EQ(result.match[i + 1].offset, want.offset) << "group " << i + 1;
    if (want.offset != NoMatch) {
      EXPECT_EQ(result.match[i + 1].length, static_cast<std::int32_t>(want.text.size())) << "group " << i + 1;
    }
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Without the cast a byte from 0x80 up could be negative where char is signed, and %02X would
    // then print it widened to eight digits.
    auto u = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C. Otherwise a subject holding the four characters \x41
    // could not be told from an escaped byte.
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
  // Starts from the bits the object already has, so settings that the letters do not name keep
  // their value. Refused letters leave the function at the assertion, before any bits are written
  // back.
  std::uint32_t bits = pattern.ModifierBits();
  ASSERT_TRUE(TPattern::ApplyModifierLetters(letters, bits)) << "letters " << letters;
  pattern.SetModifierBits(bits);
}

void ExpectResult(const TPattern& pattern, const MatchCase& row, bool found) {
  if (row.offset == NoMatch) {
    EXPECT_FALSE(found) << "found offset " << pattern.GroupOffset(0) << " length "
                        << pattern.GroupLength(0);
    // A failed search must also clear the results: group 0 may not keep the offset of an earlier
    // match.
    EXPECT_EQ(pattern.GroupOffset(0), NoMatch);
    return;
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(pattern.GroupOffset(0), row.offset);
  EXPECT_EQ(pattern.GroupLength(0), row.length);
  auto from = static_cast<std::size_t>(row.offset - 1);
  // substr throws when it starts beyond the end, which a wrong row could cause. Starting exactly
  // at the end is fine and yields the empty text: an empty match at offset 3 of "ab" has from 2.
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
  for (const TWay& way : AllWays) {
    SCOPED_TRACE(way.name);
    TWayScope scope(way);
    const TPattern::TSearchPath path = way.path;
    TPattern pattern;
    ApplyModifiers(pattern, row.modifiers);
    // Setup runs after the modifiers, so it can override them, and before SetExpression, so the
    // pattern is set on a fully prepared object. The search path comes later still and holds
    // whatever setup did.
    if (setup) setup(pattern);
    pattern.SetSearchPath(path);
    pattern.SetExpression(row.pattern);
    bool found = false;
    try {
      // Asked only once the expression is set, since the answer depends on the pattern. A pattern
      // that needs backtracking must be refused with 1018 on the Linear path, and there is then no
      // result to check for this way.
      if (path == TPattern::TSearchPath::Linear && !pattern.LinearTime()) {
        ExpectError([&] { pattern.Exec(row.subject); }, 1018, NeedsBacktrackingMessage);
        continue;
      }
      found = pattern.Exec(row.subject);
    } catch (const EPattern& e) {
      ADD_FAILURE() << "raised " << e.Code() << ": " << e.what();
      // An unexpected engine error gives up the whole row: the ways after this one and the
      // reference search are skipped.
      return;
    }
    ExpectResult(pattern, row, found);
  }
  // ExpectReference builds its own object from the row alone and knows nothing of a setup, so its
  // answer would be to a different question.
  if (!setup) ExpectReference(row);
}

std::vector<Span> AllMatches(TPattern& pattern, std::string_view subject) {
  std::vector<Span> spans;
  // Matches never overlap and an empty one moves the next search on by one,
  // so a subject of n characters has at most n + 1 of them.
  const std::size_t most = subject.size() + 1;
  bool found = pattern.Exec(subject);
  // Lets one span more than possible through and then stops. For "ab" at most three matches exist;
  // a search that no longer moves on ends with four spans, which fails the comparison instead of
  // looping forever.
  while (found && spans.size() <= most) {
    spans.push_back({pattern.GroupOffset(0), pattern.GroupLength(0)});
    found = pattern.ExecNext();
  }
  return spans;
}

void ExpectSequence(const SequenceCase& row) {
  SCOPED_TRACE(Describe(row.pattern, row.modifiers, row.subject));
  for (const TWay& way : AllWays) {
    SCOPED_TRACE(way.name);
    TWayScope scope(way);
    const TPattern::TSearchPath path = way.path;
    TPattern pattern;
    ApplyModifiers(pattern, row.modifiers);
    pattern.SetSearchPath(path);
    pattern.SetExpression(row.pattern);
    try {
      // A pattern the Linear path refuses is passed over here without a check; ExpectMatch is
      // where the 1018 is demanded.
      if (path == TPattern::TSearchPath::Linear && !pattern.LinearTime()) continue;
      EXPECT_EQ(AllMatches(pattern, row.subject), row.matches);
    } catch (const EPattern& e) {
      ADD_FAILURE() << "raised " << e.Code() << ": " << e.what();
      return;
    }
    // AllMatches has just run until a search found nothing, so no match is known any more and a
    // further ExecNext has nothing to continue from.
    ExpectError([&] { pattern.ExecNext(); }, 1007, ExecNextMessage);
  }
  TPattern reference;
  ApplyModifiers(reference, row.modifiers);
  reference.SetExpression(row.pattern);
  std::vector<Span> found;
  // The sequence closes with an entry that is not a match, which the filter drops.
  for (const TReferenceResult& r : ReferenceSequence(reference, row.subject))
    if (r.kind == TReferenceResult::Match) found.push_back({r.match[0].offset, r.match[0].length});
  EXPECT_EQ(found, row.matches) << "the reference search";
}

void ExpectAsReference(std::string_view pattern_text, std::string_view modifiers, std::string_view subject,
                       const Setup& setup) {
  SCOPED_TRACE(Describe(pattern_text, modifiers, subject));
  TPattern reference;
  ApplyModifiers(reference, modifiers);
  if (setup) setup(reference);
  reference.SetExpression(pattern_text);
  std::vector<TReferenceResult> want = ReferenceSequence(reference, subject);
  // The list holds the matches and one closing entry. Closing with an error or a give-up would
  // mean that it was cut short, and the engine could not be held to it.
  ASSERT_EQ(want.back().kind, TReferenceResult::NoMatch) << "the reference ended with " << want.back().kind;
  for (const TWay& way : AllWays) {
    SCOPED_TRACE(way.name);
    TWayScope scope(way);
    const TPattern::TSearchPath path = way.path;
    TPattern pattern;
    ApplyModifiers(pattern, modifiers);
    if (setup) setup(pattern);
    pattern.SetSearchPath(path);
    pattern.SetExpression(pattern_text);
    std::size_t index = 0;
    try {
      if (path == TPattern::TSearchPath::Linear && !pattern.LinearTime()) continue;
      for (bool found = pattern.Exec(subject); found; found = pattern.ExecNext(), ++index) {
        // The closing entry is why index + 1 is compared: with two matches want has three entries,
        // and a third engine match at index 2 fails on 3 < 3 before want[2] is read as a match.
        ASSERT_LT(index + 1, want.size()) << "a match the reference does not find:" << Describe(Read(pattern));
        EXPECT_EQ(Describe(Read(pattern)), Describe(want[index].match)) << "match " << index + 1;
      }
    } catch (const EPattern& e) {
      ADD_FAILURE() << "raised " << e.Code() << ": " << e.what();
      return;
    }
    // The loop leaves index at the number of matches found, so two matches must meet a list of
    // three entries.
    EXPECT_EQ(index + 1, want.size()) << "matches found by the reference and not by the engine";
  }
}

// Only EPattern is caught; an exception of another type passes through to the caller. Falling out
// of the try block means that body returned normally, which is a failure as well.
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

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Span. Vectors of spans print their elements with it too.
void PrintTo(const Span& span, std::ostream* os) {
  *os << "(" << span.offset << "," << span.length << ")";
}

}  // namespace morvane::test
