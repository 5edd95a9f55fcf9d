// One job per engine, then the verdict, then for each engine that differs the
// first differing match of its first differing subject, found by listing that
// subject again with both engines.
#include "bench/compare/Comparison.h"

#include "bench/compare/Table.h"

namespace morvane::bench {

namespace {

// How many differing subjects a message names.
constexpr std::size_t NamedSubjects = 5;

// An index past the end means this engine listed fewer spans than the other. The negative-offset
// test has to come before the substr below: cast to size_t, a negative offset would become a huge
// position and substr would throw.
std::string DescribeSpan(const std::vector<TSpan>& spans, std::size_t at, std::string_view subject) {
  if (at >= spans.size()) return "nothing";
  const TSpan& s = spans[at];
  if (s.offset < 0) return "unset";
  return "offset " + std::to_string(s.offset) + ", " + std::to_string(s.length) + " bytes " +
         Excerpt(subject.substr(static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.length)));
}

// The first span (whole match or group) in which two engines differ on one subject.
std::string FirstDifference(const TEngineInfo& reference, const TEngineInfo& engine, const TBenchPattern& pattern,
                            std::string_view subject, const TRunSettings& settings) {
  // Only the text is filled in. With shares empty, PatternJob leaves the job's shares at their
  // default, and it reads neither names nor bytes.
  TSubjects one;
  one.texts.push_back(subject);
  TRunSettings once = settings;
  once.repeat = 1;
  // The job points into the local `one`, so it must run before this function returns. Groups are
  // listed only if the settings ask for them, as in the run being explained.
  auto spans_of = [&](const TEngineInfo& info) {
    TJob job = PatternJob(pattern, info, one, once);
    job.keep_spans = true;
    return RunJob(job);
  };
  const TJobResult theirs = spans_of(reference);
  const TJobResult ours = spans_of(engine);
  if (!theirs.Ok() || !ours.Ok()) return "no second listing: " + theirs.message + ours.message;
  const auto per_match = static_cast<std::size_t>(theirs.spans_per_match);
  // Stops at the first unequal span or at the end of the shorter list. If one list is a prefix of
  // the other, DescribeSpan then says "nothing" for the shorter one.
  std::size_t at = 0;
  while (at < theirs.spans.size() && at < ours.spans.size() && theirs.spans[at] == ours.spans[at]) ++at;
  // Spans lie flat, the whole match first and its groups after it. With 3 spans per match, at = 7
  // gives match 2 and group 1, printed as "match 3, group 1"; group 0 is the whole match and gets
  // no suffix. The reference's stride serves for both lists.
  const std::size_t match = at / per_match;
  const std::size_t group = at % per_match;
  return "match " + std::to_string(match + 1) + (group ? ", group " + std::to_string(group) : std::string()) + ": " +
         std::string(reference.label) + " " + DescribeSpan(theirs.spans, at, subject) + "; " +
         std::string(engine.label) + " " + DescribeSpan(ours.spans, at, subject);
}

// Expects an engine that ran without failure but disagrees with the reference, so that its list of
// differing subjects has a first entry to take the example from.
std::string DescribeDifference(const TPatternRun& run, std::size_t engine, const std::vector<const TEngineInfo*>& engines,
                               const TSubjects& subjects, const TRunSettings& settings) {
  const auto reference = static_cast<std::size_t>(run.verdict.reference);
  const std::vector<std::size_t>& pages = run.verdict.differing[engine];
  const TDigest ours = TotalDigest(run.results[engine].digests);
  const TDigest theirs = TotalDigest(run.results[reference].digests);
  std::string text = std::to_string(ours.count) + " matches against " + std::to_string(theirs.count) + " of " +
                     std::string(engines[reference]->label) + ", on " + std::to_string(pages.size()) + " of " +
                     std::to_string(subjects.texts.size()) + " subjects:";
  for (std::size_t i = 0; i < pages.size() && i < NamedSubjects; ++i) {
    const std::size_t page = pages[i];
    text += " " + subjects.names[page] + " (" + std::to_string(run.results[engine].digests[page].count) + " vs " +
            std::to_string(run.results[reference].digests[page].count) + ")";
  }
  // With 7 differing subjects, five are named and the dots stand for the other two; the count
  // above still says 7.
  if (pages.size() > NamedSubjects) text += " ...";
  // This runs both engines again, on the first differing subject alone, since the results kept for
  // the verdict are read here only as digests.
  text += "\n    first difference, in " + subjects.names[pages.front()] + ", " +
          FirstDifference(*engines[reference], *engines[engine], *run.pattern, subjects.texts[pages.front()], settings);
  return text;
}

}  // namespace

// The job keeps pointers to the engine and to the vectors inside subjects, so both must outlive
// it, even when a task holds the job and runs it later.
TJob PatternJob(const TBenchPattern& pattern, const TEngineInfo& engine, const TSubjects& subjects,
                const TRunSettings& settings) {
  TJob job;
  job.engine = &engine;
  job.pattern = pattern.text;
  job.subjects = &subjects.texts;
  if (!subjects.shares.empty()) job.shares = &subjects.shares;
  job.repeat = settings.repeat;
  job.budget = settings.budget;
  job.groups = settings.groups;
  job.deadline = settings.deadline;
  return job;
}

// results[i] must belong to engines[i]. The verdict has to be in place before the differences are
// described, because DescribeDifference reads both it and the results from run.
TPatternRun JudgePattern(const TBenchPattern& pattern, const std::vector<const TEngineInfo*>& engines,
                         std::vector<TJobResult> results, const TSubjects& subjects, const TRunSettings& settings) {
  TPatternRun run;
  run.pattern = &pattern;
  run.results = std::move(results);
  run.verdict = Judge(engines, run.results);
  // One slot per engine, so callers can index it freely; it stays empty for an engine that agrees
  // or failed.
  run.differences.resize(engines.size());
  for (std::size_t i = 0; i < engines.size(); ++i)
    if (run.results[i].Ok() && !run.verdict.Agrees(i))
      run.differences[i] = DescribeDifference(run, i, engines, subjects, settings);
  return run;
}

TPatternRun RunPattern(const TBenchPattern& pattern, const std::vector<const TEngineInfo*>& engines,
                       const TSubjects& subjects, const TRunSettings& settings) {
  std::vector<TJobResult> results;
  for (const TEngineInfo* engine : engines) results.push_back(RunJob(PatternJob(pattern, *engine, subjects, settings)));
  return JudgePattern(pattern, engines, std::move(results), subjects, settings);
}

}  // namespace morvane::bench
