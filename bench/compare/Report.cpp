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
// Memory and worst cases are counted in these, rates in the decimal unit above; 1 MiB is about
// 1.05 MB, so the two must not be mixed in one figure.
constexpr double BytesPerMiB = 1 << 20;
constexpr std::string_view JitKey = "pcre2-jit", Re2Key = "re2";

// An index e names the same engine in results, in verdict and in the engines list passed beside
// the runs, so these must keep one order. A time counts only if the job succeeded and its answers
// agree.
bool Valid(const TPatternRun& run, std::size_t e) { return run.results[e].Ok() && run.verdict.Agrees(e); }

// The word a cell shows instead of a time.
std::string WhyNoTime(const TJobResult& result) {
  // Ok gives "differs" because a successful job is refused a time only when its answers disagree
  // with the others.
  switch (result.status) {
    case TJobStatus::Ok: return "differs";
    case TJobStatus::Untranslatable: return "n/a";
    case TJobStatus::EngineError: return "error";
    case TJobStatus::Failed: return "failed";
  }
  return "?";
}

std::string WhyNoTime(const TPatternRun& run, std::size_t e) { return WhyNoTime(run.results[e]); }

// An engine left out of this run gives nullopt, and the callers then drop the column, the ratio or
// the whole table that needs it.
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
  // The sums start at zero, not empty, since an empty one stays empty: times of 3 ms, none and 4
  // ms give no total, not 7. A sum over fewer patterns would look faster than it is.
  std::vector<std::optional<double>> totals(engines, 0.0);
  for (const TPatternRun& run : runs) {
    const auto times = Times(run);
    for (std::size_t e = 0; e < engines; ++e)
      totals[e] = totals[e] && times[e] ? std::optional(*totals[e] + *times[e]) : std::nullopt;
  }
  return totals;
}

// Engines without a time are passed over; the result is empty only when none of the chosen ones
// has a time, or none was chosen.
std::optional<double> Fastest(const std::vector<std::optional<double>>& times, const std::vector<std::size_t>& among) {
  std::optional<double> best;
  for (const std::size_t e : among)
    if (times[e] && (!best || *times[e] < *best)) best = times[e];
  return best;
}

// Below 1 our engine is the faster: 6 ms against 8 ms gives 0.75. A missing time or a zero divisor
// gives a dash.
std::string Ratio(std::optional<double> ours, std::optional<double> theirs) {
  return ours && theirs && *theirs > 0 ? Fixed(*ours / *theirs, 2) : "-";
}

// A ratio column: one engine's time over the best of others.
struct TRatioColumn {
  // The indexes refer to the full engine list, not to the table's columns, so a ratio can use an
  // engine whose column is not shown.
  std::string title;
  std::optional<std::size_t> ours;
  std::vector<std::size_t> theirs;
};

std::vector<std::size_t> WithRole(const std::vector<const TEngineInfo*>& engines, TEngineRole role) {
  std::vector<std::size_t> chosen;
  for (std::size_t e = 0; e < engines.size(); ++e)
    if (engines[e]->role == role) chosen.push_back(e);
  return chosen;
}

// The comparison's two ratios: TPattern over the best of PCRE2 JIT and RE2,
// and over the best of every peer measured beside it.
std::vector<TRatioColumn> ComparisonRatios(const std::vector<const TEngineInfo*>& engines,
                                           const std::vector<std::size_t>& columns) {
  TRatioColumn jit_re2{"TPattern / best of JIT, RE2", IndexOf(engines, OurEngineKey), {}};
  TRatioColumn peers{"TPattern / best peer", jit_re2.ours, {}};
  // Without our own engine neither ratio has a numerator, so the table gets no ratio columns at
  // all.
  if (!jit_re2.ours) return {};
  for (const std::size_t e : columns) {
    // An engine of a side lane runs at the same time as others, so its time is not comparable with
    // those of lane 0 and it joins neither list. PCRE2 JIT or RE2 on lane 0 joins both.
    if (e == *jit_re2.ours || engines[e]->lane != 0) continue;
    peers.theirs.push_back(e);
    if (engines[e]->key == JitKey || engines[e]->key == Re2Key) jit_re2.theirs.push_back(e);
  }
  return {jit_re2, peers};
}

