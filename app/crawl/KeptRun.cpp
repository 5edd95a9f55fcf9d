// KeepOutput and TKeptCrawl: a state and its records' file, kept together.
#include "app/crawl/KeptRun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace morvane {

namespace {

// The file names in a kept crawl's folder.
constexpr const char* StateName = "crawl.state";
constexpr const char* RecordsName = "crawl.jsonl";

// The run's facts, as a kept crawl and morvane2-grab --crawl both state them.
TRunIdentity IdentityOfCrawl(const std::string& start, const TRunSettings& settings) {
  TRunIdentity identity = CrawlIdentity(start, settings);
  identity.push_back({"--format", "jsonl"});
  return identity;
}

}  // namespace

std::optional<TOutputMark> MarkOf(const TOutputFile& file) {
  // Both functions here take "no place" to mean a device or pipe, which has no end to go back to.
  const std::optional<TOutputFile::TPlace> place = file.Place();
  if (!place) return std::nullopt;
  return TOutputMark{place->device, place->inode, place->end};
}

TOutputKept KeepOutput(TOutputFile& out, TRunState& state) {
  // Looked at before the place, since a file without a place returns the default result, Kept, and
  // a failure must not pass for that.
  if (out.Failed()) return {TOutputKept::TResult::Failed};
  const std::optional<TOutputFile::TPlace> place = out.Place();
  if (!place) return {};
  const std::optional<TOutputMark>& mark = state.Kept().output;
  // Device and inode tell the file itself, so one that was renamed still counts as the same.
  const bool same = mark && mark->device == place->device && mark->inode == place->inode;
  if (same && place->end < mark->bytes) return {TOutputKept::TResult::Shorter, place->end, mark->bytes};
  // With a mark of 500 bytes and a file of 620, the last 120 are cut. A new state's file is cut to
  // 0. A resumed state with another file skips the cut, so what that file holds stays.
  if ((!state.Resumed() || same) && !out.CutTo(same ? mark->bytes : 0)) return {TOutputKept::TResult::Failed};
  TStateChanges changes;
  // The place is asked for again because the one read above has the end from before the cut.
  changes.Output(*MarkOf(out));
  state.Commit(changes);
  return {};
}

// The paths are built from folder_, not from the parameter, which is moved from by then; this
// needs folder_ declared before them.
TKeptCrawl::TKeptCrawl(std::string folder)
    : folder_(std::move(folder)),
      state_path_(folder_ + "/" + StateName),
      records_path_(folder_ + "/" + RecordsName) {}

TKeptCrawl::~TKeptCrawl() { End(); }

std::optional<TKeptCrawl::TUnfinished> TKeptCrawl::Unfinished() const {
  // A crawl now running here is not offered as unfinished.
  if (state_ || access(state_path_.c_str(), F_OK) != 0) return std::nullopt;
  try {
    const TRunState::TLook look = TRunState::Look(state_path_);
    TUnfinished unfinished;
    if (look.finished || !CrawlOfIdentity(look.identity, unfinished.start, unfinished.settings))
      return std::nullopt;
    unfinished.records = look.records;
    return unfinished;
  } catch (const ERunState&) {
    return std::nullopt;
  }
}

std::vector<TPageRecord> TKeptCrawl::Records() const {
  std::vector<TPageRecord> records;
  std::uint64_t counted = 0;
  try {
    const TRunState::TLook look = TRunState::Look(state_path_);
    // Without a mark the count stays 0 and the loop below reads nothing.
    if (look.output) counted = look.output->bytes;
  } catch (const ERunState&) {
    return records;
  }
  // What came after the mark is of pages the crawl asks for again.
  std::ifstream in(records_path_, std::ios::binary);
  std::uint64_t read = 0;
  for (std::string line; read < counted && std::getline(in, line);) {
    // getline drops the line end, so one byte is added for it: lines of 9 and 19 characters make
    // 10, then 30.
    read += line.size() + 1;
    // A line that reaches past the mark is not taken: with 30 counted and 10 read, a line of 25
    // would end at 36.
    if (read > counted) break;
    if (std::optional<TPageRecord> record = RecordOfJsonLine(line)) records.push_back(std::move(*record));
  }
  return records;
}

void TKeptCrawl::Begin(const std::string& start, TRunSettings& settings, bool resume) {
  // An earlier crawl's files are closed before they are removed or opened again.
  End();
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (!resume) {
    // A new crawl takes the place of the one kept, and of the journal a
    // crash may have left beside its state, which SQLite would otherwise
    // take as the new state's own.
    for (const char* suffix : {"-wal", "-journal", ""}) std::filesystem::remove(state_path_ + suffix, error);
    std::filesystem::remove(records_path_, error);
  }
  state_.emplace(state_path_, IdentityOfCrawl(start, settings), false);
  records_.emplace(records_path_, TOutputFile::TAppend::Append);
  const TOutputKept kept = KeepOutput(*records_, *state_);
  if (kept.result != TOutputKept::TResult::Kept) {
    // The reason is put together before End, which destroys the records_ it is read from.
    const std::string why = kept.result == TOutputKept::TResult::Shorter
                                ? records_path_ + " holds fewer records than its state counts"
                                : records_->Failure().Text();
    End();
    throw ERunState(kept.result == TOutputKept::TResult::Shorter ? ERunState::TWhy::OutputChanged
                                                                 : ERunState::TWhy::Unwritable,
                    why);
  }
  // From here settings point into this object: the run must be over before End or the destructor,
  // which destroy the state and the file that these use.
  settings.state = &*state_;
  settings.output_mark = [this] { return MarkOf(*records_); };
  // The capture takes the earlier write out before the new one is assigned, so records still reach
  // it, after the file.
  settings.write = [this, also = std::move(settings.write)](const TPageRecord& record) {
    std::ostringstream line;
    WriteJsonLine(record, line, TSourceInLine::Left);
    records_->Write(line.str());
    if (also) also(record);
  };
}

// May be called again, or with nothing begun: the file is committed only when there is one, and
// resetting an empty optional does nothing.
void TKeptCrawl::End() {
  if (records_) records_->Commit();
  records_.reset();
  state_.reset();
}

}  // namespace morvane
