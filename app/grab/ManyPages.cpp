// The many-pages modes of morvane2-grab. Each record goes out in one write
// of whole lines, so that a reader never sees half of one, and Ctrl+C only
// asks the run to end: it comes back through the usual path, writes what
// the pages that were still running give, and exits 130.
#include "app/grab/ManyPages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/StartRequest.h"
#include "app/grab/GrabExit.h"
#include "app/grab/Output.h"
#include "app/grab/SpreadSteps.h"
#include "app/grab/Interrupt.h"

namespace morvane {

namespace {

// The run Ctrl+C ends; a lock-free pointer, for the signal handler.
std::atomic<TManyPagesRun*> InterruptedRun{nullptr};
static_assert(std::atomic<TManyPagesRun*>::is_always_lock_free);

// The signal that ended the run, for its exit status (128 + it).
std::atomic<int> InterruptSignal{0};

extern "C" void OnInterrupt(int signal) {
  InterruptSignal.store(signal);
  if (TManyPagesRun* run = InterruptedRun.load()) run->Cancel();
}

// Ctrl+C and SIGTERM cancel the run while this lives.
class TInterruptCancels {
 public:
  explicit TInterruptCancels(TManyPagesRun& run) { InterruptedRun.store(&run); }
  ~TInterruptCancels() { InterruptedRun.store(nullptr); }
  TInterruptCancels(const TInterruptCancels&) = delete;
  TInterruptCancels& operator=(const TInterruptCancels&) = delete;

 private:
  const TInterruptHandler handler_{OnInterrupt};
};

// The list of --batch (or the records of --records), opened for reading;
// the reason when it cannot be.
struct TListFile {
  int fd = -1;
  bool owned = false;
  std::string error;
};

TListFile OpenList(const std::string& path) {
  TListFile list;
  if (path == StdinAddress) {
    list.fd = STDIN_FILENO;
    return list;
  }
  list.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  list.owned = list.fd >= 0;
  struct stat facts {};
  if (list.fd < 0)
    list.error = "cannot read the list " + path + ": " + std::strerror(errno);
  else if (fstat(list.fd, &facts) == 0 && S_ISDIR(facts.st_mode))
    list.error = "cannot read the list " + path + ": it is a folder";
  return list;
}

// The run's settings: the single page's request, and the many-pages options.
TRunSettings SettingsOf(const TGrabOptions& options) {
  TRunSettings settings = options.many.run;
  settings.patterns = DefaultPatterns();
  settings.patterns.own = options.own_pattern;
  settings.patterns.own_group = GroupNumberOf(options.group_text);
  settings.own_given = !options.own_pattern.empty();
  settings.charset = options.charset;
  settings.fetch = options.fetch;
  if (options.render) settings.render = options.render_settings;
  settings.text_of = options.many.format == RecordFormat::Csv ? CsvRows : JsonLine;
  const bool crawl = options.many.mode == ManyPagesMode::Crawl;
  settings.limits.delay =
      std::chrono::milliseconds(options.many.delay_ms.value_or(crawl ? CrawlDelayMs : 0));
  return settings;
}

int Run(const TGrabOptions& options, TOutput& out, TListFile* list) {
  const TManyPagesOptions& many = options.many;
  const bool csv = many.format == RecordFormat::Csv;
  if (csv) out.Write(CsvHeader());
  TSummary summary;
  TProgressLine progress_line(STDERR_FILENO, many.quiet);
  TManyPagesRun* running = nullptr;
  TManyPagesRun run(
      SettingsOf(options),
      [&](TPageRecord record) {
        if (!many.summary.empty()) summary.Add(record);
        // A run whose records cannot be written has no reason to go on.
        if (!out.Write(record.text) && running) running->Cancel();
      },
      [&](const TRunProgress& progress) { progress_line.Show(progress); });
  running = &run;
  bool read_whole = true;
  {
    const TInterruptCancels interrupt(run);
    if (list) {
      TLineReader lines(list->fd);
      run.Batch(lines);
      if (const std::string error = lines.Error(); !error.empty()) {
        Complain("the list could not be read to its end: " + error);
        read_whole = false;
      }
    } else {
      run.Crawl(many.source);
    }
  }
  progress_line.Finish(run.Progress());
  if (!many.summary.empty() && !WriteSummary(many.summary, summary)) return OutputFailedStatus;
  if (!out.Error().empty()) {
    Complain(out.Error());
    return OutputFailedStatus;
  }
  if (run.Cancelled()) return InterruptSignal.load() > 0 ? 128 + InterruptSignal.load() : InterruptedStatus;
  if (!read_whole || !run.CouldRequest()) return SomePageFailedStatus;
  return run.Progress().failed > 0 && !many.pages_may_fail ? SomePageFailedStatus : 0;
}

}  // namespace

int RunManyPages(const TGrabOptions& options) {
  TListFile list;
  const bool batch = options.many.mode == ManyPagesMode::Batch;
  const bool records = options.many.mode == ManyPagesMode::Records;
  if (batch || records) {
    list = OpenList(options.many.source);
    if (!list.error.empty()) {
      Complain(list.error);
      if (list.owned) close(list.fd);
      return UsageStatus;
    }
  }
  const auto write_to = [&](TOutput& out) {
    if (records) return WriteRecords(options, list.fd, out);
    if (batch && options.many.split > 0) return WriteJobs(options, list.fd, out);
    if (!batch && !options.many.next_level.empty()) return WriteNextLevel(options, out);
    return Run(options, out, batch ? &list : nullptr);
  };
  int status = 0;
  if (options.many.output.empty()) {
    TOutput out(STDOUT_FILENO, "standard output");
    status = write_to(out);
  } else {
    const TFile file(options.many.output);
    if (file.Fd() < 0) {
      Complain("cannot write " + options.many.output + ": " + std::strerror(errno));
      status = UsageStatus;
    } else {
      TOutput out(file.Fd(), options.many.output);
      status = write_to(out);
    }
  }
  if (list.owned) close(list.fd);
  return status;
}

}  // namespace morvane
