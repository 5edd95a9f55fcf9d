// Searching one case on each search path; see PathCompare.h.
#include "fuzz/PathCompare.h"

#include <algorithm>

namespace morvane::fuzz {

namespace {

using TPath = TPattern::TSearchPath;

// Expected from the first search of a Linear sequence when the path does not take the pattern; on
// a pattern it does take, ending with this code counts as a difference.
constexpr std::int32_t NeedsBacktracking = 1018;
// Codes below this are treated as compile errors. NoExpression, 1003, lies above the line and so
// has to be tested by name beside it.
constexpr std::int32_t FirstSearchError = 1000;
constexpr std::int32_t NoExpression = 1003;

// Looking at the last step is enough, because an error ends a sequence. The sequence must not be
// empty, so callers need a `most` of at least 1.
bool GaveUp(const TSequence& sequence) {
  std::int32_t error = sequence.back().error;
  return error == 1016 || error == 1017;
}

TSequence SearchSequenceNow(const TFuzzCase& c, std::int32_t offset, TPath path, std::int64_t match_limit,
                            std::size_t most);

std::string PathName(TPath path) {
  switch (path) {
    case TPath::Automatic: return "Automatic";
    case TPath::Backtracking: return "Backtracking";
    case TPath::Linear: return "Linear";
  }
  return "?";
}

// Runs `body` with the Linear path's matchers set to `engines`, and back.
template <class F>
auto WithEngines(TLinearEngines engines, F body) {
  // The engine choice lives outside the pattern objects, so the earlier value is read before it is
  // replaced and outlives this call.
  TLinearEngines before = LinearEngines();
  SetLinearEngines(engines);
  // The destructor puts the earlier engines back after body's result has been made, and also when
  // body throws.
  struct TBack {
    TLinearEngines to;
    ~TBack() { SetLinearEngines(to); }
  } back{before};
  return body();
}

}  // namespace

TSequence SearchSequence(const TFuzzCase& c, std::int32_t offset, TPath path, std::int64_t match_limit,
                         std::size_t most, TLinearEngines engines) {
  return WithEngines(engines, [&] { return SearchSequenceNow(c, offset, path, match_limit, most); });
}

namespace {

TSequence SearchSequenceNow(const TFuzzCase& c, std::int32_t offset, TPath path, std::int64_t match_limit,
                            std::size_t most) {
  TPattern p;
  ApplySettings(c, p);
  p.SetSearchPath(path);
  p.SetMatchLimit(match_limit);
  TSequence sequence;
  // Matches never overlap and an empty one moves on by one, so a subject of
  // n bytes has at most n + 1 of them; the bound keeps a faulty engine finite.
  most = std::min(most, c.subject.size() + 2);
  bool first = true;
  // With a subject of 3 bytes the bound is 5: at most 4 matches, then the search that finds
  // nothing.
  while (sequence.size() < most) {
    TStep step;
    try {
      if (!first) {
        step.found = p.ExecNext();
      } else if (offset == 1) {
        step.found = p.Exec(c.subject);
      } else {
        p.SetInputString(c.subject);
        step.found = p.ExecPos(offset);
      }
    } catch (const EPattern& e) {
      // The assignment to step.found did not happen, so it stays false; the step is still
      // recorded, which lets the error codes be compared between paths.
      step.error = e.Code();
    }
    first = false;
    // Groups are read after a failed or raised search too, so paths that leave different groups
    // behind compare as different. Group 3, for example, is kept at indexes 6 and 7.
    for (int g = 0; g < 15; ++g) {
      step.groups[static_cast<std::size_t>(2 * g)] = p.GroupOffset(g);
      step.groups[static_cast<std::size_t>(2 * g + 1)] = p.GroupLength(g);
    }
    sequence.push_back(step);
    if (!step.found || step.error != 0) break;
  }
  return sequence;
}

}  // namespace

// A match whose group 0 has offset 1 and length 3, with no other group set, prints as " [ 0:1,3
// ]". Groups left after a failed search or an error are not printed, so two sequences can read
// alike and still compare unequal.
std::string Describe(const TSequence& sequence) {
  std::string text;
  for (const TStep& step : sequence) {
    if (step.error != 0) {
      text += " [error " + std::to_string(step.error) + "]";
    } else if (!step.found) {
      text += " [none]";
    } else {
      text += " [";
      for (int g = 0; g < 15; ++g) {
        std::int32_t offset = step.groups[static_cast<std::size_t>(2 * g)];
        if (offset < 0) continue;
        text += " " + std::to_string(g) + ":" + std::to_string(offset) + "," +
                std::to_string(step.groups[static_cast<std::size_t>(2 * g + 1)]);
      }
      text += " ]";
    }
  }
  return text;
}

TPathVerdict ComparePaths(const TFuzzCase& c, std::int32_t offset, std::int64_t match_limit, std::size_t most) {
  TPathVerdict verdict;
  verdict.backtracking = SearchSequence(c, offset, TPath::Backtracking, match_limit, most);
  // The counts are taken just before and just after the one run with the default engines, since
  // the later Linear runs could change them as well.
  const TDfaCounts before = DfaCounts();
  const TSequence linear = SearchSequence(c, offset, TPath::Linear, match_limit, most);
  const TDfaCounts after = DfaCounts();
  // One search that the DFA gave up or did not take is enough to make this false, even if it
  // answered the others.
  verdict.dfa_answered = after.answered > before.answered && after.gave_up == before.gave_up &&
                         after.not_taken == before.not_taken;
  const TSequence spans =
      SearchSequence(c, offset, TPath::Linear, match_limit, most, TLinearEngines::DfaThenPikeVm);
  const TSequence pike = SearchSequence(c, offset, TPath::Linear, match_limit, most, TLinearEngines::PikeVmOnly);
  const TSequence automatic = SearchSequence(c, offset, TPath::Automatic, match_limit, most);
  const TSequence& backtracking = verdict.backtracking;
  // Overwrites whatever kind was set before, so a branch may set its kind first and still return a
  // difference.
  auto differ = [&](std::string_view what) {
    verdict.kind = TPathVerdict::Differ;
    verdict.detail = std::string(what) + "\n  " + Describe(c) + "\n  offset " + std::to_string(offset) +
                     "\n  Backtracking:" + Describe(backtracking) + "\n  Linear (DFA):" + Describe(linear) +
                     "\n  Linear (DFA, groups by the Pike VM):" + Describe(spans) +
                     "\n  Linear (Pike VM):" + Describe(pike) + "\n  Automatic:" + Describe(automatic);
    return verdict;
  };

  // The first step is enough to tell a compile error, since the pattern is compiled by the time
  // the first search ends.
  std::int32_t first_error = backtracking.front().error;
  // A compile error, or no pattern at all: the same on every path.
  if (first_error != 0 && (first_error < FirstSearchError || first_error == NoExpression)) {
    verdict.kind = TPathVerdict::CompileError;
    if (linear.front().error != first_error || spans.front().error != first_error ||
        pike.front().error != first_error || automatic.front().error != first_error)
      return differ("the paths raise other compile errors");
    return verdict;
  }

  // A separate object, asked under each path in turn: Linear gives the reference answer,
  // Backtracking must say false, and Automatic must agree with Linear.
  TPattern asked;
  ApplySettings(c, asked);
  bool takes = false;
  try {
    asked.SetSearchPath(TPath::Linear);
    takes = asked.LinearTime();
    asked.SetSearchPath(TPath::Backtracking);
    if (asked.LinearTime()) return differ("LinearTime is true on the Backtracking path");
    asked.SetSearchPath(TPath::Automatic);
    if (asked.LinearTime() != takes) return differ("LinearTime differs between Automatic and Linear");
  } catch (const EPattern& e) {
    return differ("LinearTime raised " + std::to_string(e.Code()));
  }

  if (!takes) {
    verdict.kind = TPathVerdict::NotLinear;
    if (linear.front().error != NeedsBacktracking || spans.front().error != NeedsBacktracking ||
        pike.front().error != NeedsBacktracking)
      return differ("the Linear path does not raise 1018");
    // Whole sequences are compared, so if the backtracker ran into a limit, Automatic must end
    // with the same error at the same step.
    if (automatic != backtracking) return differ("Automatic differs from Backtracking on a pattern the linear path does not take");
    return verdict;
  }
  // Checked before the backtracker's own result is considered: its limits excuse only the
  // Backtracking path, not these four.
  for (const TSequence* sequence : {&linear, &spans, &pike, &automatic}) {
    if (GaveUp(*sequence) || sequence->back().error == NeedsBacktracking)
      return differ(PathName(sequence == &automatic ? TPath::Automatic : TPath::Linear) +
                    " raised a backtracking error on a linear-time pattern");
  }
  // These three comparisons tie all the Linear runs and Automatic together, so a single comparison
  // with Backtracking further down covers them all.
  if (linear != pike) return differ("the DFA differs from the linear matcher");
  if (spans != pike) return differ("the linear matcher's groups over the DFA's span differ");
  if (linear != automatic) return differ("Automatic differs from Linear");
  // Comes after the comparisons above so that they still count when the backtracker ran out of its
  // budget.
  if (GaveUp(backtracking)) {
    verdict.kind = TPathVerdict::GaveUp;
    return verdict;
  }
  if (linear != backtracking) return differ("Linear differs from Backtracking");
  // The closing step that found nothing adds 0: two matches and a failed search give 2. The kind
  // keeps its initial value, Same.
  for (const TStep& step : backtracking) verdict.matches += step.found ? 1 : 0;
  return verdict;
}

}  // namespace morvane::fuzz