// One row of a time or rate table: the chosen engines' cells, then the ratios.
std::vector<std::string> TimeRow(std::string label, const std::vector<std::optional<double>>& times,
                                 const std::vector<std::string>& missing, const std::vector<std::size_t>& columns,
                                 const std::vector<TRatioColumn>& ratios, const std::function<std::string(double)>& show) {
  // The label takes cell 0, so the cell of columns[c] is row[1 + c]; PrintTimeTable relies on this
  // when it adds its marks.
  std::vector<std::string> row{std::move(label)};
  for (const std::size_t e : columns) row.push_back(times[e] ? show(*times[e]) : missing[e]);
  // Ratios are worked out from the times, never from what show makes of them, so they come out the
  // same in the time table and the rate table.
  for (const TRatioColumn& ratio : ratios)
    row.push_back(ratio.ours ? Ratio(times[*ratio.ours], Fastest(times, ratio.theirs)) : "-");
  return row;
}

// The most runs any cell made; cells with fewer are marked.
std::size_t MostRuns(const std::vector<TPatternRun>& runs) {
  // This looks at every engine's result, including those that the table at hand has no column for.
  std::size_t most = 0;
  for (const TPatternRun& run : runs)
    for (const TJobResult& r : run.results) most = std::max(most, r.run_ms.size());
  return most;
}

std::string AllLabel(const std::vector<TPatternRun>& runs) {
  // The word is fixed text, so it fits only while BenchPatterns has nine entries; a smaller
  // selection of four patterns reads "all 4".
  return runs.size() == BenchPatterns.size() ? "all nine" : "all " + std::to_string(runs.size());
}

// The times stay in ms up to the last step, and show alone turns them into the text of a cell.
// Engines are picked by columns, while Times, Totals and the missing words cover all of them.
void PrintTimeTable(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                    const std::vector<std::size_t>& columns, const std::vector<TRatioColumn>& ratios,
                    const std::function<std::string(double)>& show, const std::string& title) {
  const std::size_t most = MostRuns(runs);
  std::vector<std::string> header{"pattern"};
  for (const std::size_t e : columns) header.emplace_back(engines[e]->label);
  for (const TRatioColumn& ratio : ratios) header.push_back(ratio.title);
  TTable table(header);
  for (const TPatternRun& run : runs) {
    std::vector<std::string> missing;
    // One word per engine, by engine index, though TimeRow reads it only where the time is
    // missing.
    for (std::size_t e = 0; e < engines.size(); ++e) missing.push_back(WhyNoTime(run, e));
    std::vector<std::string> row = TimeRow(std::string(run.pattern->label), Times(run), missing, columns, ratios, show);
    // A star goes only on a cell that shows a time: with 5 runs the most, a valid median of 3 runs
    // is marked, while a word such as "error" is left as it is.
    for (std::size_t c = 0; c < columns.size(); ++c)
      if (Valid(run, columns[c]) && run.results[columns[c]].run_ms.size() < most) row[1 + c] += "*";
    table.Add(std::move(row));
  }
  // The totals row shows a dash in place of a reason, because the patterns behind a missing sum
  // may each have failed in a different way.
  const std::vector<std::string> none(engines.size(), "-");
  table.Add(TimeRow(AllLabel(runs), Totals(runs, engines.size()), none, columns, ratios, show));
  std::fprintf(out, "\n%s, median of %zu runs ('*' fewer: the runs had passed the time budget)\n\n", title.c_str(),
               most);
  table.Print(out);
}

// Two decimals below 10 ms and one from there on, so 4.567 reads 4.57 and 45.67 reads 45.7.
std::string Ms(double ms) { return Fixed(ms, ms < 10 ? 2 : 1); }

