// The --state file on its own: what it keeps and gives back, the runs and
// the files it refuses (each left exactly as it was), one run at a time, and
// a run killed in the middle of a commit.
#include "app/crawl/RunState.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "app/crawl/KeptRun.h"
#include "tests/crawl/TempFolder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A test's folder: its state file, and every file of it with its bytes.
class TFolder : public test::TTempFolder {
 public:
  // Hides the base's File to give the state a default name. An empty name stands for the folder
  // itself, which is how Contents lists it.
  std::string File(std::string_view name = "state") const { return TTempFolder::File(name); }
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::directory_iterator(File(""))) {
      std::ostringstream bytes;
      // Only regular files are opened: reading a fifo without a writer would block. Folders, fifos
      // and dangling links are still listed, with empty bytes, so one that appears or vanishes
      // changes the map.
      if (entry.is_regular_file()) bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
      contents[entry.path().filename().string()] = bytes.str();
    }
    return contents;
  }
};

void Write(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the caller goes on. Earlier content is replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Opens the state and closes it again, giving the message of the refusal or "" if it was accepted.
// An accepted path may be created by this, so callers compare the folder's contents before such a
// call. Exceptions of other types pass through and fail the test.
std::string Refusal(const std::string& path, const TRunIdentity& identity, bool summary = false) {
  try {
    TRunState state(path, identity, summary);
  } catch (const ERunState& error) {
    return error.what();
  }
  return "";
}

// An option with no value (nullopt) was not given, while an empty string means it was given
// without an argument; the refusals tested below tell the two apart as "without" and "with".
const TRunIdentity Crawl{{"--crawl", "http://a.test/"}, {"--scope", "host"}, {"--depth", "2"},
                         {"--ignore-robots", std::nullopt}};

using TAddresses = std::vector<std::pair<std::string, std::pair<int, TFate>>>;

TEST(RunState, KeepsWhatWasCommittedAndNothingElse) {
  const TFolder folder;
  {
    // The block closes this state before the second opening below, which would otherwise be
    // refused as in use.
    TRunState state(folder.File(), Crawl, true);
    EXPECT_FALSE(state.Resumed());
    TStateChanges changes;
    changes.Took("http://a.test/", 0, TFate::Parked);
    // The length is given because the body holds a zero byte, at which a plain literal would end:
    // 13 characters, the zero and \xff make 15.
    changes.Robots("http://a.test", {true, 200, true, std::string("User-agent: *\0\xff", 15), ""});
    changes.Took("http://a.test/", 0, TFate::Requested);
    changes.Took("http://a.test/a", 1, TFate::Requested);
    changes.Took("http://a.test/b", 1, TFate::Parked);
    changes.Took("http://a.test/c", 1, TFate::Requested);
    changes.Reached("http://a.test/b", 1, "http://a.test/");      // its page is written: seen
    changes.Reached("http://a.test/moved", 1, "http://a.test/");  // likewise
    changes.Reached("http://a.test/lost", 1, "http://a.test/c");  // its page is not: forgotten
    const TKeptRecord record{"http://a.test/", false, {"x@a.test"}, {"http://a.test/a", "u"}};
    changes.Wrote("http://a.test/", false, &record);
    changes.Took("http://a.test/", 0, TFate::Parked);  // a fate never goes back
    changes.Refused("bad line", 2, true, nullptr);
    changes.Output({7, 8, 1234});
    state.Commit(changes);
    // These changes are filled in but never handed to Commit. Had they leaked through, /a would
    // come back as Written, failed would be 2 and the output 5678 bytes long.
    TStateChanges lost;
    lost.Wrote("http://a.test/a", true, nullptr);
    lost.Output({7, 8, 5678});
    // never committed
  }
  TRunState state(folder.File(), Crawl, true);
  EXPECT_TRUE(state.Resumed());
  const TRunState::TKept& kept = state.Kept();
  // The entries are in address order. /b, taken only as Parked, comes back as Reached, and /lost
  // is absent because /c, which led to it, was never written.
  EXPECT_EQ(kept.addresses, (TAddresses{{"http://a.test/", {0, TFate::Written}},
                                         {"http://a.test/a", {1, TFate::Requested}},
                                         {"http://a.test/b", {1, TFate::Reached}},
                                         {"http://a.test/c", {1, TFate::Requested}},
                                         {"http://a.test/moved", {1, TFate::Reached}}}));
  ASSERT_EQ(kept.robots.count("http://a.test"), 1u);
  const TRobotsAnswer& robots = kept.robots.at("http://a.test");
  EXPECT_EQ(robots.body, std::string("User-agent: *\0\xff", 15));
  EXPECT_TRUE(robots.ok && robots.partial);
  EXPECT_EQ(robots.status, 200);
  EXPECT_EQ(kept.refused, (std::unordered_map<std::string, std::size_t>{{"bad line", 2}}));
  // One Wrote and one Refused make two records, and the refused one is the failure. The 2 given to
  // Refused is kept under its line and does not add to this number.
  EXPECT_EQ(kept.records, 2u);
  EXPECT_EQ(kept.failed, 1u);
  ASSERT_EQ(kept.summary.size(), 1u);
  EXPECT_EQ(kept.summary[0].url, (std::vector<std::string>{"http://a.test/a", "u"}));
  ASSERT_TRUE(kept.output);
  EXPECT_EQ(kept.output->bytes, 1234u);
  EXPECT_EQ(kept.output->inode, 8u);
  EXPECT_FALSE(kept.finished);
  EXPECT_FALSE(kept.sitemaps_read);
}

TEST(RunState, ALookSaysWhatTheStateHoldsAndChangesNothing) {
  const TFolder folder;
  {
    TRunState state(folder.File(), Crawl, false);
    TStateChanges changes;
    changes.Wrote("http://a.test/", true, nullptr);
    state.Commit(changes);
    // The state is still open here, so even its own identity is refused.
    EXPECT_NE(Refusal(folder.File(), Crawl).find("in use"), std::string::npos);
  }
  // Taken after the block has closed the state, since closing may itself change the files.
  const auto before = folder.Contents();
  const TRunState::TLook look = TRunState::Look(folder.File());
  EXPECT_EQ(look.identity, Crawl);
  EXPECT_FALSE(look.finished);
  EXPECT_EQ(look.records, 1u);
  EXPECT_EQ(look.failed, 1u);
  // The map has each name in the folder, so a journal or lock file left behind by Look would show
  // here too.
  EXPECT_TRUE(folder.Contents() == before) << "a file was changed";
  Write(folder.File("text"), "no state");
  EXPECT_THROW(TRunState::Look(folder.File("text")), ERunState);
  // Looking at a name that is not there throws and does not begin a new state.
  EXPECT_THROW(TRunState::Look(folder.File("none")), ERunState);
}

TEST(RunState, AFinishedRunStaysFinished) {
  const TFolder folder;
  {
    TRunState state(folder.File(), Crawl, false);
    TStateChanges changes;
    changes.SitemapsRead();
    changes.Finished();
    state.Commit(changes);
  }
  TRunState state(folder.File(), Crawl, false);
  EXPECT_TRUE(state.Kept().finished);
  EXPECT_TRUE(state.Kept().sitemaps_read);
  // No output was ever committed, and that comes back as an empty optional, not as a file of zero
  // bytes.
  EXPECT_FALSE(state.Kept().output);
}

TEST(RunState, AnotherRunIsRefusedWithWhatDiffers) {
  const TFolder folder;
  { TRunState state(folder.File(), Crawl, false); }
  // Gives the Crawl identity with one fact changed. An option it already lists gets the new value;
  // one it lacks, such as --sitemaps, is appended, which must read as a run begun without it.
  const auto with = [](std::string option, std::optional<std::string> value) {
    TRunIdentity identity = Crawl;
    for (TRunFact& fact : identity)
      if (fact.option == option) fact.value = value;
    if (std::none_of(identity.begin(), identity.end(), [&](const TRunFact& f) { return f.option == option; }))
      identity.push_back({option, value});
    return identity;
  };
  // The batch identity differs from the crawl in several facts; the text expected is about
  // --crawl, the first of them.
  const struct {
    TRunIdentity identity;
    std::string says;
  } cases[] = {
      {with("--crawl", "http://b.test/"), "begun with --crawl http://a.test/, and this run is with --crawl http://b.test/"},
      {with("--scope", "prefix"), "begun with --scope host, and this run is with --scope prefix"},
      {with("--ignore-robots", ""), "begun without --ignore-robots, and this run is with --ignore-robots"},
      {with("--sitemaps", ""), "begun without --sitemaps, and this run is with --sitemaps"},
      {{{"--batch", "list"}}, "begun with --crawl http://a.test/, and this run is without --crawl"},
  };
  const auto before = folder.Contents();
  for (const auto& c : cases) {
    const std::string refusal = Refusal(folder.File(), c.identity);
    EXPECT_NE(refusal.find("is of another run: it was " + c.says), std::string::npos) << refusal;
  }
  // The summary flag is passed beside the identity, not in it, so its refusal is checked apart
  // from the table.
  EXPECT_NE(Refusal(folder.File(), Crawl, true).find("begun without --summary"), std::string::npos);
  EXPECT_TRUE(folder.Contents() == before) << "a file was changed";
  // The run's own identity still opens the state after the refusals. This comes after the
  // comparison because a successful opening may change the files.
  EXPECT_EQ(Refusal(folder.File(), Crawl), "");
}

// A state with enough rows to span many pages of the file.
void Filled(const std::string& path) {
  TRunState state(path, Crawl, false);
  TStateChanges changes;
  // The addresses alone come to about 44,900 bytes of text, more than the offset of 40,960 at
  // which the damage below begins.
  for (int i = 0; i < 2000; ++i) changes.Took("http://a.test/page/" + std::to_string(i), 1, TFate::Requested);
  state.Commit(changes);
}

TEST(RunState, WhatIsNoStateIsRefusedAndLeftAsItWas) {
  const TFolder folder;
  // another program's database
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(folder.File("other.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // a state of another format
  Filled(folder.File("version"));
  {
    // Opening for both reading and writing keeps the content; writing alone would truncate the
    // file.
    std::fstream file(folder.File("version"), std::ios::in | std::ios::out | std::ios::binary);
    // SQLite keeps the user version as four big-endian bytes at offsets 60 to 63 of its header, so
    // changing the last of them turns format 1 into the format 9 of the message.
    file.seekp(63);
    file.put('\x09');
  }
  // a state damaged in its middle, header intact
  Filled(folder.File("damaged"));
  {
    std::fstream file(folder.File("damaged"), std::ios::in | std::ios::out | std::ios::binary);
    // Offset 40,960 is far past the 100-byte header on the first page, so the file still looks
    // like a database and the damage has to be found by reading further.
    file.seekp(10 * 4096);  // a page of addresses
    file << std::string(4096, '\xA5');
  }
  Write(folder.File("text"), "http://a.test/\nhttp://b.test/\n");
  // SQLite's 16-byte opening mark, zero byte included, with nothing behind it: a right beginning
  // alone must not pass for a state.
  Write(folder.File("short"), std::string("SQLite format 3\0", 16));
  fs::create_directory(folder.File("folder"));
  // A plain open for reading would wait here for a writer, so the kind of file has to be found out
  // before it is opened.
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  // Opening through the link could create its target; a new file called nowhere would then show in
  // the comparison at the end.
  fs::create_symlink(folder.File("nowhere"), folder.File("dangling"));
  const struct {
    std::string name;
    std::string says;
  } cases[] = {
      {"other.db", "is not a state of morvane2-grab; it is left as it is"},
      {"version", "is a state of another version of morvane2-grab (format 9, this one reads 1)"},
      {"damaged", "is damaged"},
      {"text", "is not a state of morvane2-grab"},
      {"short", "is not a state of morvane2-grab"},
      {"folder", "is not a regular file"},
      {"fifo", "is not a regular file"},
      {"dangling", "is a link to a file that is not there"},
  };
  const auto before = folder.Contents();
  for (const auto& c : cases) {
    const std::string refusal = Refusal(folder.File(c.name), Crawl);
    EXPECT_NE(refusal.find(c.says), std::string::npos) << c.name << ": " << refusal;
  }
  EXPECT_TRUE(folder.Contents() == before) << "a file was changed";
}

TEST(RunState, AnEmptyFileBecomesAStateAndAStrayJournalStopsANewOne) {
  const TFolder folder;
  Write(folder.File(), "");
  {
    TRunState state(folder.File(), Crawl, false);
    // An empty file counts as a new run, not as one to go on with.
    EXPECT_FALSE(state.Resumed());
  }
  EXPECT_EQ(Refusal(folder.File(), Crawl), "");
  // SQLite would replay a journal left beside the name into the new state.
  Write(folder.File("new-wal"), "a journal of another database");
  const auto before = folder.Contents();
  EXPECT_NE(Refusal(folder.File("new"), Crawl).find("new-wal' is there"), std::string::npos);
  // Also shows that the refusal came before a file called new was created.
  EXPECT_TRUE(folder.Contents() == before) << "a file was changed";
}

// The window's kept crawl: a new one takes the place of one a crash ended,
// journal and all.
TEST(KeptCrawl, ANewCrawlTakesThePlaceOfOneACrashLeftWithItsJournal) {
  const test::TTempFolder folder;
  TKeptCrawl kept(folder.File("kept"));
  TRunSettings settings;
  kept.Begin("http://a.test/", settings, false);
  kept.End();
  // Stands in for the write-ahead log that a crash leaves beside a SQLite database, which carries
  // the database's name with "-wal" added.
  std::ofstream(kept.StatePath() + "-wal", std::ios::binary) << std::string(4096, 'w');
  TRunSettings other;
  other.depth = 1;
  // The test above shows a new state refused when such a journal lies beside its name, so Begin
  // has to clear away the old journal along with the old state.
  ASSERT_NO_THROW(kept.Begin("http://b.test/", other, false));
  kept.End();
  EXPECT_FALSE(fs::exists(kept.StatePath() + "-wal"));
  // The second crawl was ended without being finished, so it is the one offered, with its own
  // start and depth and nothing of the first.
  const std::optional<TKeptCrawl::TUnfinished> unfinished = kept.Unfinished();
  ASSERT_TRUE(unfinished);
  EXPECT_EQ(unfinished->start, "http://b.test/");
  EXPECT_EQ(unfinished->settings.depth, 1);
}

TEST(RunState, OneRunAtATime) {
  const TFolder folder;
  // Stays open to the end of the test, so both attempts below meet a state that is held.
  TRunState first(folder.File(), Crawl, false);
  EXPECT_NE(Refusal(folder.File(), Crawl).find("is in use by another run"), std::string::npos);
  // and from another process
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips the destructors and exit handlers that the child copied from its parent, among
  // them those of folder and first. The child reports by its status: 0 if it was refused as in
  // use.
  if (child == 0) _exit(Refusal(folder.File(), Crawl).find("in use") != std::string::npos ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A child commits batches for ever through the writer's thread, each of its
// addresses and its count together, until it is killed; the state then
// holds whole batches only, in order.
TEST(RunState, AKillInTheMiddleOfACommitLeavesTheLastCommit) {
  constexpr int Batch = 3000;
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 6; ++round) {
    const TFolder folder;
    { TRunState begun(folder.File(), Crawl, false); }
    // The state was created and closed before the fork, so a kill cannot fall in its creation, and
    // a child killed at once leaves a state with no batch.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Opened in the child, since a SQLite connection must not be carried across a fork.
      TRunState state(folder.File(), Crawl, false);
      TStateWriter writer(state);
      for (int n = 1; n < 1000; ++n) {
        TStateChanges changes;
        for (int i = 0; i < Batch; ++i)
          changes.Took("http://a.test/" + std::to_string(n) + "/" + std::to_string(i), n, TFate::Requested);
        // The byte count serves as the batch's number. It goes into the same changes as the
        // addresses, so the two may only ever appear together.
        changes.Output({0, 0, static_cast<std::uint64_t>(n)});
        writer.Commit(std::move(changes));
      }
      writer.Flush();
      _exit(0);
    }
    usleep(std::uniform_int_distribution<useconds_t>(20'000, 400'000)(random));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the killed child is gone and its hold on the state with it; the opening below
    // would otherwise be refused.
    waitpid(child, &status, 0);
    TRunState state(folder.File(), Crawl, false);
    const TRunState::TKept& kept = state.Kept();
    // No output means that the kill came before the first commit, and then there must be no
    // addresses either. With 5 as the last number kept, 5 * 3000 = 15,000 addresses are expected,
    // and part of a batch would break the equation.
    const std::uint64_t batches = kept.output ? kept.output->bytes : 0;
    EXPECT_EQ(kept.addresses.size(), batches * Batch) << round;
    // batch n's addresses have depth n
    std::set<int> depths;
    for (const auto& entry : kept.addresses) depths.insert(entry.second.first);
    // Depths begin at 1, so as many distinct ones as batches, with the largest equal to that
    // number, leave no gap: for 3 batches they can only be 1, 2 and 3.
    EXPECT_EQ(depths.size(), batches) << round;
    EXPECT_EQ(depths.empty() ? 0u : static_cast<std::uint64_t>(*depths.rbegin()), batches) << round;
  }
}

TEST(RunState, ValuesComeBackExactly) {
  // The values contain digits, colons and semicolons, the signs the encoding itself is written
  // with, as well as a zero byte, an empty string and a letter outside ASCII.
  const TKeptRecord record{"a", false, {"", "1:2;", std::string("\0x", 2)}, {"ü", ";;::"}};
  TKeptRecord back;
  ASSERT_TRUE(DecodeValues(EncodedValues(record), back));
  EXPECT_EQ(back.email, record.email);
  EXPECT_EQ(back.url, record.url);
  // Read as counts and lengths, these end before the first value, have no number, promise five
  // bytes where four follow, go on after the end, or give a count too large for 64 bits.
  for (const std::string bad : {"", "1;", "x;0;", "1;5:ab0;", "0;0;extra", "0;99999999999999999999;"})
    EXPECT_FALSE(DecodeValues(bad, back)) << bad;
}

}  // namespace
}  // namespace morvane
