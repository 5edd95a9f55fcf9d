// The many-pages modes of morvane2-grab. Each record goes out whole (see
// RecordOutput.h), and a signal only asks the run to end: it comes back
// through the usual path, writes what the pages that were still running
// give, writes the summary, and exits as the signal says.
#include "app/grab/ManyPages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "app/OutputFile.h"
#include "app/page/StartRequest.h"
#include "app/grab/GrabExit.h"
#include "app/grab/Output.h"
#include "app/grab/RecordOutput.h"
#include "app/grab/SignalEnding.h"
#include "app/grab/SpreadSteps.h"
#include "app/crawl/KeptRun.h"

namespace morvane {

namespace {

constexpr long CrawlDelayMs = 100;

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

// Which file a path names, as the system tells files apart: the file itself
// (through links) when it is there, else the folder it would be made in and
// its name. Only files count: two names of one terminal or pipe are no clash.
struct TFileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // of a file yet to be made
  bool counts = false;

  bool operator==(const TFileIdentity& other) const {
    return counts && other.counts && device == other.device && inode == other.inode &&
           name == other.name;
  }
};

TFileIdentity IdentityOf(const struct stat& facts, std::string name = "") {
  return {facts.st_dev, facts.st_ino, std::move(name), true};
}

TFileIdentity PathIdentity(const std::string& path) {
  struct stat facts {};
  if (stat(path.c_str(), &facts) == 0) return S_ISREG(facts.st_mode) ? IdentityOf(facts) : TFileIdentity{};
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (stat(folder.c_str(), &facts) != 0) return {};
  return IdentityOf(facts, slash == std::string::npos ? path : path.substr(slash + 1));
}

TFileIdentity DescriptorIdentity(int fd) {
  struct stat facts {};
  if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) return {};
  return IdentityOf(facts);
}

}  // namespace

std::optional<std::string> SameFileClash(const TGrabOptions& options) {
  const TManyPagesOptions& many = options.many;
  struct TNamed {
    std::string what;
    TFileIdentity identity;
    bool cookies = false;  // the cookie file: read whole first, and the jar may replace it
  };
  std::vector<TNamed> files;
  const auto input = [&](std::string what, const std::string& path) {
    files.push_back({std::move(what), path == StdinAddress ? DescriptorIdentity(STDIN_FILENO) : PathIdentity(path)});
  };
  if (many.mode == ManyPagesMode::Batch) input("the list of --batch", many.source);
  if (many.mode == ManyPagesMode::Records) input("the records of --records", many.source);
  if (many.mode == ManyPagesMode::None && options.address == StdinAddress)
    input("the page on standard input", std::string(StdinAddress));
  if (!many.next_level.empty()) input("--next-level", many.next_level);
  if (!many.expect.empty()) input("--expect", many.expect);
  if (!options.cookie_file.empty())
    files.push_back({"--cookies", PathIdentity(options.cookie_file), true});
  files.push_back({many.output.empty() ? "standard output" : "--output",
                   many.output.empty() ? DescriptorIdentity(STDOUT_FILENO) : PathIdentity(many.output)});
  if (!many.summary.empty()) files.push_back({"--summary", PathIdentity(many.summary)});
  if (!many.state.empty()) files.push_back({"--state", PathIdentity(many.state)});
  if (!options.cookie_jar.empty()) files.push_back({"--cookie-jar", PathIdentity(options.cookie_jar), true});
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j)
      if (files[i].identity == files[j].identity && !(files[i].cookies && files[j].cookies))
        return files[i].what + " and " + files[j].what + " are one file: nothing would be left of " +
               files[i].what;
  return std::nullopt;
}

namespace {

// A summary of an earlier run goes before this one starts, so that no run
// that ends early leaves it looking like its own: a file of one name is
// removed, one of more names (or behind a link) emptied, a device or pipe
// left alone.
void RemoveOldSummary(const std::string& path) {
  struct stat facts {};
  struct stat link {};
  if (stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) || lstat(path.c_str(), &link) != 0)
    return;
  if (facts.st_nlink == 1 && !S_ISLNK(link.st_mode)) {
    unlink(path.c_str());
    return;
  }
  // A file that cannot be emptied cannot be written either: the end says so.
  const int emptied = truncate(path.c_str(), 0);
  (void)emptied;
}

// The run's settings: the single page's request, and the many-pages options.
TRunSettings SettingsOf(const TGrabOptions& options) {
  TRunSettings settings = options.many.run;
  settings.patterns = DefaultPatterns();
  settings.patterns.own = options.own_pattern;
  settings.patterns.own_group = GroupNumberOf(options.group_text);
  settings.patterns.own_step_limit = options.own_step_limit;
  settings.own_given = !options.own_pattern.empty();
  settings.charset = options.charset;
  settings.fetch = options.fetch;
  if (options.render) settings.render = options.render_settings;
  settings.notice = [](const std::string& note) { Complain(note); };
  const bool crawl = options.many.mode == ManyPagesMode::Crawl;
  settings.limits.delay =
      std::chrono::milliseconds(options.many.delay_ms.value_or(crawl ? CrawlDelayMs : 0));
  return settings;
}

void CancelRun(void* run) { static_cast<TManyPagesRun*>(run)->Cancel(); }

// The facts of the run that a state keeps (see Run.h), and the records' form.
TRunIdentity IdentityOf(const TGrabOptions& options) {
  const TManyPagesOptions& many = options.many;
  TRunIdentity identity = many.mode == ManyPagesMode::Crawl ? CrawlIdentity(many.source, many.run)
                                                            : BatchIdentity(many.source, many.run);
  identity.push_back({"--format", many.format == RecordFormat::Csv ? "csv" : "jsonl"});
  return identity;
}

