// Searches a subject with Exec and ExecNext to the end, and checks every match
// against the subject and against the same search with its hints defeated.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "fuzz/Harness.h"
#include "fuzz/PathCompare.h"

namespace morvane::fuzz {

namespace {

// Low enough that a catastrophic pattern ends in milliseconds, high enough
// that the ordinary ones found by the fuzzer still match.
constexpr std::int64_t FuzzMatchLimit = 20'000;
// The limit holds per attempt, and a search makes one attempt per position:
// on long subjects it shrinks so that a whole search stays within this many
// node visits (a second or so under the sanitizers), down to a floor.
constexpr std::int64_t FuzzSearchVisits = 1'000'000;
constexpr std::int64_t FuzzMatchLimitFloor = 1'000;
// Searches of a sequence that the search paths are compared on.
constexpr std::size_t FuzzPathSearches = 8;
// Small, so that the fuzzer also reaches the orderly end of a deep search.
constexpr std::size_t FuzzBacktrackBytes = 64 * 1024;
constexpr int GroupSlots = 15;
// Never matches, and has a first character set of every character: as a
// further top-level alternative it switches off StartChar, Anchored and
// MustText and makes FirstChars pass every position.
constexpr std::string_view HintBreaker = "|\\b\\B";
// Keeps the single alternative but puts a node before the first piece, so
// that StartChar and MustText are not derived; FirstChars stays.
constexpr std::string_view LeadingComment = "(?#)";
// What extended mode skips; a pattern without any means the same without it.
constexpr std::string_view ExtendedSkips = "\t\n\r #";
constexpr std::string_view DefaultWordChars =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr std::string_view DefaultSpaceChars{" \t\n\r\f", 5};

struct TSpan {
  std::int32_t offset = -1;
  std::int32_t length = -1;
  bool operator==(const TSpan&) const = default;
};
using TMatch = std::array<TSpan, GroupSlots>;

// All matches of one search sequence, or nothing when the engine gave up or
// refused the pattern.
using TOutcome = std::optional<std::vector<TMatch>>;

void CheckMatch(const TFuzzCase& c, const TPattern& p, const TMatch& m) {
  auto length = static_cast<std::int32_t>(p.InputString().size());
  for (int g = 0; g < GroupSlots; ++g) {
    TSpan s = m[g];
    if (s.offset == -1 && s.length == -1) {
      if (g == 0) Fail(c, "a match without group 0");
      if (!p.GroupText(g).empty()) Fail(c, "an unset group with text");
      continue;
    }
    if (s.offset < 1 || s.length < 0 || s.offset - 1 + s.length > length) {
      Fail(c, "group " + std::to_string(g) + " outside the subject: offset " +
                  std::to_string(s.offset) + " length " + std::to_string(s.length));
    }
    if (p.GroupText(g) != p.InputString().substr(s.offset - 1, s.length)) {
      Fail(c, "group " + std::to_string(g) + " text differs from its span");
    }
  }
}

TMatch Read(const TPattern& p) {
  TMatch m;
  for (int g = 0; g < GroupSlots; ++g) m[g] = {p.GroupOffset(g), p.GroupLength(g)};
  return m;
}

// Searches from offsets other than the start: past the end there is nothing,
// and the middle must not break anything.
void ProbeOffsets(const TFuzzCase& c, TPattern& p) {
  auto length = static_cast<std::int32_t>(p.InputString().size());
  try {
    if (p.ExecPos(length + 2)) Fail(c, "a match beyond the end of the subject");
    if (p.ExecPos(length / 2 + 1)) CheckMatch(c, p, Read(p));
  } catch (const EPattern& e) {
    if (!IsExpectedSearchError(e.Code())) Fail(c, e.what());
  }
}

// Every match of the stored pattern, left to right, checking each against
// the subject.
TOutcome Search(TPattern& p, const TFuzzCase& c) {
  std::vector<TMatch> matches;
  try {
    if (p.Expression().empty()) return std::nullopt;
    bool found = p.Exec(c.subject);
    // The subject is kept up to its first zero byte, like the pattern.
    if (p.InputString() != c.subject.substr(0, c.subject.find('\0'))) Fail(c, "the stored subject differs");
    auto length = static_cast<std::int32_t>(p.InputString().size());
    while (found) {
      TMatch m = Read(p);
      CheckMatch(c, p, m);
      if (!matches.empty()) {
        const TSpan& last = matches.back()[0];
        std::int32_t from = last.offset + last.length + (last.length == 0 ? 1 : 0);
        if (m[0].offset < from) Fail(c, "ExecNext went back or overlapped the last match");
      }
      matches.push_back(m);
      if (static_cast<std::int32_t>(matches.size()) > length + 2) Fail(c, "ExecNext does not end");
      found = p.ExecNext();
    }
    for (int g = 0; g < GroupSlots; ++g) {
      if (p.GroupOffset(g) != -1 || p.GroupLength(g) != -1) Fail(c, "a failed search left a group");
    }
  } catch (const EPattern& e) {
    if (!IsExpectedSearchError(e.Code())) Fail(c, e.what());
    return std::nullopt;
  }
  return matches;
}

// The match limit for a subject: the search as a whole stays within
// FuzzSearchVisits.
std::int64_t MatchLimitFor(const TFuzzCase& c) {
  auto positions = static_cast<std::int64_t>(c.subject.size()) + 1;
  return std::clamp(FuzzSearchVisits / positions, FuzzMatchLimitFloor, FuzzMatchLimit);
}

// The case's settings and the expression, then every match.
TOutcome SweepOn(TPattern& p, const TFuzzCase& c, const std::string& expression) {
  ApplySettings(c, p);
  p.SetExpression(expression);
  p.SetMatchLimit(MatchLimitFor(c));
  p.SetBacktrackMemoryLimit(FuzzBacktrackBytes);
  TOutcome matches = Search(p, c);
  if (matches) ProbeOffsets(c, p);
  return matches;
}

TOutcome Sweep(const TFuzzCase& c, const std::string& expression) {
  TPattern p;
  return SweepOn(p, c, expression);
}

// Other settings for an object that has searched already: the lists swapped
// and changed, multi-line mode switched, no paired separator; every one set
// explicitly, so that a fresh object gets the same.
TFuzzCase Resettled(const TFuzzCase& c) {
  TFuzzCase other = c;
  other.modifier_bits ^= ModMultiLine;
  other.paired_mode = 2;
  other.set_space = other.set_word = other.set_breaks = true;
  other.space = c.set_word ? c.word : std::string(DefaultWordChars);
  other.word = c.set_space ? c.space : std::string(DefaultSpaceChars);
  other.breaks = c.set_breaks && !c.breaks.empty() ? c.breaks.substr(1) : std::string("\n");
  return other;
}

// The same search by another way must find the same matches; either may give
// up on its own (limits), and then there is nothing to compare.
void ExpectSame(const TFuzzCase& c, const TOutcome& hinted, const TFuzzCase& other,
                const std::string& expression, std::string_view how) {
  TOutcome again = Sweep(other, expression);
  if (again && *again != *hinted) {
    Fail(c, std::string(how) + " changed the result: " + std::to_string(hinted->size()) +
                " matches before, " + std::to_string(again->size()) + " after");
  }
}

}  // namespace

// An object that has compiled and searched (used), then gets new settings, must
// answer as a fresh object with those settings does: nothing it derived from
// the old ones may survive.
void ExpectNoStaleState(const TFuzzCase& c, TPattern& used) {
  TFuzzCase other = Resettled(c);
  TOutcome reused = SweepOn(used, other, c.pattern);
  TOutcome fresh = Sweep(other, c.pattern);
  if (reused && fresh && *reused != *fresh) {
    Fail(c, "new settings on a used object gave " + std::to_string(reused->size()) +
                " matches, on a fresh one " + std::to_string(fresh->size()));
  }
}

// An object that searches the same subject again with the same program takes
// the paths of one that goes from page to page (what it derived from the
// program kept, the prefix's places listed while copying): the same matches.
void ExpectSameAgain(const TFuzzCase& c, const TOutcome& first) {
  TPattern again;
  TOutcome once = SweepOn(again, c, c.pattern);
  TOutcome twice = Search(again, c);
  if (once && twice && (*once != *twice || *once != *first)) {
    Fail(c, "searching again gave " + std::to_string(twice->size()) + " matches, the first time " +
                std::to_string(once->size()));
  }
}

// Every search path must give the backtracker's answers, from the start and
// from the middle of the subject, for the first few searches of each sequence
// (each may cost the backtracker its whole budget).
void ExpectSamePaths(const TFuzzCase& c) {
  std::size_t kept = c.subject.find('\0');
  auto length = static_cast<std::int32_t>(kept == std::string::npos ? c.subject.size() : kept);
  for (std::int32_t offset : {1, length / 2 + 1}) {
    TPathVerdict verdict = ComparePaths(c, offset, MatchLimitFor(c), FuzzPathSearches);
    if (verdict.kind == TPathVerdict::Differ) Fail(c, verdict.detail);
  }
}

void FuzzMatch(Bytes input) {
  TFuzzCase c = ReadCase(input, /*with_subject=*/true);
  ExpectSamePaths(c);
  TPattern used;
  TOutcome hinted = SweepOn(used, c, c.pattern);
  ExpectNoStaleState(c, used);
  if (!hinted) return;
  ExpectSameAgain(c, hinted);
  // Only a pattern that compiled on its own keeps its meaning with these.
  ExpectSame(c, hinted, c, c.pattern + std::string(HintBreaker), "defeating every search hint");
  ExpectSame(c, hinted, c, std::string(LeadingComment) + c.pattern, "a leading comment");
  if (c.pattern.find_first_of(ExtendedSkips) == std::string::npos) {
    TFuzzCase toggled = c;
    toggled.modifier_bits ^= ModExtended;
    ExpectSame(c, hinted, toggled, c.pattern, "switching extended mode");
  }
}

}  // namespace morvane::fuzz
