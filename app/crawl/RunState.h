// What a many-pages run keeps in its --state file, so that the same command
// run again goes on where the last one stopped: the addresses taken with
// their depths and fates (the queue, and the set of addresses seen), the
// robots.txt answers, the records written, the output's length at the last
// commit, and the facts of the run that decide what it crawls. See
// Frontier.h for who writes it and when.
//
// The file is an SQLite database in WAL mode. Changes are collected in a
// TStateChanges and committed in one transaction, so a run killed at any
// moment leaves the state of its last commit, never half of one. A file
// that is not such a state (another program's, damaged, of another
// version, or of another run) is refused with the reason and left exactly
// as it was; a state is only ever begun where there was no file, or an
// empty one. While a run has it open, it holds the file's lock: a second
// run on the same state is refused.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

typedef struct sqlite3 sqlite3;

namespace morvane {

// Why a state cannot be used, for the person to read (what()), and in a
// word for a caller to say it in its own (Why()); the file is untouched.
class ERunState : public std::runtime_error {
 public:
  enum class TWhy {
    NotAState,      // another program's, another version's, no regular file
    OtherRun,       // a state of a run that asks for other pages
    InUse,          // another run has it open
    Damaged,        // it cannot be read
    Unwritable,     // it cannot be made or written
    OutputChanged,  // the records it counts are no longer all in their file
  };
  ERunState(TWhy why, const std::string& what) : std::runtime_error(what), why_(why) {}
  TWhy Why() const { return why_; }

 private:
  TWhy why_;
};

// One fact a resumed run must share with the run that began the state: an
// option as typed, with its value (nullopt: the option was not given; "":
// given, and it takes no value).
struct TRunFact {
  std::string option;
  std::optional<std::string> value;
  bool operator==(const TRunFact&) const = default;
};
using TRunIdentity = std::vector<TRunFact>;

// What the run made of an address it took, in the order a fate advances.
enum class TFate : int {
  Reached = 0,    // only as a redirect's target, never asked for by itself
  Parked = 1,     // waiting for its origin's robots.txt
  Requested = 2,  // given to the downloads; its record not yet written
  Written = 3,    // its record is written
};

// A robots.txt answer as RulesFromAnswer reads it.
struct TRobotsAnswer {
  bool ok = false;
  long status = 0;
  bool partial = false;
  std::string body;
  std::string error;
};

// A record written, as far as a summary needs it.
struct TKeptRecord {
  std::string address;
  bool failed = false;
  std::vector<std::string> email, url;
};

// The file the records went to, and how far they were committed.
struct TOutputMark {
  std::uint64_t device = 0, inode = 0;
  std::uint64_t bytes = 0;
};

// Changes of a run not yet committed, in the order they were made.
class TStateChanges {
 public:
  // An address taken, or its fate advanced (never set back), or found at
  // a depth nearer the start (kept, the nearest).
  void Took(std::string_view address, int depth, TFate fate);
  // A redirect of the page by reached target: the target counts as seen only
  // once by's record is written.
  void Reached(std::string_view target, int depth, std::string_view by);
  void Robots(std::string_view origin, const TRobotsAnswer& answer);
  // The record of the page taken as address is written; the record itself
  // only when the state keeps what a summary needs.
  void Wrote(std::string_view address, bool failed, const TKeptRecord* record);
  // The occurrence-th record of an address never requested (a list line that
  // is no address, a start refused) is written.
  void Refused(std::string_view address, std::size_t occurrence, bool failed,
               const TKeptRecord* record);
  void Output(const TOutputMark& mark);
  // Every sitemap of the crawl was read, and its addresses taken.
  void SitemapsRead();
  // The run came to its end: nothing is left to do.
  void Finished();

  bool Empty() const { return changes_.empty() && !output_ && !sitemaps_read_ && !finished_; }
  std::size_t Size() const { return changes_.size(); }

  enum class TKind { Took, Reached, Robots, Wrote, Refused };
  struct TChange {
    TKind kind;
    std::string text;   // the address, or the origin
    std::string other;  // Reached: by; Robots: the body; Wrote, Refused: the record's address
    std::string error;  // Robots: the error
    std::int64_t number = 0;  // depth; Refused: the occurrence; Robots: the status
    int flags = 0;            // Took: the fate; Wrote, Refused: failed; Robots: ok + 2 partial
    std::optional<std::string> values;  // Wrote, Refused: the record's values, encoded
  };
  const std::vector<TChange>& Changes() const { return changes_; }
  const std::optional<TOutputMark>& OutputMark() const { return output_; }
  bool Ends() const { return finished_; }
  bool ReadsSitemaps() const { return sitemaps_read_; }

