// Formatting the tables.
#include "bench/compare/Report.h"

#include <algorithm>
#include <cinttypes>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "bench/compare/Table.h"

namespace morvane::bench {

namespace {

constexpr double BytesPerMB = 1e6;  // rates in decimal megabytes, as the pages are counted
constexpr double BytesPerMiB = 1 << 20;
constexpr std::string_view JitKey = "pcre2-jit", Re2Key = "re2";

bool Valid(const TPatternRun& run, std::size_t e) { return run.results[e].Ok() && run.verdict.Agrees(e); }

// The word a cell shows instead of a time.
std::string WhyNoTime(const TJobResult& result) {
  switch (result.status) {
    case TJobStatus::Ok: return "differs";
    case TJobStatus::Untranslatable: return "n/a";
    case TJobStatus::EngineError: return "error";
    case TJobStatus::Failed: return "failed";
  }
  return "?";
}

std::string WhyNoTime(const TPatternRun& run, std::size_t e) { return WhyNoTime(run.results[e]); }

std::optional<std::size_t> IndexOf(const std::vector<const TEngineInfo*>& engines, std::string_view key) {
  for (std::size_t e = 0; e < engines.size(); ++e)
    if (engines[e]->key == key) return e;
  return std::nullopt;
}

// Median ms per engine for one pattern; nullopt where there is no valid time.
std::vector<std::optional<double>> Times(const TPatternRun& run) {
  std::vector<std::optional<double>> times(run.results.size());
  for (std::size_t e = 0; e < times.size(); ++e)
    if (Valid(run, e)) times[e] = run.results[e].MedianMs();
  return times;
}

// Sums per engine over all patterns; nullopt unless every pattern has a time.
std::vector<std::optional<double>> Totals(const std::vector<TPatternRun>& runs, std::size_t engines) {
  std::vector<std::optional<double>> totals(engines, 0.0);
  for (const TPatternRun& run : runs) {
    const auto times = Times(run);
    for (std::size_t e = 0; e < engines; ++e)
      totals[e] = totals[e] && times[e] ? std::optional(*totals[e] + *times[e]) : std::nullopt;
  }
  return totals;
}

std::optional<double> Fastest(const std::vector<std::optional<double>>& times, const std::vector<std::size_t>& among) {
  std::optional<double> best;
  for (const std::size_t e : among)
    if (times[e] && (!best || *times[e] < *best)) best = times[e];
  return best;
}

std::string Ratio(std::optional<double> ours, std::optional<double> theirs) {
  return ours && theirs && *theirs > 0 ? Fixed(*ours / *theirs, 2) : "-";
}

struct TRatioColumns {
  std::optional<std::size_t> ours;
  std::vector<std::size_t> jit_re2, peers;
};

TRatioColumns RatioColumns(const std::vector<const TEngineInfo*>& engines) {
  TRatioColumns columns;
  columns.ours = IndexOf(engines, OurEngineKey);
  for (std::size_t e = 0; e < engines.size(); ++e) {
    if ((columns.ours && e == *columns.ours) || engines[e]->lane != 0) continue;
    columns.peers.push_back(e);
    if (engines[e]->key == JitKey || engines[e]->key == Re2Key) columns.jit_re2.push_back(e);
  }
  return columns;
}

std::vector<std::string> Header(std::string first, const std::vector<const TEngineInfo*>& engines) {
  std::vector<std::string> header{std::move(first)};
  for (const TEngineInfo* e : engines) header.emplace_back(e->label);
  return header;
}

// One row of a time or rate table: cells by engine, then the two ratios.
std::vector<std::string> TimeRow(std::string label, const std::vector<std::optional<double>>& times,
                                 const std::vector<std::string>& missing, const TRatioColumns& columns,
                                 const std::function<std::string(double)>& show) {
  std::vector<std::string> row{std::move(label)};
  for (std::size_t e = 0; e < times.size(); ++e) row.push_back(times[e] ? show(*times[e]) : missing[e]);
  if (columns.ours) {
    const auto ours = times[*columns.ours];
    row.push_back(Ratio(ours, Fastest(times, columns.jit_re2)));
    row.push_back(Ratio(ours, Fastest(times, columns.peers)));
  }
  return row;
}

// The most runs any cell made; cells with fewer are marked.
std::size_t MostRuns(const std::vector<TPatternRun>& runs) {
  std::size_t most = 0;
  for (const TPatternRun& run : runs)
    for (const TJobResult& r : run.results) most = std::max(most, r.run_ms.size());
  return most;
}

void PrintTimeTable(std::FILE* out, const std::vector<TPatternRun>& runs,
                    const std::vector<const TEngineInfo*>& engines, const std::function<std::string(double)>& show,
                    const std::string& title) {
  const std::size_t most = MostRuns(runs);
  const TRatioColumns columns = RatioColumns(engines);
  std::vector<std::string> header = Header("pattern", engines);
  if (columns.ours) {
    header.emplace_back("TPattern / best of JIT, RE2");
    header.emplace_back("TPattern / best peer");
  }
  TTable table(header);
  for (const TPatternRun& run : runs) {
    std::vector<std::string> missing;
    for (std::size_t e = 0; e < engines.size(); ++e) missing.push_back(WhyNoTime(run, e));
    std::vector<std::string> row = TimeRow(std::string(run.pattern->label), Times(run), missing, columns, show);
    for (std::size_t e = 0; e < engines.size(); ++e)
      if (Valid(run, e) && run.results[e].run_ms.size() < most) row[1 + e] += "*";
    table.Add(std::move(row));
  }
  const std::vector<std::string> none(engines.size(), "-");
  table.Add(TimeRow(runs.size() == BenchPatterns.size() ? "all nine" : "all " + std::to_string(runs.size()),
                    Totals(runs, engines.size()), none, columns, show));
  std::fprintf(out, "\n%s, median of %zu runs ('*' fewer: the runs had passed the time budget)\n\n", title.c_str(),
               most);
  table.Print(out);
}

std::string Mib(std::size_t bytes) { return Fixed(static_cast<double>(bytes) / BytesPerMiB, 1); }

}  // namespace

void PrintAnswers(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines) {
  TTable table({"pattern", "matches", "FNV-1a of offsets, lengths, texts", "engines agreeing", "engines not agreeing"});
  std::vector<std::string> notes;
  for (const TPatternRun& run : runs) {
    std::string agreeing, other;
    for (std::size_t e = 0; e < engines.size(); ++e) {
      std::string& list = run.verdict.Agrees(e) ? agreeing : other;
      list += (list.empty() ? "" : ", ") + std::string(engines[e]->label);
      const std::string about = std::string(run.pattern->label) + " / " + std::string(engines[e]->label) + ": ";
      if (!run.differences[e].empty()) notes.push_back(about + "DIFFERS: " + run.differences[e]);
      else if (!run.results[e].Ok()) notes.push_back(about + WhyNoTime(run, e) + ": " + run.results[e].message);
    }
    std::string count = "-", checksum = "-";
    if (run.verdict.reference >= 0) {
      const TDigest total = TotalDigest(run.results[static_cast<std::size_t>(run.verdict.reference)].digests);
      count = std::to_string(total.count);
      char hex[32];
      std::snprintf(hex, sizeof hex, "%016" PRIx64, total.checksum);
      checksum = hex;
    }
    table.Add({std::string(run.pattern->label), count, checksum, agreeing, other.empty() ? "-" : other});
  }
  std::fprintf(out, "\nAnswers: every match left to right, per pattern; times below only where they agree\n\n");
  table.Print(out);
  for (const std::string& note : notes) std::fprintf(out, "  %s\n", note.c_str());
}

void PrintTimes(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                std::size_t corpus_bytes, const TFloor& floor) {
  PrintTimeTable(out, runs, engines, [](double ms) { return Fixed(ms, ms < 10 ? 2 : 1); },
                 "CPU time over the corpus, ms");
  const double mb = static_cast<double>(corpus_bytes) / BytesPerMB;
  PrintTimeTable(out, runs, engines, [mb](double ms) { return Fixed(mb / (ms / 1000), 0); },
                 "Rate over the corpus, MB/s (ratios of times)");
  for (const TEngineInfo* e : engines)
    if (e->lane != 0)
      std::fprintf(out, "\n%.*s ran beside the others, in a process of its own, to keep the comparison short; its "
                   "times show scale and take no part in the ratios.\n", static_cast<int>(e->label.size()), e->label.data());
  std::fprintf(out, "\nFloor: memchr over the same bytes, '@' %s ms (%s MB/s), '<' %s ms (%s MB/s)\n",
               Fixed(floor.at_ms, 2).c_str(), Fixed(mb / (floor.at_ms / 1000), 0).c_str(),
               Fixed(floor.less_ms, 2).c_str(), Fixed(mb / (floor.less_ms / 1000), 0).c_str());
}

void PrintMemory(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<TWorstRun>& worst,
                 const std::vector<const TEngineInfo*>& engines, std::size_t corpus_bytes) {
  TTable table({"engine", "peak resident, MiB", "above the loaded pages, MiB", "worst pattern or case"});
  for (std::size_t e = 0; e < engines.size(); ++e) {
    std::size_t peak = 0, own = 0;
    std::string where = "-";
    auto consider = [&](const TJobResult& r, std::string_view name) {
      peak = std::max(peak, r.peak_bytes);
      if (r.OwnPeakBytes() >= own) {
        own = r.OwnPeakBytes();
        where = name;
      }
    };
    for (const TPatternRun& run : runs) consider(run.results[e], run.pattern->label);
    for (const TWorstRun& w : worst)
      for (const TLadderStep& step : w.ladders[e]) consider(step.result, w.worst->label);
    table.Add({std::string(engines[e]->label), Mib(peak), Mib(own), where});
  }
  std::fprintf(out, "\nPeak memory, each engine in a process of its own holding the %s MiB of pages\n\n",
               Mib(corpus_bytes).c_str());
  table.Print(out);
}

void PrintWorstCases(std::FILE* out, const std::vector<TWorstRun>& worst, const std::vector<TPatternRun>& runs,
                     const std::vector<const TEngineInfo*>& engines, std::size_t corpus_bytes) {
  TTable table(Header("case (pattern)", engines));
  std::vector<std::string> notes;
  for (const TWorstRun& w : worst) {
    std::vector<std::string> row{std::string(w.worst->label) + " (" + std::string(w.pattern->key) + ")"};
    const TPatternRun* corpus_run = nullptr;
    for (const TPatternRun& run : runs)
      if (run.pattern == w.pattern) corpus_run = &run;
    for (std::size_t e = 0; e < engines.size(); ++e) {
      const std::vector<TLadderStep>& ladder = w.ladders[e];
      std::string cell;
      if (!w.problems[e].empty() || ladder.empty()) {
        cell = ladder.empty() ? "failed" : WhyNoTime(ladder.back().result);
        notes.push_back(std::string(w.worst->label) + " / " + std::string(engines[e]->label) + ": " + w.problems[e]);
      } else {
        const TLadderStep& last = ladder.back();
        if (last.bytes < LadderLastBytes) cell = "~";
        const double ms = ProjectedMsPerMiB(ladder);
        cell += Fixed(ms, ms >= 100 ? 0 : ms >= 1 ? 1 : 2);
        if (last.bytes < LadderLastBytes) cell += " [" + std::to_string(last.bytes >> 10) + "K]";
        if (const double growth = GrowthPerDoubling(ladder); growth > 0) cell += " x" + Fixed(growth, 1);
      }
      if (corpus_run && Valid(*corpus_run, e))
        cell += " / " + Fixed(corpus_run->results[e].MedianMs() / (static_cast<double>(corpus_bytes) / BytesPerMiB), 2);
      row.push_back(cell);
    }
    table.Add(row);
  }
  std::fprintf(out,
               "\nWorst cases: ms per MiB at 1 MiB / the same pattern's ms per MiB over the corpus pages.\n"
               "'~' projected from the largest size run [in KiB] by the growth seen; 'x' the time factor per\n"
               "doubling of the input, fitted over the sizes run (2 linear, 4 quadratic)\n\n");
  table.Print(out);
  for (const std::string& note : notes) std::fprintf(out, "  %s\n", note.c_str());
}

}  // namespace morvane::bench
