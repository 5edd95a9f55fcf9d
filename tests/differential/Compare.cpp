// Both engines over one case, and the comparison of what they found.
#include "tests/differential/Compare.h"

#include <cstdio>
#include <vector>

#include "engine/Pattern.h"
#include "fuzz/FuzzCase.h"
#include "tests/differential/PcreEngine.h"

namespace morvane::differential {

namespace {

constexpr int TPatternGroups = 15;  // group 0 and 1..14
// A generated pattern that needs more steps than this backtracks
// catastrophically; it is counted as given up, not compared.
constexpr std::int64_t CaseMatchLimit = 1'000'000;

// All matches of a search sequence, each as 0-based spans of its groups.
struct TSequence {
  bool gave_up = false;
  std::string error;  // TPattern refused the pattern
  std::vector<TSpans> matches;
};

// The next start after a match, as ExecNext takes it.
std::size_t NextStart(const TGroupSpan& whole) {
  auto end = static_cast<std::size_t>(whole.end);
  return whole.end == whole.start ? end + 1 : end;
}

TSequence RunOurs(const TCase& c, int groups, TPattern::TSearchPath path = TPattern::TSearchPath::Automatic) {
  TSequence out;
  TPattern p;
  p.SetSearchPath(path);
  p.SetModifierBits(c.our_bits);
  p.SetExpression(c.ours);
  p.SetMatchLimit(CaseMatchLimit);
  try {
    // The first search plans the program; the listed searches then take the
    // path of an object that goes from subject to subject.
    p.Exec(c.subject);
    for (bool found = p.Exec(c.subject); found; found = p.ExecNext()) {
      TSpans spans(static_cast<std::size_t>(groups) + 1);
      for (int g = 0; g <= groups && g < TPatternGroups; ++g) {
        if (p.GroupOffset(g) < 0 || p.GroupLength(g) < 0) continue;
        spans[static_cast<std::size_t>(g)] = {p.GroupOffset(g) - 1, p.GroupOffset(g) - 1 + p.GroupLength(g)};
      }
      out.matches.push_back(spans);
      if (out.matches.size() > c.subject.size() + 2) break;  // shows as a difference
    }
  } catch (const EPattern& e) {
    if (e.Code() == 1016 || e.Code() == 1017) {
      out.gave_up = true;
    } else {
      out.error = e.what();
    }
  }
  return out;
}

TSequence RunPcre(const TCase& c, const TPcrePattern& pcre) {
  TSequence out;
  std::size_t start = 0;
  while (start <= c.subject.size()) {
    TSpans spans;
    TPcreResult r = pcre.Match(c.subject, start, spans);
    if (r == TPcreResult::GaveUp) {
      out.gave_up = true;
      break;
    }
    if (r == TPcreResult::NoMatch) break;
    out.matches.push_back(spans);
    start = NextStart(spans[0]);
  }
  return out;
}

std::string Show(const TSequence& s) {
  if (!s.error.empty()) return "error: " + s.error;
  std::string out = std::to_string(s.matches.size()) + " matches";
  for (const TSpans& m : s.matches) {
    out += "\n    ";
    // Piece by piece: GCC 12 takes "[" + a temporary string for an
    // overlapping copy (a false -Wrestrict, its bug 105329).
    for (const TGroupSpan& g : m) {
      out += '[';
      out += std::to_string(g.start);
      out += ',';
      out += std::to_string(g.end);
      out += ')';
    }
  }
  return out;
}

}  // namespace

std::string Describe(const TCase& c) {
  using fuzz::Escaped;
  char options[16];
  std::snprintf(options, sizeof options, "0x%08x", c.pcre_options);
  return "ours \"" + Escaped(c.ours) + "\" bits " + std::to_string(c.our_bits) + "\n  pcre \"" +
         Escaped(c.pcre) + "\" options " + options + "\n  subject \"" + Escaped(c.subject) + "\"";
}

TVerdict Compare(const TCase& c) {
  TPcrePattern pcre(c.pcre, c.pcre_options);
  if (!pcre.ok()) {
    TSequence ours = RunOurs(c, 0);
    if (!ours.error.empty()) return {TVerdictKind::Same, 0, {}};  // both refuse
    return {TVerdictKind::PcreRefused, 0, pcre.error()};
  }
  TSequence ours = RunOurs(c, pcre.GroupCount());
  TSequence theirs = RunPcre(c, pcre);
  // The Linear path (the lazy DFA first) must find the same where it takes the pattern.
  TSequence linear = RunOurs(c, pcre.GroupCount(), TPattern::TSearchPath::Linear);
  bool linear_refused = linear.error.find("Needs The Backtracking Matcher") != std::string::npos;
  if (!linear_refused && !ours.gave_up && !theirs.gave_up && linear.matches != theirs.matches) {
    return {TVerdictKind::Differ, 0,
            Describe(c) + "\n  TPattern Linear: " + Show(linear) + "\n  PCRE2:    " + Show(theirs)};
  }
  if (ours.gave_up || theirs.gave_up) return {TVerdictKind::GaveUp, 0, {}};
  if (ours.error.empty() && ours.matches == theirs.matches) {
    return {TVerdictKind::Same, ours.matches.size(), {}};
  }
  return {TVerdictKind::Differ, 0,
          Describe(c) + "\n  TPattern: " + Show(ours) + "\n  PCRE2:    " + Show(theirs)};
}

}  // namespace morvane::differential