std::vector<std::string> Header(std::string first, const std::vector<const TEngineInfo*>& engines) {
  std::vector<std::string> header{std::move(first)};
  for (const TEngineInfo* e : engines) header.emplace_back(e->label);
  return header;
}

std::string Mib(std::size_t bytes) { return Fixed(static_cast<double>(bytes) / BytesPerMiB, 1); }

// Time a byte at 512 KiB over time a byte at 64 KiB, from one engine's sizes.
std::optional<double> PerByteGrowth(const std::vector<TJobResult>& sizes) {
  // Only the first two sizes are used, and the text of the column and of the target names them, so
  // a change to the start of HostileSizes changes what this figure means.
  static_assert(std::size(HostileSizes) >= 2);
  if (sizes.size() < 2 || !sizes[0].Ok() || !sizes[1].Ok() || sizes[0].MedianMs() <= 0) return std::nullopt;
  // The sizes are a factor of 8 apart. Times of 2 ms and 16 ms give 16 / 2 / 8 = 1, which is
  // linear growth; 2 ms and 128 ms give 8, which is quadratic.
  const double bytes_ratio = static_cast<double>(HostileSizes[1]) / static_cast<double>(HostileSizes[0]);
  return sizes[1].MedianMs() / sizes[0].MedianMs() / bytes_ratio;
}

}  // namespace

