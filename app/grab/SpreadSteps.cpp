#include "app/grab/SpreadSteps.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/fetch/Address.h"
#include "app/crawl/Address.h"
#include "app/crawl/Downloader.h"
#include "app/crawl/LineReader.h"
#include "app/crawl/Record.h"
#include "app/crawl/Robots.h"
#include "app/grab/GrabExit.h"
#include "app/grab/ManyPages.h"
#include "app/grab/Output.h"

namespace morvane {

namespace {

using namespace std::chrono_literals;

// The line that starts each job of a plan.
constexpr std::string_view JobLine = "# job\n";

// Every line of fd, as a batch reads them (line ends dropped, long lines
// cut); the reason when reading stopped early.
std::vector<std::string> AllLines(int fd, std::string& error) {
  TLineReader reader(fd);
  std::mutex mutex;
  std::condition_variable ready;
  reader.OnReady([&] {
    std::lock_guard lock(mutex);
    ready.notify_one();
  });
  std::vector<std::string> lines;
  for (;;) {
    while (std::optional<std::string> line = reader.Next()) lines.push_back(std::move(*line));
    if (reader.Ended()) break;
    std::unique_lock lock(mutex);
    ready.wait_for(lock, 100ms);
  }
  reader.OnReady(nullptr);
  error = reader.Error();
  return lines;
}

// A line as a batch will read it back: one carriage return before the line
// end would be dropped, so a line that ends with one gets another.
std::string AsWritten(const std::string& line) {
  return line + (!line.empty() && line.back() == '\r' ? "\r\n" : "\n");
}

// The lines of a plan by name, as a batch reads them, or nullopt with the
// reason on stderr.
std::optional<std::vector<std::string>> PlanLines(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Complain("cannot read " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::string error;
  std::vector<std::string> lines = AllLines(fd, error);
  close(fd);
  if (!error.empty()) {
    Complain("cannot read " + path + ": " + error);
    return std::nullopt;
  }
  return lines;
}

// Calls each(number, line) for every line of fd, whatever its length (a
// record with its page's source is long); false, with the reason on
// stderr, when fd could not be read to its end.
template <typename TEach>
bool EachRecordLine(int fd, const std::string& name, TEach each) {
  FILE* file = fdopen(dup(fd), "r");
  if (!file) {
    Complain("cannot read " + name + ": " + std::strerror(errno));
    return false;
  }
  char* buffer = nullptr;
  std::size_t size = 0;
  std::size_t number = 0;
  for (ssize_t got; (got = getline(&buffer, &size, file)) >= 0;) {
    std::string_view line(buffer, static_cast<std::size_t>(got));
    if (line.ends_with('\n')) line.remove_suffix(1);
    each(++number, line);
  }
  const bool whole = !std::ferror(file);
  if (!whole) Complain("cannot read " + name + " to its end: " + std::strerror(errno));
  std::free(buffer);
  std::fclose(file);
  return whole;
}

// The records of a file by name; nullopt (with the reason on stderr) when
// it cannot be read or a line is no record.
std::optional<std::vector<TPageRecord>> FileRecords(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Complain("cannot read " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::vector<TPageRecord> records;
  bool damaged = false;
  const bool whole = EachRecordLine(fd, path, [&](std::size_t number, std::string_view line) {
    if (line.empty() || damaged) return;
    std::optional<TPageRecord> record = RecordOfJsonLine(line);
    if (!record) {
      Complain("line " + std::to_string(number) + " of " + path + " is no record");
      damaged = true;
      return;
    }
    record->source.reset();  // the links are what counts here
    records.push_back(std::move(*record));
  });
  close(fd);
  if (!whole || damaged) return std::nullopt;
  return records;
}

// What robots.txt of origin says, as a crawl reads it.
TRobotsRules RobotsOf(const std::string& origin, const TFetchSettings& settings) {
  TFetchedPage answer;
  TDownloader downloader(settings, TDownloadLimits{1, 1}, nullptr,
                         [&answer](std::uint64_t, TFetchedPage page) { answer = std::move(page); });
  downloader.Add({0, origin + "/robots.txt", RequestKind::Robots});
  while (!downloader.Idle()) downloader.Step(100ms);
  return RulesFromAnswer(answer);
}

}  // namespace

int WriteJobs(const TGrabOptions& options, int list_fd, TOutputFile& out) {
  std::string error;
  const std::vector<std::string> lines = AllLines(list_fd, error);
  if (!error.empty()) {
    Complain("the list could not be read to its end: " + error);
    return SomePageFailedStatus;
  }
  // Sites in the order they first come; the lines that are no address are
  // a site of their own.
  std::vector<std::vector<const std::string*>> sites;
  std::unordered_map<std::string, std::size_t> site_of;
  std::unordered_set<std::string> seen;
  constexpr std::string_view NoAddress = "\n";  // no site key holds a line end
  for (const std::string& line : lines) {
    const TListLine read = ReadListLine(line);
    if (read.kind == TListLine::Kind::Skipped) continue;
    if (read.kind == TListLine::Kind::Requested && !seen.insert(read.key).second) continue;
    const std::string site =
        read.kind == TListLine::Kind::Requested ? SiteOf(read.address) : std::string(NoAddress);
    const auto [found, added] = site_of.try_emplace(site, sites.size());
    if (added) sites.emplace_back();
    sites[found->second].push_back(&line);
  }
  std::string job;
  std::size_t in_job = 0;
  const auto flush = [&] {
    if (in_job == 0) return true;
    const bool written = out.Write(JobLine) && out.Write(job);
    job.clear();
    in_job = 0;
    return written;
  };
  for (const std::vector<const std::string*>& site : sites) {
    for (const std::string* line : site) job += AsWritten(*line);
    in_job += site.size();
    if (in_job >= options.many.split && !flush()) break;
  }
  flush();
  if (out.Failed()) {
    Complain(out.Failure().Text());
    return OutputFailedStatus;
  }
  return 0;
}

int WriteNextLevel(const TGrabOptions& options, TOutputFile& out) {
  const TRunSettings& run = options.many.run;
  const std::string& start = options.many.source;
  const std::optional<TAddress> normal = NormalAddress(AddressForRequest(start));
  const std::optional<std::vector<TPageRecord>> records = FileRecords(options.many.next_level);
  if (!records) return UsageStatus;
  const auto finish = [&out] {
    if (!out.Failed()) return 0;
    Complain(out.Failure().Text());
    return OutputFailedStatus;
  };
  if (records->empty()) {
    // The start, as the crawl's record of it names it.
    out.Write(AsWritten(normal ? normal->text : start));
    return finish();
  }
  if (!normal) return 0;
  std::unordered_set<std::string> seen;
  int deepest = 0;
  for (const TPageRecord& record : *records) {
    for (const std::string* address : {&record.address, &record.final_address})
      if (const std::optional<TAddress> known = NormalAddress(*address)) seen.insert(known->text);
    deepest = std::max(deepest, record.depth);
  }
  if (deepest >= run.depth || records->size() >= run.max_pages) return 0;
  const TScope scope(run.scope, *normal);
  std::vector<TAddress> next;
  for (const TPageRecord& record : *records) {
    if (record.depth != deepest) continue;
    for (const std::string& link : record.links) {
      std::optional<TAddress> address = NormalAddress(link);
      if (address && scope.Contains(*address) && seen.insert(address->text).second)
        next.push_back(std::move(*address));
    }
  }
  if (!run.ignore_robots && !next.empty()) {
    // The scope holds one origin: the start's.
    const TRobotsRules rules = RobotsOf(normal->origin, options.fetch);
    std::erase_if(next, [&](const TAddress& address) { return !rules.Allows(address.PathAndQuery()); });
  }
  const std::size_t room = run.max_pages - records->size();
  if (next.size() > room) next.resize(room);
  for (const TAddress& address : next)
    if (!out.Write(AsWritten(address.text))) break;
  return finish();
}

int WriteRecords(const TGrabOptions& options, int records_fd, TOutputFile& out) {
  const TManyPagesOptions& many = options.many;
  // The plan's addresses, as their records give them back, with how many
  // records each got; in the plan's order, to name the missing.
  std::vector<std::string> expected;
  std::unordered_map<std::string, std::size_t> got;
  if (!many.expect.empty()) {
    const std::optional<std::vector<std::string>> plan = PlanLines(many.expect);
    if (!plan) return UsageStatus;
    for (const std::string& line : *plan) {
      if (line.starts_with('#')) continue;
      std::string address = AsRecordText(line);
      if (got.try_emplace(address, 0).second) expected.push_back(std::move(address));
    }
  }
  const bool csv = many.format == RecordFormat::Csv;
  if (csv) out.Write(CsvHeader());
  TSummary summary;
  std::size_t failed = 0;
  bool damaged = false;
  const bool whole = EachRecordLine(records_fd, many.source, [&](std::size_t number, std::string_view line) {
    if (line.empty() || out.Failed()) return;
    const std::optional<TPageRecord> record = RecordOfJsonLine(line);
    if (!record) {
      Complain("line " + std::to_string(number) + " of " + many.source + " is no record");
      damaged = true;
      return;
    }
    if (!many.expect.empty()) {
      const auto count = got.find(record->address);
      if (count == got.end()) {
        Complain("a record of an address no job was given: " + record->address);
      } else if (++count->second > 1) {
        Complain("a second record of " + record->address + " was dropped");
        return;
      }
    }
    out.Write(csv ? CsvRows(*record, many.csv_cells) : std::string(line) + "\n");
    if (!many.summary.empty()) summary.Add(*record);
    if (record->Failed()) ++failed;
  });
  if (!many.summary.empty() && !WriteSummary(many.summary, summary)) return OutputFailedStatus;
  if (out.Failed()) {
    Complain(out.Failure().Text());
    return OutputFailedStatus;
  }
  bool missing = false;
  for (const std::string& address : expected) {
    if (got[address] > 0) continue;
    Complain("no record of " + address);
    missing = true;
  }
  if (damaged || !whole) return OutputFailedStatus;
  if (missing) return MissingRecordStatus;
  return failed > 0 && !many.pages_may_fail ? SomePageFailedStatus : 0;
}

}  // namespace morvane
