// A run kept in a state (RunState.h) and the file its records go to: how the
// file goes on where the state's last commit says its records end, and the
// window's crawl kept in a folder of its own, to be taken up again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/OutputFile.h"
#include "app/crawl/Record.h"
#include "app/crawl/Run.h"
#include "app/crawl/RunState.h"

namespace morvane {

// Where a file's records end now, for a state's mark; nullopt for a file
// that is no regular one (a device, a pipe).
std::optional<TOutputMark> MarkOf(const TOutputFile& file);

// The output of a run kept in a state, written as the run goes so that a
// run killed keeps what it wrote: a new state's starts empty; a resumed
// one's goes on from where the state's last commit says its records end,
// when it is the file they went to (what came after is of pages the run asks
// for again), and any other file is appended to. The state learns at once
// which file it is (this commits). A device or a pipe takes the records as
// they come.
struct TOutputKept {
  enum class TResult {
    Kept,
    Shorter,  // the file holds fewer bytes than the state's records: it was changed since
    Failed,   // the file's failure says why
  };
  TResult result = TResult::Kept;
  std::uint64_t holds = 0, expected = 0;  // Shorter: its bytes, and the records'
};
TOutputKept KeepOutput(TOutputFile& out, TRunState& state);

// A crawl of the window kept in a folder of its own, so that one stopped (by
// Stop, a window closed, a crash) can be taken up again: its state and its
// records as JSON Lines (without their sources), side by side. One crawl at
// a time: a new one takes the place of the one kept.
class TKeptCrawl {
 public:
  // The folder is made when a crawl begins.
  explicit TKeptCrawl(std::string folder);
  ~TKeptCrawl();
  TKeptCrawl(const TKeptCrawl&) = delete;
  TKeptCrawl& operator=(const TKeptCrawl&) = delete;

  // The crawl kept and not finished: its start and the settings that decide
  // what it asks for (see CrawlIdentity), with its records so far; nullopt
  // when none is, or what is there cannot be read.
  struct TUnfinished {
    std::string start;
    TRunSettings settings;
    std::size_t records = 0;
  };
  std::optional<TUnfinished> Unfinished() const;
  // The records the crawl kept wrote, in order, as far as its state counts
  // them.
  std::vector<TPageRecord> Records() const;

  // Keeps the crawl of settings from start: the one kept is taken up again
  // (resume, of the same start and settings) or forgotten for a new one.
  // settings then keep the run in the state and write its records here, as
  // well as where they wrote before. Throws ERunState, with why in English
  // and in Russian (Russian()).
  void Begin(const std::string& start, TRunSettings& settings, bool resume);
  // The run ended: the files are closed.
  void End();

  const std::string& StatePath() const { return state_path_; }
  const std::string& RecordsPath() const { return records_path_; }

 private:
  std::string folder_, state_path_, records_path_;
  std::optional<TRunState> state_;
  std::optional<TOutputFile> records_;
};

}  // namespace morvane