void PrintAnswers(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines) {
  TTable table({"pattern", "matches", "FNV-1a of offsets, lengths, texts", "engines agreeing", "engines not agreeing"});
  std::vector<std::string> notes;
  for (const TPatternRun& run : runs) {
    std::string agreeing, other;
    for (std::size_t e = 0; e < engines.size(); ++e) {
      // A reference to one of the two lists, so that the append below lands in the right column.
      std::string& list = run.verdict.Agrees(e) ? agreeing : other;
      list += (list.empty() ? "" : ", ") + std::string(engines[e]->label);
      const std::string about = std::string(run.pattern->label) + " / " + std::string(engines[e]->label) + ": ";
      // A recorded difference is reported ahead of a failure, and an engine gets at most one note
      // per pattern.
      if (!run.differences[e].empty()) notes.push_back(about + "DIFFERS: " + run.differences[e]);
      else if (!run.results[e].Ok()) notes.push_back(about + WhyNoTime(run, e) + ": " + run.results[e].message);
    }
    std::string count = "-", checksum = "-";
    // A negative reference means that no engine's answers serve as the measure, so there is no
    // digest to show and both cells keep their dashes. The test must come before the cast to an
    // unsigned index.
    if (run.verdict.reference >= 0) {
      const TDigest total = TotalDigest(run.results[static_cast<std::size_t>(run.verdict.reference)].digests);
      count = std::to_string(total.count);
      char hex[32];
      // Padded to 16 digits, so that a checksum with leading zeros keeps its width and can be
      // compared by eye; with its terminator it fits well within the buffer.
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
                std::size_t corpus_bytes) {
  // Engines with other roles are left out here; the search paths and the fresh objects have tables
  // of their own.
  const std::vector<std::size_t> columns = WithRole(engines, TEngineRole::Compared);
  const std::vector<TRatioColumn> ratios = ComparisonRatios(engines, columns);
  PrintTimeTable(out, runs, engines, columns, ratios, Ms, "CPU time over the corpus, ms");
  const double mb = static_cast<double>(corpus_bytes) / BytesPerMB;
  // Rates turn ms into seconds first: 50 MB in 200 ms is 50 / 0.2 = 250 MB/s. A higher rate is
  // better, but in the ratio columns lower still is, as they divide times.
  PrintTimeTable(out, runs, engines, columns, ratios, [mb](double ms) { return Fixed(mb / (ms / 1000), 0); },
                 "Rate over the corpus, MB/s (ratios of times)");
  // The label is a string_view, which need not end in a zero byte, so it is printed with its
  // length.
  for (const std::size_t e : columns)
    if (engines[e]->lane != 0)
      std::fprintf(out, "\n%.*s ran beside the others, in a process of its own, to keep the comparison short; its "
                   "times show scale and take no part in the ratios.\n", static_cast<int>(engines[e]->label.size()),
                   engines[e]->label.data());
}

void PrintFloor(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                const std::vector<TJobResult>& floors, std::size_t corpus_bytes, const TFloor& memchr) {
  const std::vector<std::size_t> compared = WithRole(engines, TEngineRole::Compared);
  std::vector<std::size_t> timed;  // the engines of lane 0, whose times the ratios compare
  for (const std::size_t e : compared)
    if (engines[e]->lane == 0) timed.push_back(e);
  TTable table({"pattern", "do-nothing engine, ms", "fastest engine, ms", "floor / fastest"});
  double worst = 0;
  // floors is matched to runs by position, so it must hold one result per pattern in the same
  // order.
  for (std::size_t p = 0; p < runs.size(); ++p) {
    const std::optional<double> fastest = Fastest(Times(runs[p]), timed);
    const bool ok = floors[p].Ok();
    const double floor = floors[p].MedianMs();
    // Keeps the largest share over the patterns where both figures exist: a floor of 0.02 ms under
    // a fastest engine of 8 ms is 0.0025, printed as 0.25%.
    if (ok && fastest) worst = std::max(worst, floor / *fastest);
    table.Add({std::string(runs[p].pattern->label), ok ? Fixed(floor, 4) : WhyNoTime(floors[p]),
               fastest ? Ms(*fastest) : "-", ok && fastest ? Fixed(100 * floor / *fastest, 2) + "%" : "-"});
  }
  std::fprintf(out,
               "\nHarness floor: an engine that does nothing, run through the same jobs in the same rounds (a child\n"
               "process, a warm-up run, every page handed over and its list begun); at most %s%% of the fastest\n"
               "engine's time on any pattern, so no time above is corrected for it\n\n",
               Fixed(100 * worst, 2).c_str());
  table.Print(out);
  const double mb = static_cast<double>(corpus_bytes) / BytesPerMB;
  std::fprintf(out, "\nReading the pages: memchr over the same bytes, '@' %s ms (%s MB/s), '<' %s ms (%s MB/s)\n",
               Fixed(memchr.at_ms, 2).c_str(), Fixed(mb / (memchr.at_ms / 1000), 0).c_str(),
               Fixed(memchr.less_ms, 2).c_str(), Fixed(mb / (memchr.less_ms / 1000), 0).c_str());
}

void PrintSearchPaths(std::FILE* out, const std::vector<TPatternRun>& runs,
                      const std::vector<const TEngineInfo*>& engines) {
  const std::optional<std::size_t> automatic = IndexOf(engines, OurEngineKey);
  const std::optional<std::size_t> backtracking = IndexOf(engines, BacktrackingEngineKey);
  const std::optional<std::size_t> linear = IndexOf(engines, LinearEngineKey);
  const std::optional<std::size_t> pike = IndexOf(engines, PikeEngineKey);
  // The table needs these three engines and is left out without them; the Pike VM is optional and
  // only adds a column and a ratio.
  if (!automatic || !backtracking || !linear) return;
  std::vector<std::size_t> columns{*automatic, *backtracking, *linear};
  // Each ratio has a single engine to divide by, so the search for the fastest simply returns that
  // engine's time.
  std::vector<TRatioColumn> ratios{{"Automatic / Backtracking", automatic, {*backtracking}},
                                   {"Linear / Backtracking", linear, {*backtracking}}};
  if (pike) {
    columns.push_back(*pike);
    ratios.push_back({"Pike VM / Backtracking", pike, {*backtracking}});
  }
  PrintTimeTable(out, runs, engines, columns, ratios, Ms,
                 "TPattern's search paths over the corpus (one object for every page; Linear: the lazy DFA, the "
                 "groups by the backtracker over its span; Pike VM: the linear matcher alone), CPU ms");
}

void PrintFreshObjects(std::FILE* out, const std::vector<TPatternRun>& runs,
                       const std::vector<const TEngineInfo*>& engines) {
  const std::optional<std::size_t> ours = IndexOf(engines, FreshEngineKey);
  const std::optional<std::size_t> jit = IndexOf(engines, JitFreshEngineKey);
  // The table holds nothing but this pair, so it is left out unless both were run.
  if (!ours || !jit) return;
  PrintTimeTable(out, runs, engines, {*ours, *jit}, {{"TPattern / PCRE2 JIT", ours, {*jit}}}, Ms,
                 "A fresh object for each page and pattern, compiled there (the window's request), CPU ms");
}

void PrintMemory(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<TWorstRun>& worst,
                 const std::vector<const TEngineInfo*>& engines, std::size_t corpus_bytes) {
  TTable table({"engine", "peak resident, MiB", "above the loaded pages, MiB", "worst pattern or case"});
  for (std::size_t e = 0; e < engines.size(); ++e) {
    std::size_t peak = 0, own = 0;
    std::string where = "-";
    // The two maxima are kept apart and may come from different jobs. A peak of 100 over a base of
    // 90, then 80 over 40, shows 100 and 40, and where names the second. Failed jobs count too.
    auto consider = [&](const TJobResult& r, std::string_view name) {
      peak = std::max(peak, r.peak_bytes);
      // With >= even a job that added nothing over its base gives a name, and among equals the
      // last one seen is named.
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
    // Stays null when the worst case's pattern was not among those run over the corpus; the cells
    // then lack the part after the slash.
    const TPatternRun* corpus_run = nullptr;
    // Compared by identity, not by name, so both kinds of run must point at the same pattern
    // object.
    for (const TPatternRun& run : runs)
      if (run.pattern == w.pattern) corpus_run = &run;
    for (std::size_t e = 0; e < engines.size(); ++e) {
      const std::vector<TLadderStep>& ladder = w.ladders[e];
      std::string cell;
      // An empty ladder is tested as well, because the projection below reads the last step and
      // would have none.
      if (!w.problems[e].empty() || ladder.empty()) {
        // Climb stops at the first failure, so only the last step can hold one. If that step is
        // Ok, the problem is a disagreement at some size and the word is "differs".
        cell = ladder.empty() ? "failed" : WhyNoTime(ladder.back().result);
        notes.push_back(std::string(w.worst->label) + " / " + std::string(engines[e]->label) + ": " + w.problems[e]);
      } else {
        const TLadderStep& last = ladder.back();
        if (last.bytes < LadderLastBytes) cell = "~";
        // At 1 MiB the scale is 1 and this is the plain median. With 20 ms at 128 KiB and linear
        // growth it is 20 * 8 = 160, and the whole cell reads "~160 [128K] x2.0".
        const double ms = ProjectedMsPerMiB(ladder);
        // Fewer decimals as the figure grows: 160, 12.3, 0.45.
        cell += Fixed(ms, ms >= 100 ? 0 : ms >= 1 ? 1 : 2);
        if (last.bytes < LadderLastBytes) cell += " [" + std::to_string(last.bytes >> 10) + "K]";
        // Zero means that fewer than two steps took long enough to fit a growth. The factor is
        // then left out, although the projection has used an assumed exponent.
        if (const double growth = GrowthPerDoubling(ladder); growth > 0) cell += " x" + Fixed(growth, 1);
      }
      // The second figure divides the corpus time by the corpus size: 200 ms over 50 MiB adds " /
      // 4.00". It is added after a failure word too, since the corpus result stands on its own.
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

void PrintHostile(std::FILE* out, const std::vector<THostileRun>& runs, const std::vector<const TEngineInfo*>& engines) {
  const std::optional<std::size_t> ours = IndexOf(engines, OurEngineKey);
  const std::optional<std::size_t> linear = IndexOf(engines, LinearEngineKey);
  const std::optional<std::size_t> re2 = IndexOf(engines, "re2");
  std::vector<std::string> header{"pattern"};
  for (const TEngineInfo* e : engines)
    for (std::size_t bytes : HostileSizes) header.push_back(std::string(e->label) + " " + std::to_string(bytes >> 10) + "K");
  // The rows add their last cells under these same two conditions and in this order; a change here
  // needs the same change below, or cells shift under the wrong heading.
  if (ours) header.emplace_back("TPattern a byte, 512K / 64K");
  const std::size_t largest = std::size(HostileSizes) - 1;
  if (linear && re2) header.push_back("Linear / RE2 at " + std::to_string(HostileSizes[largest] >> 10) + "K");
  TTable table(header);
  std::vector<std::string> notes;
  for (const THostileRun& run : runs) {
    std::vector<std::string> row{run.hostile->Name()};
    for (std::size_t size = 0; size < std::size(HostileSizes); ++size) {
      // the engines that answered at this size must agree
      std::vector<const TEngineInfo*> present;
      std::vector<TJobResult> results;
      for (std::size_t e = 0; e < engines.size(); ++e)
        if (size < run.sizes[e].size() && run.sizes[e][size].Ok()) {
          present.push_back(engines[e]);
          results.push_back(run.sizes[e][size]);
        }
      // The verdict counts within present, which skips engines without an answer at this size, so
      // i must be looked up there and not in engines.
      const TVerdict verdict = Judge(present, results);
      for (std::size_t i = 0; i < present.size(); ++i)
        if (!verdict.Agrees(i))
          notes.push_back(run.hostile->Name() + " / " + std::string(present[i]->label) + ": other answers at " +
                          std::to_string(HostileSizes[size] >> 10) + " KiB");
    }
    for (std::size_t e = 0; e < engines.size(); ++e) {
      for (std::size_t size = 0; size < std::size(HostileSizes); ++size) {
        // An engine may have fewer results than there are sizes; dashes fill the rest so that the
        // later columns stay in place.
        if (size >= run.sizes[e].size()) {
          row.emplace_back("-");
          continue;
        }
        const TJobResult& r = run.sizes[e][size];
        // The time is shown for every result that is Ok; a disagreement found above appears only
        // in the notes.
        if (r.Ok()) {
          row.push_back(Ms(r.MedianMs()));
        } else {
          row.push_back(WhyNoTime(r));
          // Only the first of several failures in a row gets a note: when 512 KiB and 1 MiB both
          // fail, the message for 512 KiB stands for both.
          if (size == 0 || run.sizes[e][size - 1].Ok())
            notes.push_back(run.hostile->Name() + " / " + std::string(engines[e]->label) + " at " +
                            std::to_string(HostileSizes[size] >> 10) + " KiB: " + r.message);
        }
      }
    }
    if (ours) {
      const std::optional<double> growth = PerByteGrowth(run.sizes[*ours]);
      row.push_back(growth ? Fixed(*growth, 2) : std::string("-"));
    }
    if (linear && re2) {
      const std::vector<TJobResult>& ln = run.sizes[*linear];
      const std::vector<TJobResult>& rr = run.sizes[*re2];
      // The bounds are tested before the results are read, and the divisor must be above zero;
      // otherwise the cell is a dash.
      bool both = largest < ln.size() && largest < rr.size() && ln[largest].Ok() && rr[largest].Ok() &&
                  rr[largest].MedianMs() > 0;
      row.push_back(both ? Fixed(ln[largest].MedianMs() / rr[largest].MedianMs(), 2) : std::string("-"));
    }
    table.Add(row);
  }
  std::fprintf(out,
               "\nHostile patterns: CPU ms per search of a subject of 64 KiB, 512 KiB and 1 MiB that holds the text\n"
               "every match needs and does not match (the last one: that it matches whole). PCRE2 JIT with its\n"
               "default limits.\n\n");
  table.Print(out);
  for (const std::string& note : notes) std::fprintf(out, "  %s\n", note.c_str());
}

// The goals of the engine's speed, each with this run's figure.
void PrintTargets(std::FILE* out, const std::vector<TPatternRun>& runs, const std::vector<const TEngineInfo*>& engines,
                  const std::vector<THostileRun>& hostile, const std::vector<const TEngineInfo*>& hostile_engines) {
  TTable table({"target", "this run", "goal", "met"});
  // A figure equal to its goal counts as met. Without a figure the row is still printed, with
  // dashes, so a target that could not be judged stays visible.
  auto add = [&](std::string target, std::optional<double> figure, double goal) {
    table.Add({std::move(target), figure ? Fixed(*figure, 2) : std::string("-"), "at most " + Fixed(goal, 2),
               figure ? (*figure <= goal ? "yes" : "no") : "-"});
  };
  const std::optional<std::size_t> ours = IndexOf(engines, OurEngineKey);
  const std::optional<std::size_t> jit = IndexOf(engines, JitKey);
  const std::optional<std::size_t> re2 = IndexOf(engines, Re2Key);
  std::vector<std::size_t> peers;
  // Holds whichever of the two was run, so with only one of them present the per-pattern target is
  // measured against that one alone.
  for (const auto e : {jit, re2})
    if (e) peers.push_back(*e);
  if (ours && !peers.empty() && !runs.empty()) {
    for (const TPatternRun& run : runs) {
      const auto times = Times(run);
      const std::optional<double> best = Fastest(times, peers);
      add(std::string(run.pattern->label) + ": TPattern / faster of PCRE2 JIT and RE2",
          times[*ours] && best && *best > 0 ? std::optional(*times[*ours] / *best) : std::nullopt, 1.0);
    }
    // A total exists only if every pattern has a valid time, so one failed pattern leaves this
    // target without a figure. Totals of 300 ms and 1000 ms give 0.30, which meets 0.35.
    const auto totals = Totals(runs, engines.size());
    if (jit)
      add(AllLabel(runs) + ": TPattern / PCRE2 JIT",
          totals[*ours] && totals[*jit] && *totals[*jit] > 0 ? std::optional(*totals[*ours] / *totals[*jit])
                                                              : std::nullopt,
          0.35);
  }
  // The hostile runs come with an engine list of their own, so the indexes found above for the
  // corpus must not be used on run.sizes.
  const std::optional<std::size_t> hostile_ours = IndexOf(hostile_engines, OurEngineKey);
  const std::optional<std::size_t> hostile_re2 = IndexOf(hostile_engines, Re2Key);
  const std::size_t largest = std::size(HostileSizes) - 1;
  for (const THostileRun& run : hostile) {
    if (!hostile_ours) break;
    const std::vector<TJobResult>& sizes = run.sizes[*hostile_ours];
    // Not for the one that matches: RE2 is asked for its bounds alone, which
    // its DFA finds, where TPattern always finds its group too.
    if (hostile_re2 && !run.hostile->matches) {
      const std::vector<TJobResult>& theirs = run.sizes[*hostile_re2];
      // Both engines need an Ok result at the largest size. 30 ms against 12 ms gives 2.50, within
      // the goal of 3.
      const bool both = largest < sizes.size() && largest < theirs.size() && sizes[largest].Ok() &&
                        theirs[largest].Ok() && theirs[largest].MedianMs() > 0;
      add(run.hostile->Name() + ", " + std::to_string(HostileSizes[largest] >> 10) + " KiB: TPattern / RE2",
          both ? std::optional(sizes[largest].MedianMs() / theirs[largest].MedianMs()) : std::nullopt, 3.0);
    }
    // Asked of every hostile pattern, the matching one included, as it compares TPattern only with
    // itself. With 2 ms and 24 ms the figure is 24 / 2 / 8 = 1.50, within the goal of 2.
    add(run.hostile->Name() + ": TPattern a byte, " + std::to_string(HostileSizes[1] >> 10) + " KiB / " +
            std::to_string(HostileSizes[0] >> 10) + " KiB",
        PerByteGrowth(sizes), 2.0);
  }
  std::fprintf(out,
               "\nTargets, from the figures above (one object a pattern, reused, for the corpus; Automatic for the\n"
               "hostile patterns)\n\n");
  table.Print(out);
}

}  // namespace morvane::bench
