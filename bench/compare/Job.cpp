// Running a job in a child and reading its result back.
#include "bench/compare/Job.h"

#include <algorithm>

#include "bench/PeakMemory.h"
#include "bench/compare/CpuClock.h"
#include "bench/compare/Isolated.h"
#include "bench/compare/Translate.h"
#include "bench/compare/Wire.h"

namespace morvane::bench {

namespace {

using TClock = std::chrono::steady_clock;

// Each subject gets its own page, begun before its matches are added, so page i of the list
// belongs to subject i. When shares is set it is listed in place of subjects, so the two must hold
// the same texts in the same order.
void ListAll(TEngine& engine, const TJob& job, TMatchList& list) {
  if (job.shares != nullptr) {
    for (const std::shared_ptr<const std::string>& subject : *job.shares) {
      list.BeginPage();
      engine.ListShared(subject, list);
    }
    return;
  }
  for (const std::string_view subject : *job.subjects) {
    list.BeginPage();
    engine.ListMatches(subject, list);
  }
}

std::vector<TSpan> AllSpans(const TMatchList& list) {
  std::vector<TSpan> spans;
  for (std::size_t page = 0; page < list.PageCount(); ++page) {
    const std::vector<TSpan> more = list.PageSpans(page);
    spans.insert(spans.end(), more.begin(), more.end());
  }
  return spans;
}

// The timed runs; in the child.
void Measure(const TJob& job, TEngine& engine, TJobResult& result) {
  TMatchList list;
  for (int run = 0; run < job.warmup; ++run) {
    // Compile must have run before this, since the engine's group count decides how many spans
    // each match takes.
    list.Reset(job.groups ? engine.Groups() : -1);
    ListAll(engine, job, list);
  }
  const TClock::time_point first_start = TClock::now();
  for (int run = 0; run < job.repeat; ++run) {
    // The first run starts whatever the budget, so there is a time to report. The budget is wall
    // time and includes the digesting: with 2000 ms and runs of 900 ms, runs start at 0, 900 and
    // 1800 ms, and no fourth starts at 2700.
    if (run > 0 && TClock::now() - first_start >= job.budget) break;
    list.Reset(job.groups ? engine.Groups() : -1);
    result.spans_per_match = list.SpansPerMatch();
    const double start = ThreadCpuMs();
    ListAll(engine, job, list);
    // Only the listing lies between the two clock readings; resetting the list before it and
    // digesting after it stay out of the figure.
    result.run_ms.push_back(ThreadCpuMs() - start);
    std::vector<TDigest> digests = PageDigests(list, *job.subjects);
    // Run 1 sets the reference digests. Later runs are compared with it and then dropped, so the
    // spans, when kept, are those of run 1.
    if (run == 0) {
      result.digests = std::move(digests);
      if (job.keep_spans) result.spans = AllSpans(list);
    } else if (digests != result.digests) {
      throw EEngine("run " + std::to_string(run + 1) + " gave other answers than run 1");
    }
  }
}

// The whole job; in the child.
TJobResult Perform(const TJob& job) {
  TJobResult result;
  // Read before the engine exists, so that OwnPeakBytes covers making it, compiling and the match
  // lists, but not what the process already held.
  result.base_bytes = CurrentResidentBytes();
  try {
    std::unique_ptr<TEngine> engine = job.engine->make();
    engine->Compile(job.pattern);
    Measure(job, *engine, result);
    result.status = TJobStatus::Ok;
  } catch (const EUntranslatable& error) {
    result.status = TJobStatus::Untranslatable;
    result.message = std::string("no exact translation: ") + error.what();
  } catch (const EEngine& error) {
    result.status = TJobStatus::EngineError;
    result.message = error.what();
  }
  // Reached after a caught error too, so a job that failed still reports its memory.
  result.peak_bytes = PeakResidentBytes();
  return result;
}

}  // namespace

// Taken by value because it sorts. For 10, 1, 3, 2 the sorted middle pair is 2 and 3, which gives
// 2.5.
double Median(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  const std::size_t middle = ms.size() / 2;
  return ms.size() % 2 ? ms[middle] : (ms[middle - 1] + ms[middle]) / 2;
}

// A failure sticks: once into is not Ok, later rounds change nothing, and a failed round replaces
// all that was gathered before it.
void MergeRound(TJobResult& into, TJobResult round, int round_number) {
  if (!into.Ok()) return;
  if (!round.Ok()) {
    into = std::move(round);
    return;
  }
  if (round.digests != into.digests) {
    into.status = TJobStatus::EngineError;
    into.message = "round " + std::to_string(round_number) + " gave other answers than round 1";
    return;
  }
  into.run_ms.insert(into.run_ms.end(), round.run_ms.begin(), round.run_ms.end());
  // Base and peak move together because OwnPeakBytes is their difference. With 10 and 30 MiB held
  // and 12 and 40 arriving, 28 beats 20, so both new values are taken.
  if (round.OwnPeakBytes() > into.OwnPeakBytes()) {
    into.base_bytes = round.base_bytes;
    into.peak_bytes = round.peak_bytes;
  }
}

double TJobResult::MedianMs() const { return Median(run_ms); }

// The fields carry no tags, so ReadResult must take them in this same order and with the same
// types.
void WriteResult(TWireWriter& w, const TJobResult& r) {
  w.Put(r.status);
  w.PutString(r.message);
  w.Put(r.spans_per_match);
  w.PutVector(r.run_ms);
  w.PutVector(r.digests);
  w.PutVector(r.spans);
  w.Put<std::uint64_t>(r.base_bytes);
  w.Put<std::uint64_t>(r.peak_bytes);
}

TJobResult ReadResult(TWireReader& r) {
  TJobResult result;
  result.status = r.Get<TJobStatus>();
  result.message = r.GetString();
  result.spans_per_match = r.Get<int>();
  result.run_ms = r.GetVector<double>();
  result.digests = r.GetVector<TDigest>();
  result.spans = r.GetVector<TSpan>();
  result.base_bytes = r.Get<std::uint64_t>();
  result.peak_bytes = r.Get<std::uint64_t>();
  return result;
}

TJob SubjectJob(const TEngineInfo& engine, std::string_view pattern, const std::vector<std::string_view>& subjects,
                const std::vector<std::shared_ptr<const std::string>>& shares, int repeat,
                std::chrono::milliseconds budget, std::chrono::seconds deadline) {
  TJob job;
  job.engine = &engine;
  job.pattern = pattern;
  job.subjects = &subjects;
  job.shares = &shares;
  job.repeat = repeat;
  job.budget = budget;
  job.deadline = deadline;
  return job;
}

TJobResult RunJob(const TJob& job) {
  // The lambda runs in the child, and only the bytes it returns come back. Capturing the job by
  // reference works because RunIsolated does not return before the outcome is known.
  const TIsolatedOutcome outcome = RunIsolated(
      [&job] {
        TWireWriter writer;
        WriteResult(writer, Perform(job));
        return writer.Bytes();
      },
      job.deadline);
  if (!outcome.answered) {
    TJobResult failed;
    failed.status = TJobStatus::Failed;
    failed.message = outcome.failure;
    return failed;
  }
  TWireReader reader(outcome.answer);
  return ReadResult(reader);
}

}  // namespace morvane::bench