 private:
  void Record(TKind kind, std::string_view address, std::size_t occurrence, bool failed,
              const TKeptRecord* record);

  std::vector<TChange> changes_;
  std::optional<TOutputMark> output_;
  bool sitemaps_read_ = false;
  bool finished_ = false;
};

class TRunState {
 public:
  // What the file held when it was opened: nothing for a state just begun.
  struct TKept {
    // Every address that counts as taken, in the order first taken; one
    // reached only by a redirect of a page whose record is not written is
    // left out, and one a written page reached counts as Reached.
    std::vector<std::pair<std::string, std::pair<int, TFate>>> addresses;
    std::map<std::string, TRobotsAnswer> robots;           // by origin
    std::unordered_map<std::string, std::size_t> refused;  // records written, by address
    std::size_t records = 0, failed = 0;                   // records written
    // With keep_summary: the records that hold any e-mail or link, in order.
    std::vector<TKeptRecord> summary;
    std::optional<TOutputMark> output;
    bool sitemaps_read = false;
    bool finished = false;
  };

  // Opens the state at path for a run of identity. A new state is begun
  // where no file is or the file is empty; an existing one is resumed when
  // it is a state of this run. Anything else throws ERunState saying why.
  // With keep_summary, every record's e-mails and links are kept too (it
  // must be as it was when the state was begun).
  TRunState(const std::string& path, const TRunIdentity& identity, bool keep_summary);
  ~TRunState();
  TRunState(const TRunState&) = delete;
  TRunState& operator=(const TRunState&) = delete;

  // What a state holds, looked at without taking it up: its run's facts,
  // whether it is finished, its records so far and their file's mark. Throws ERunState as
  // the constructor does for a file that is not a state, or one in use.
  struct TLook {
    TRunIdentity identity;
    bool finished = false;
    std::size_t records = 0, failed = 0;
    std::optional<TOutputMark> output;
  };
  static TLook Look(const std::string& path);

  bool Resumed() const { return resumed_; }
  bool KeepsSummary() const { return keep_summary_; }
  // What was kept, to look at, and handed over once.
  const TKept& Kept() const { return kept_; }
  TKept TakeKept() { return std::move(kept_); }

  // All of changes in one transaction; throws ERunState when the file
  // cannot be written (the state stays as it was before).
  void Commit(const TStateChanges& changes);

 private:
  struct TStatements;
  TRunState(const std::string& path, TLook& look);
  void Begin(const std::string& path, const TRunIdentity& identity);
  // Checks the state at path; with identity, it must be of that run, and
  // all it kept is read.
  void Resume(const std::string& path, const TRunIdentity* identity, TLook* look = nullptr);
  void Load();
  void Exec(const char* sql);
  [[noreturn]] void Fail(ERunState::TWhy why, const std::string& what) const;

  struct TClose {
    void operator()(sqlite3* db) const;
  };
  std::string path_;
  // Closed however the constructor ends, so a refusal leaves no lock.
  std::unique_ptr<sqlite3, TClose> db_;
  bool resumed_ = false;
  bool keep_summary_ = false;
  // The order addresses were first taken in, for the next one.
  std::int64_t taken_ = 0;
  TKept kept_;
  std::unique_ptr<TStatements> statements_;
};

// Commits a state's changes on a thread of its own, in the order given, so
// that the run's thread only hands them over. One batch waits at most
// while another is committed; a third waits for room.
class TStateWriter {
 public:
  explicit TStateWriter(TRunState& state);
  // What was handed over is committed first.
  ~TStateWriter();
  TStateWriter(const TStateWriter&) = delete;
  TStateWriter& operator=(const TStateWriter&) = delete;

  // Throws the ERunState of an earlier commit that failed: the batches
  // after it are not committed.
  void Commit(TStateChanges changes);
  // Waits until everything handed over is committed; throws as Commit.
  void Flush();

 private:
  void Write();
  void Rethrow();

  TRunState& state_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<TStateChanges> waiting_;  // under mutex_
  bool writing_ = false, stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// A record's e-mails and links in one string and back, exactly.
std::string EncodedValues(const TKeptRecord& record);
bool DecodeValues(std::string_view encoded, TKeptRecord& record);

}  // namespace morvane