int Run(const TGrabOptions& options, TOutputFile& out_file, TListFile* list, TRunState* state) {
  const TManyPagesOptions& many = options.many;
  const bool terminal = many.output.empty() && isatty(STDOUT_FILENO);
  TRecordOutput out(out_file, many.format, many.csv_cells,
                    many.run.with_source ? TSourceInLine::Every : TSourceInLine::Written, terminal);
  // A CSV file the run goes on in has its header already.
  const std::optional<TOutputFile::TPlace> place = out_file.Place();
  if (!place || place->end == 0) out.Begin();
  TSummary summary;
  if (state) {
    // The summary covers the whole run, its earlier parts too.
    const TRunState::TKept& kept = state->Kept();
    summary.Resume(kept.records - kept.failed, kept.failed);
    for (const TKeptRecord& record : kept.summary) summary.AddValues(record.address, record.email, record.url);
  }
  bool summary_held = true;
  TProgressLine progress_line(STDERR_FILENO, many.quiet);
  TRunSettings settings = SettingsOf(options);
  settings.state = state;
  if (state) settings.output_mark = [&out_file] { return MarkOf(out_file); };
  TManyPagesRun* running = nullptr;
  // A run whose records cannot be written has no reason to go on.
  settings.write = [&out, &running](const TPageRecord& record) {
    if (!out.Write(record) && running) running->Cancel();
  };
  TManyPagesRun run(
      std::move(settings),
      [&](TPageRecord record) {
        if (many.summary.empty() || !summary_held) return;
        try {
          summary.Add(record);
        } catch (const std::bad_alloc&) {
          summary_held = false;
          Complain("the summary found no memory for the values of " + record.address);
        }
      },
      [&](const TRunProgress& progress) { progress_line.Show(progress); });
  running = &run;
  bool read_whole = true;
  {
    const TSignalEnding ending(CancelRun, &run);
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
  const bool summary_written = many.summary.empty() || (summary_held && WriteSummary(many.summary, summary));
  const bool records_written = out_file.Commit();
  if (!records_written) Complain(out_file.Failure().Text());
  const std::string state_error = run.StateError();
  if (!state_error.empty()) Complain(state_error);
  if (!records_written || !summary_written || !state_error.empty()) return OutputFailedStatus;
  if (TSignalEnding::Signal() != 0) return TSignalEnding::ExitStatus();
  if (run.Cancelled()) return InterruptedStatus;
  if (!read_whole || !run.CouldRequest()) return SomePageFailedStatus;
  return run.Progress().failed > 0 && !many.pages_may_fail ? SomePageFailedStatus : 0;
}

// What a step of morvane2-spread writes goes out whole, as the records do.
int WriteStep(const std::function<int(TOutputFile&)>& step, TOutputFile& out) {
  const int status = step(out);
  if (out.Failed()) return status;  // the step said why
  if (!out.Commit()) {
    Complain(out.Failure().Text());
    return OutputFailedStatus;
  }
  return status;
}

}  // namespace

int RunManyPages(const TGrabOptions& options) {
  const TManyPagesOptions& many = options.many;
  TListFile list;
  const bool batch = many.mode == ManyPagesMode::Batch;
  const bool records = many.mode == ManyPagesMode::Records;
  if (batch || records) {
    list = OpenList(many.source);
    if (!list.error.empty()) {
      Complain(list.error);
      if (list.owned) close(list.fd);
      return UsageStatus;
    }
  }
  // A run kept in a state: refused before anything is written when the
  // state is of another run, or is none.
  std::optional<TRunState> state;
  if (!many.state.empty()) {
    try {
      state.emplace(many.state, IdentityOf(options), !many.summary.empty());
    } catch (const ERunState& error) {
      Complain(error.what());
      if (list.owned) close(list.fd);
      return UsageStatus;
    }
  }
  std::optional<TOutputFile> out_file;
  std::string kept_output;
  if (many.output.empty())
    out_file.emplace(STDOUT_FILENO, "standard output");
  else if (!state)
    out_file.emplace(many.output);
  else
    out_file.emplace(many.output, TOutputFile::TAppend::Append);
  if (state && !many.output.empty()) {
    try {
      const TOutputKept kept = KeepOutput(*out_file, *state);
      if (kept.result == TOutputKept::TResult::Shorter)
        kept_output = "--output " + many.output + " holds " + std::to_string(kept.holds) +
                      " bytes, fewer than the " + std::to_string(kept.expected) +
                      " of the records the state says it holds: it was changed since; give another " +
                      "--output, or another --state to begin anew";
      else if (kept.result == TOutputKept::TResult::Failed)
        kept_output = out_file->Failure().Text();
    } catch (const ERunState& error) {
      kept_output = error.what();
    }
  }
  int status = UsageStatus;
  if (!kept_output.empty() || out_file->Failed()) {
    Complain(kept_output.empty() ? out_file->Failure().Text() : kept_output);
  } else {
    if (!many.summary.empty()) RemoveOldSummary(many.summary);
    TOutputFile& out = *out_file;
    if (records)
      status = WriteStep([&](TOutputFile& to) { return WriteRecords(options, list.fd, to); }, out);
    else if (batch && many.split > 0)
      status = WriteStep([&](TOutputFile& to) { return WriteJobs(options, list.fd, to); }, out);
    else if (!batch && !many.next_level.empty())
      status = WriteStep([&](TOutputFile& to) { return WriteNextLevel(options, to); }, out);
    else
      status = Run(options, out, batch ? &list : nullptr, state ? &*state : nullptr);
  }
  if (list.owned) close(list.fd);
  return status;
}

}  // namespace morvane
