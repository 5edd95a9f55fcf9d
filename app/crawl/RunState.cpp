// TRunState on SQLite. Every text goes in as a blob, so that any bytes of an
// address or a list line come back exactly. The file is checked by its
// header before SQLite opens it, so SQLite never recovers or rewrites a
// database that is not ours; a new state is built whole in a file of its
// own and moved into place, so a run killed while beginning it leaves
// either no state or a whole one.
#include "app/crawl/RunState.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace morvane {

namespace {

// In the database header, so that a file is known as ours before SQLite
// reads it: "Mv2s", and the layout of the tables below.
constexpr std::uint32_t ApplicationId = 0x4D763273;
constexpr std::uint32_t FormatVersion = 1;
constexpr std::size_t HeaderBytes = 100;
constexpr std::size_t UserVersionAt = 60, ApplicationIdAt = 68;
// The length is given because the 16th byte of the magic is a NUL, at which a view made from the
// literal alone would stop.
constexpr std::string_view SqliteMagic{"SQLite format 3\0", 16};

// Commit changes meta by UPDATE alone, so a name must have its row from here: an UPDATE that
// matches no row still succeeds. An output_bytes of -1 stands for no output mark, as the readers
// take a mark only from 0 up.
constexpr const char* Schema = R"sql(
  CREATE TABLE fact(position INTEGER PRIMARY KEY, option BLOB NOT NULL, value BLOB);
  CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
  CREATE TABLE address(text BLOB PRIMARY KEY, taken INTEGER NOT NULL, depth INTEGER NOT NULL,
                       fate INTEGER NOT NULL, reached_by BLOB) WITHOUT ROWID;
  CREATE TABLE robots(origin BLOB PRIMARY KEY, ok INTEGER NOT NULL, status INTEGER NOT NULL,
                      partial INTEGER NOT NULL, body BLOB NOT NULL, error BLOB NOT NULL)
                      WITHOUT ROWID;
  CREATE TABLE refused(address BLOB PRIMARY KEY, written INTEGER NOT NULL) WITHOUT ROWID;
  CREATE TABLE record(id INTEGER PRIMARY KEY, address BLOB NOT NULL, failed INTEGER NOT NULL,
                      vals BLOB NOT NULL);
  INSERT INTO meta(name, value) VALUES ('records', 0), ('failed', 0), ('finished', 0), ('sitemaps_read', 0),
    ('summary', 0), ('output_device', 0), ('output_inode', 0), ('output_bytes', -1);
)sql";

// SQLite keeps its header numbers big-endian; shifting gives the same result on any processor: 4D
// 76 32 73 becomes 0x4D763273.
std::uint32_t BigEndian(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// How a fact reads in a reason: "with --depth 2", "without --sitemaps".
std::string Described(const TRunFact& fact) {
  // No value means that the option is not given, an empty one that it is a switch without an
  // argument.
  if (!fact.value) return "without " + fact.option;
  if (fact.value->empty()) return "with " + fact.option;
  return "with " + fact.option + " " + *fact.value;
}

// Two levels of absence: a null pointer when the option is not listed, an empty optional when it
// is listed as not given. The pointer leads into identity and lasts no longer than it.
const std::optional<std::string>* ValueOf(const TRunIdentity& identity, const std::string& option) {
  for (const TRunFact& fact : identity)
    if (fact.option == option) return &fact.value;
  return nullptr;
}

// The first way the kept facts and this run's differ, or "".
std::string Difference(const TRunIdentity& kept, const TRunIdentity& now) {
  // Stands in for an option this run does not list, so that an unlisted option and one listed
  // without a value compare equal.
  static const std::optional<std::string> Absent;
  for (const TRunFact& fact : kept) {
    const std::optional<std::string>* value = ValueOf(now, fact.option);
    if (!value) value = &Absent;
    if (*value != fact.value)
      return "it was begun " + Described(fact) + ", and this run is " +
             Described({fact.option, *value});
  }
  // Only options the state does not list are left to compare; one without a value makes no
  // difference, so a state that lacks the option still fits.
  for (const TRunFact& fact : now)
    if (!ValueOf(kept, fact.option) && fact.value)
      return "it was begun " + Described({fact.option, std::nullopt}) + ", and this run is " +
             Described(fact);
  return "";
}

}  // namespace

// ---- changes

void TStateChanges::Took(std::string_view address, int depth, TFate fate) {
  // For this kind the change's number is the depth and its flags are the fate; Commit binds them
  // by that meaning.
  changes_.push_back({TKind::Took, std::string(address), {}, {}, depth, static_cast<int>(fate), {}});
}

void TStateChanges::Reached(std::string_view target, int depth, std::string_view by) {
  // The redirecting address goes along, since Load counts the target only by the fate of that
  // address.
  changes_.push_back({TKind::Reached, std::string(target), std::string(by), {}, depth, 0, {}});
}

void TStateChanges::Robots(std::string_view origin, const TRobotsAnswer& answer) {
  // Two booleans share flags: ok is bit 0 and partial bit 1, so a good answer that was cut gives
  // 3. Commit takes them apart with the same masks.
  changes_.push_back({TKind::Robots, std::string(origin), answer.body, answer.error, answer.status,
                      (answer.ok ? 1 : 0) | (answer.partial ? 2 : 0), {}});
}

// Shared by Wrote and Refused. The occurrence goes into number, which Commit stores for Refused
// alone. Without a record, values stays unset and Commit adds no row to the record table, only to
// the counts.
void TStateChanges::Record(TKind kind, std::string_view address, std::size_t occurrence,
                           bool failed, const TKeptRecord* record) {
  TChange change{kind, std::string(address), {}, {}, static_cast<std::int64_t>(occurrence),
                 failed ? 1 : 0, {}};
  if (record) {
    change.other = record->address;
    change.values = EncodedValues(*record);
  }
  changes_.push_back(std::move(change));
}

void TStateChanges::Wrote(std::string_view address, bool failed, const TKeptRecord* record) {
  Record(TKind::Wrote, address, 0, failed, record);
}

void TStateChanges::Refused(std::string_view address, std::size_t occurrence, bool failed,
                            const TKeptRecord* record) {
  Record(TKind::Refused, address, occurrence, failed, record);
}

// A mark is a single value beside the list of changes: a later one replaces an earlier one, and
// Commit writes it after the rows.
void TStateChanges::Output(const TOutputMark& mark) { output_ = mark; }

void TStateChanges::SitemapsRead() { sitemaps_read_ = true; }

void TStateChanges::Finished() { finished_ = true; }

// ---- values

std::string EncodedValues(const TKeptRecord& record) {
  // Each list as its count, then each value as its length and its bytes.
  std::string encoded;
  for (const std::vector<std::string>* list : {&record.email, &record.url}) {
    encoded += std::to_string(list->size()) + ';';
    for (const std::string& value : *list) {
      encoded += std::to_string(value.size()) + ':';
      encoded += value;
    }
  }
  return encoded;
}

namespace {

// Reads the digits before end and drops them, with end itself, from the front of text; on failure
// text is left as it was.
std::optional<std::size_t> Number(std::string_view& text, char end) {
  const std::size_t stop = text.find(end);
  // Nineteen digits at most, so the sum below cannot overflow 64 bits: 9999999999999999999 is
  // still under 2^64. An empty number is refused too.
  if (stop == 0 || stop == std::string_view::npos || stop > 19) return std::nullopt;
  std::size_t number = 0;
  for (char c : text.substr(0, stop)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::size_t>(c - '0');
  }
  text.remove_prefix(stop + 1);
  return number;
}

}  // namespace

// Reverses EncodedValues and leaves record.address alone. On false the lists may be partly filled,
// so the caller must drop the record, as Load does by throwing.
bool DecodeValues(std::string_view encoded, TKeptRecord& record) {
  for (std::vector<std::string>* list : {&record.email, &record.url}) {
    list->clear();
    const std::optional<std::size_t> count = Number(encoded, ';');
    if (!count) return false;
    // The count is not used to reserve memory: one that is too large just ends at the first length
    // that cannot be read.
    for (std::size_t i = 0; i < *count; ++i) {
      const std::optional<std::size_t> length = Number(encoded, ':');
      // Number has already removed the length, so encoded starts at the value. Without this check
      // substr would quietly return a shorter value.
      if (!length || *length > encoded.size()) return false;
      list->emplace_back(encoded.substr(0, *length));
      encoded.remove_prefix(*length);
    }
  }
  // Bytes left after the second list mean that the text is not what EncodedValues wrote.
  return encoded.empty();
}

// ---- the store

namespace {

// One prepared statement; steps and resets.
class TStatement {
 public:
  // A failed preparation does not throw; it leaves a null statement, which callers can ask about
  // through Ready.
  TStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) != SQLITE_OK)
      statement_ = nullptr;
  }
  ~TStatement() { sqlite3_finalize(statement_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;

  bool Ready() const { return statement_ != nullptr; }
  // SQLite keeps the pointer, not a copy, so the bytes must live until Run or Reset clears the
  // bindings. A null pointer would bind NULL, which NOT NULL columns refuse and which means "not
  // given" in fact; hence the non-null pointer for an empty view.
  TStatement& Bind(int at, std::string_view bytes) {
    sqlite3_bind_blob64(statement_, at, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC);
    return *this;
  }
  // Binds text, not a blob: SQLite holds no blob equal to a text, so a name bound with Bind would
  // match no row of meta, and the update would change nothing without an error.
  TStatement& BindName(int at, const char* name) {
    sqlite3_bind_text(statement_, at, name, -1, SQLITE_STATIC);
    return *this;
  }
  TStatement& Bind(int at, std::int64_t number) {
    sqlite3_bind_int64(statement_, at, number);
    return *this;
  }
  TStatement& BindNull(int at) {
    sqlite3_bind_null(statement_, at);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(statement_); }
  // Steps to the end; false on an error.
  bool Run() {
    // The code is kept before the reset, which also ends the use of the bound memory and readies
    // the statement for the next Bind. A statement that returns a row counts as failed here.
    const int code = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    return code == SQLITE_DONE;
  }
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  // SQLite gives a null pointer both for NULL and for a blob of no bytes, so both come back empty;
  // where the difference matters, ask Null first, as Resume does for a fact's value.
  std::string Text(int column) const {
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)) : "";
  }
  bool Null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::int64_t Integer(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

// The statements Commit uses again and again, prepared once at the end of Resume. A state opened
// by Look has none, so Commit must not be called on it.
struct TRunState::TStatements {
  // The conflict clauses let a change repeat without losing ground. Took keeps the higher fate and
  // the smaller depth: a row of fate 3 and depth 2, taken again with fate 1 and depth 1, ends with
  // fate 3 and depth 1. Reached alters only reached_by, and Wrote sets fate 3. The row's first
  // place in the order, taken, stays.
  explicit TStatements(sqlite3* db)
      : took(db,
             "INSERT INTO address(text, taken, depth, fate) VALUES (?1, ?4, ?2, ?3) "
             "ON CONFLICT(text) DO UPDATE SET fate = max(fate, excluded.fate), depth = min(depth, excluded.depth)"),
        reached(db,
                "INSERT INTO address(text, taken, depth, fate, reached_by) VALUES (?1, ?4, ?2, 0, ?3) "
                "ON CONFLICT(text) DO UPDATE SET reached_by = excluded.reached_by"),
        robots(db, "INSERT OR REPLACE INTO robots VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
        wrote(db,
              "INSERT INTO address(text, taken, depth, fate) VALUES (?1, ?2, 0, 3) "
              "ON CONFLICT(text) DO UPDATE SET fate = 3"),
        refused(db,
                "INSERT INTO refused(address, written) VALUES (?1, ?2) "
                "ON CONFLICT(address) DO UPDATE SET written = max(written, excluded.written)"),
        record(db, "INSERT INTO record(address, failed, vals) VALUES (?1, ?2, ?3)"),
        meta(db, "UPDATE meta SET value = ?2 WHERE name = ?1"),
        add(db, "UPDATE meta SET value = value + ?2 WHERE name = ?1") {}
  bool Ready() const {
    return took.Ready() && reached.Ready() && robots.Ready() && wrote.Ready() && refused.Ready() &&
           record.Ready() && meta.Ready() && add.Ready();
  }
  TStatement took, reached, robots, wrote, refused, record, meta, add;
};

namespace {

// What the first bytes of a file say it is.
enum class THeader { Empty, Ours, NotOurs, OtherVersion };

// The version is set only once the magic and the application id fit, so it has a meaning for Ours
// and OtherVersion alone. A file of 1 to 99 bytes is NotOurs.
THeader ReadHeader(int fd, std::uint32_t& version) {
  std::array<unsigned char, HeaderBytes> header{};
  std::size_t got = 0;
  while (got < header.size()) {
    const ssize_t n = read(fd, header.data() + got, header.size() - got);
    // A read may be interrupted or give fewer bytes than asked; the loop goes on from what it has.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got == 0) return THeader::Empty;
  if (got < header.size() ||
      std::string_view(reinterpret_cast<const char*>(header.data()), SqliteMagic.size()) != SqliteMagic ||
      BigEndian(header.data() + ApplicationIdAt) != ApplicationId)
    return THeader::NotOurs;
  version = BigEndian(header.data() + UserVersionAt);
  return version == FormatVersion ? THeader::Ours : THeader::OtherVersion;
}

// lstat looks at the name itself, so a link whose target is gone still counts as there.
bool Exists(const std::string& path) {
  struct stat facts {};
  return lstat(path.c_str(), &facts) == 0;
}

}  // namespace

// Judges the file first, builds a state when there is none or an empty file, and then resumes in
// either case, so that a new state passes the same lock, check and loading as an old one.
TRunState::TRunState(const std::string& path, const TRunIdentity& identity, bool keep_summary)
    : path_(path), keep_summary_(keep_summary) {
  // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; fstat then refuses it
  // as no regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Only ENOENT may lead to a new state; after another error a file may well be there.
  if (fd < 0 && errno != ENOENT)
    throw ERunState(ERunState::TWhy::Unwritable, "cannot open the state " + Quoted(path) + ": " + std::strerror(errno));
  if (fd < 0 && Exists(path))
    throw ERunState(ERunState::TWhy::NotAState,
                    "the state " + Quoted(path) + " is a link to a file that is not there; it is left as it is");
  bool begin = fd < 0;
  if (fd >= 0) {
    struct stat facts {};
    std::uint32_t version = 0;
    const bool regular = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    const THeader header = regular ? ReadHeader(fd, version) : THeader::NotOurs;
    // Must come before SQLite locks the file: under POSIX, closing any descriptor of a file drops
    // the process's record locks on it.
    close(fd);
    if (!regular)
      throw ERunState(ERunState::TWhy::NotAState, "the state " + Quoted(path) + " is not a regular file; it is left as it is");
    if (header == THeader::NotOurs)
      throw ERunState(ERunState::TWhy::NotAState, Quoted(path) + " is not a state of morvane2-grab; it is left as it is");
    if (header == THeader::OtherVersion)
      throw ERunState(ERunState::TWhy::NotAState, Quoted(path) + " is a state of another version of morvane2-grab (format " +
                      std::to_string(version) + ", this one reads " +
                      std::to_string(FormatVersion) + "); it is left as it is");
    begin = header == THeader::Empty;
  }
  if (begin) Begin(path, identity);
  Resume(path, &identity);
}

// No identity makes Resume check the file itself, and the look makes it return before Load.
TRunState::TRunState(const std::string& path, TLook& look) : path_(path) { Resume(path, nullptr, &look); }

TRunState::TLook TRunState::Look(const std::string& path) {
  TLook look;
  // Lives only for this call: the constructor fills look, and the destruction closes the database
  // and gives up its lock. While a run holds the state, this throws InUse.
  const TRunState state(path, look);
  return look;
}

// With statements still open, close_v2 puts the closing off until they are finalized, where
// sqlite3_close would refuse and leave the database open.
void TRunState::TClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

// Finalizes the statements before the members go, so that it does not matter in which order they
// are declared.
TRunState::~TRunState() { statements_.reset(); }

// Always throws. SQLite's message is that of its latest call, so call this before any other call
// on the database. Without a database SQLite could not even allocate the handle.
void TRunState::Fail(ERunState::TWhy why, const std::string& what) const {
  throw ERunState(why, "the state " + Quoted(path_) + " " + what + " (SQLite: " +
                  (db_ ? sqlite3_errmsg(db_.get()) : "out of memory") + ")");
}

void TRunState::Exec(const char* sql) {
  if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(ERunState::TWhy::Damaged, "could not be read");
}

// Builds the new state whole beside path, then moves it into place: where
// no file is, never over one that came meanwhile; over an empty file.
void TRunState::Begin(const std::string& path, const TRunIdentity& identity) {
  const std::string cannot = "cannot begin the state " + Quoted(path) + ": ";
  // SQLite would take a journal left there as this database's own.
  for (const char* suffix : {"-wal", "-journal"})
    if (Exists(path + suffix))
      throw ERunState(ERunState::TWhy::Unwritable, cannot + Quoted(path + suffix) +
                      " is there, the journal of another database; it is left as it is");
  // In the directory of path, because neither rename nor link works across file systems.
  std::string temporary = path + ".begin-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw ERunState(ERunState::TWhy::Unwritable, cannot + std::strerror(errno));
  close(fd);
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE, as mkstemp has already made the file.
  bool built = sqlite3_open_v2(temporary.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  // A file of its own until it is whole, built without a journal or a sync:
  // a run killed meanwhile leaves it unnamed, and one cut by a power loss
  // leaves a file the next run refuses, with nothing lost but the start.
  std::string sql = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN; PRAGMA application_id = " +
                    std::to_string(ApplicationId) + "; PRAGMA user_version = " + std::to_string(FormatVersion) + ";";
  sql += Schema;
  built = built && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  // The block finalizes its two statements before sqlite3_close below, which fails while a
  // statement is open.
  if (built) {
    TStatement fact(db, "INSERT INTO fact(option, value) VALUES (?1, ?2)");
    // No position is given, so SQLite numbers the rows upwards, and Resume reads the facts back in
    // the order of identity.
    for (const TRunFact& each : identity) {
      fact.Bind(1, each.option);
      if (each.value)
        fact.Bind(2, *each.value);
      else
        fact.BindNull(2);
      built = built && fact.Run();
    }
    TStatement summary(db, "UPDATE meta SET value = ?1 WHERE name = 'summary'");
    built = built && summary.Bind(1, std::int64_t{keep_summary_}).Run();
  }
  // The journal mode cannot change to WAL inside a transaction, hence after COMMIT. The mode is
  // stored in the file, so later openings find it.
  built = built && sqlite3_exec(db, "COMMIT; PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Copied now, since the message belongs to the handle that is closed next.
  const std::string error = db ? sqlite3_errmsg(db) : "out of memory";
  // The close stands first so that it runs even when building has failed.
  built = sqlite3_close(db) == SQLITE_OK && built;
  if (built) {
    struct stat facts {};
    const bool empty_there = stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_size == 0;
    if (empty_there) {
      built = rename(temporary.c_str(), path.c_str()) == 0;
    } else {
      // Unlike rename, link fails with EEXIST when the name is taken. On success the file has two
      // names for a moment, and the unlink leaves only path.
      built = link(temporary.c_str(), path.c_str()) == 0;
      // unlink may change errno, which the message below still needs from link.
      const int cause = errno;
      unlink(temporary.c_str());
      errno = cause;
    }
    if (!built) {
      const std::string why = errno == EEXIST ? "a file of that name came meanwhile" : std::strerror(errno);
      // Needed after a failed rename; after a failed link the name is already gone, and this does
      // nothing.
      unlink(temporary.c_str());
      throw ERunState(ERunState::TWhy::Unwritable, cannot + why);
    }
    return;
  }
  unlink(temporary.c_str());
  throw ERunState(ERunState::TWhy::Unwritable, cannot + error);
}

// Called with an identity to go on with a run, or with a look to report on one. Any failure
// throws, and db_ then closes what was opened.
void TRunState::Resume(const std::string& path, const TRunIdentity* identity, TLook* look) {
  if (!identity) {
    // Looked at by name: the same checks of what the file is, first.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ERunState(ERunState::TWhy::NotAState, "cannot open the state " + Quoted(path) + ": " + std::strerror(errno));
    struct stat facts {};
    std::uint32_t version = 0;
    const bool ours = fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && ReadHeader(fd, version) == THeader::Ours;
    close(fd);
    if (!ours) throw ERunState(ERunState::TWhy::NotAState, Quoted(path) + " is not a state of this version of morvane2-grab");
  }
  // Nothing is written here: the lock, the check and the reading only.
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before the result is checked: SQLite usually gives a handle even when opening fails, and
  // Fail reads the message from it.
  db_.reset(db);
  if (opened != SQLITE_OK) Fail(ERunState::TWhy::Damaged, "could not be opened");
  // Extended codes keep the basic one in the low byte, hence the masks below: 517 & 0xff is 5,
  // SQLITE_BUSY.
  sqlite3_extended_result_codes(db, 1);
  // One run at a time: the lock is taken by the first transaction and held
  // until the end, and without shared memory beside the file.
  Exec("PRAGMA locking_mode = EXCLUSIVE");
  if (const int code = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr); code != SQLITE_OK) {
    if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
      throw ERunState(ERunState::TWhy::InUse, "the state " + Quoted(path) + " is in use by another run");
    Fail(ERunState::TWhy::Damaged, "is damaged or could not be read; it is left as it is");
  }
  {
    // A sound database gives the single row "ok"; otherwise the rows describe what is wrong.
    TStatement check(db, "PRAGMA quick_check");
    if (!check.Ready() || check.Step() != SQLITE_ROW || check.Text(0) != "ok")
      Fail(ERunState::TWhy::Damaged, "is damaged; it is left as it is");
  }
  TRunIdentity kept_identity;
  {
    TStatement facts(db, "SELECT option, value FROM fact ORDER BY position");
    if (!facts.Ready()) Fail(ERunState::TWhy::Damaged, "is damaged; it is left as it is");
    int code;
    while ((code = facts.Step()) == SQLITE_ROW)
      kept_identity.push_back(
          {facts.Text(0), facts.Null(1) ? std::nullopt : std::optional<std::string>(facts.Text(1))});
    // The loop also ends on an error, and a list cut short would then pass for the facts of
    // another run.
    if (code != SQLITE_DONE) Fail(ERunState::TWhy::Damaged, "is damaged; it is left as it is");
  }
  // Returns with the transaction still open and nothing written; closing the database rolls it
  // back.
  if (look) {
    std::map<std::string, std::int64_t> meta;
    TStatement rows(db, "SELECT name, value FROM meta");
    while (rows.Ready() && rows.Step() == SQLITE_ROW) meta[rows.Text(0)] = rows.Integer(1);
    look->identity = std::move(kept_identity);
    look->finished = meta["finished"] != 0;
    look->records = static_cast<std::size_t>(meta["records"]);
    look->failed = static_cast<std::size_t>(meta["failed"]);
    if (meta["output_bytes"] >= 0)
      look->output = TOutputMark{static_cast<std::uint64_t>(meta["output_device"]),
                                 static_cast<std::uint64_t>(meta["output_inode"]),
                                 static_cast<std::uint64_t>(meta["output_bytes"])};
    return;
  }
  // Compared before Load, so another run's addresses are not read into memory first.
  if (const std::string difference = Difference(kept_identity, *identity); !difference.empty())
    throw ERunState(ERunState::TWhy::OtherRun, "the state " + Quoted(path) + " is of another run: " + difference);
  Load();
  Exec("COMMIT");
  // A commit reaches the file at once; the disk is synced at checkpoints,
  // so a power cut may take the last commits back, never half of one.
  Exec("PRAGMA synchronous = NORMAL");
  statements_ = std::make_unique<TStatements>(db);
  if (!statements_->Ready()) Fail(ERunState::TWhy::Damaged, "could not be prepared");
}

// Fills kept_ from the tables, within Resume's exclusive transaction. Each loop checks its last
// code, so that a read that breaks off counts as damage and not as a shorter state.
void TRunState::Load() {
  const auto damaged = [this] { Fail(ERunState::TWhy::Damaged, "is damaged; it is left as it is"); };
  std::map<std::string, std::int64_t> meta;
  {
    TStatement rows(db_.get(), "SELECT name, value FROM meta");
    if (!rows.Ready()) damaged();
    while (rows.Step() == SQLITE_ROW) meta[rows.Text(0)] = rows.Integer(1);
  }
  // Looking up a missing name in the map below would give 0, which could pass for a real count.
  for (const char* name : {"records", "failed", "finished", "sitemaps_read", "summary", "output_device",
                           "output_inode", "output_bytes"})
    if (!meta.count(name)) damaged();
  if ((meta["summary"] != 0) != keep_summary_)
    throw ERunState(ERunState::TWhy::OtherRun, "the state " + Quoted(path_) + " is of another run: it was begun " +
                    (keep_summary_ ? "without --summary, so a summary now would miss the pages before"
                                   : "with --summary, and this run is without it"));
  kept_.records = static_cast<std::size_t>(meta["records"]);
  kept_.failed = static_cast<std::size_t>(meta["failed"]);
  kept_.finished = meta["finished"] != 0;
  kept_.sitemaps_read = meta["sitemaps_read"] != 0;
  // A state that was begun but holds no record, no end and (see below) no address counts as a
  // fresh start.
  resumed_ = kept_.records > 0 || kept_.finished;
  if (meta["output_bytes"] >= 0)
    kept_.output = TOutputMark{static_cast<std::uint64_t>(meta["output_device"]),
                               static_cast<std::uint64_t>(meta["output_inode"]),
                               static_cast<std::uint64_t>(meta["output_bytes"])};
  {
    // A redirect's target counts only once the page it redirected is written.
    TStatement rows(db_.get(),
                    "SELECT a.text, a.depth, a.fate, r.fate = 3, a.taken FROM address a "
                    "LEFT JOIN address r ON r.text = a.reached_by ORDER BY a.taken");
    if (!rows.Ready()) damaged();
    int code;
    while ((code = rows.Step()) == SQLITE_ROW) {
      const std::int64_t fate = rows.Integer(2);
      // Checked before the cast, so that no number outside the known fates becomes a TFate.
      if (fate < 0 || fate > 3) damaged();
      // Say A redirects to B, so B's row names A in reached_by. Until A has fate 3 this is false,
      // and B, if merely Reached, is skipped; once A is written, B is kept. Without a redirecting
      // row the column is NULL, which also gives false.
      const bool reached = !rows.Null(3) && rows.Integer(3) != 0;
      TFate kept = static_cast<TFate>(fate);
      if (kept == TFate::Reached && !reached) continue;
      // An address that was parked and is also the target of a written page's redirect is kept as
      // Reached.
      if (kept == TFate::Parked && reached) kept = TFate::Reached;
      // New rows go on after the highest place kept: with 6 the highest, the next is 7, so ORDER
      // BY taken holds across runs.
      taken_ = std::max(taken_, rows.Integer(4) + 1);
      kept_.addresses.emplace_back(rows.Text(0), std::pair{static_cast<int>(rows.Integer(1)), kept});
    }
    if (code != SQLITE_DONE) damaged();
    resumed_ = resumed_ || !kept_.addresses.empty();
  }
  {
    TStatement rows(db_.get(), "SELECT origin, ok, status, partial, body, error FROM robots");
    if (!rows.Ready()) damaged();
    int code;
    while ((code = rows.Step()) == SQLITE_ROW)
      kept_.robots[rows.Text(0)] = {rows.Integer(1) != 0, static_cast<long>(rows.Integer(2)),
                                    rows.Integer(3) != 0, rows.Text(4), rows.Text(5)};
    if (code != SQLITE_DONE) damaged();
  }
  {
    TStatement rows(db_.get(), "SELECT address, written FROM refused");
    if (!rows.Ready()) damaged();
    int code;
    while ((code = rows.Step()) == SQLITE_ROW)
      kept_.refused[rows.Text(0)] = static_cast<std::size_t>(rows.Integer(1));
    if (code != SQLITE_DONE) damaged();
  }
  // Only a run with a summary needs the values; ORDER BY id gives them back in the order they were
  // committed.
  if (keep_summary_) {
    TStatement rows(db_.get(), "SELECT address, failed, vals FROM record ORDER BY id");
    if (!rows.Ready()) damaged();
    int code;
    while ((code = rows.Step()) == SQLITE_ROW) {
      TKeptRecord record;
      record.address = rows.Text(0);
      record.failed = rows.Integer(1) != 0;
      if (!DecodeValues(rows.Text(2), record)) damaged();
      kept_.summary.push_back(std::move(record));
    }
    if (code != SQLITE_DONE) damaged();
  }
}

// Writes one batch as one transaction: rows, counts and output mark come into the file together or
// not at all. On an error it rolls back and throws.
void TRunState::Commit(const TStateChanges& changes) {
  if (changes.Empty()) return;
  TStatements& s = *statements_;
  const auto fail = [&] {
    // Copied before the ROLLBACK, which would replace the message.
    const std::string error = sqlite3_errmsg(db_.get());
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw ERunState(ERunState::TWhy::Unwritable, "the state " + Quoted(path_) + " could not be written (SQLite: " + error + ")");
  };
  if (sqlite3_exec(db_.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  std::int64_t records = 0, failed = 0;
  using TKind = TStateChanges::TKind;
  // Applied in the order recorded, each change acting on the rows that the earlier ones left.
  for (const TStateChanges::TChange& change : changes.Changes()) {
    bool done = true;
    switch (change.kind) {
      case TKind::Took:
        // The place is used up even when the address is already there and keeps its old one; gaps
        // do no harm, as only the order counts.
        done = s.took.Bind(1, change.text).Bind(2, change.number).Bind(3, std::int64_t{change.flags}).Bind(4, taken_++).Run();
        break;
      case TKind::Reached:
        done = s.reached.Bind(1, change.text).Bind(2, change.number).Bind(3, change.other).Bind(4, taken_++).Run();
        break;
      case TKind::Robots:
        done = s.robots.Bind(1, change.text)
                   .Bind(2, std::int64_t{change.flags & 1})
                   .Bind(3, change.number)
                   .Bind(4, std::int64_t{(change.flags & 2) != 0})
                   .Bind(5, change.other)
                   .Bind(6, change.error)
                   .Run();
        break;
      case TKind::Wrote:
      case TKind::Refused:
        ++records;
        // For these two kinds flags is 0 or 1, so the sum is the number of failed records.
        failed += change.flags;
        if (change.kind == TKind::Wrote)
          done = s.wrote.Bind(1, change.text).Bind(2, taken_++).Run();
        else
          done = s.refused.Bind(1, change.text).Bind(2, change.number).Run();
        // Values are there only when the caller passed a record; the row then takes that record's
        // address, not the key of the change.
        if (done && change.values)
          done = s.record.Bind(1, change.other).Bind(2, std::int64_t{change.flags}).Bind(3, *change.values).Run();
        break;
    }
    if (!done) fail();
  }
  const auto set = [&](TStatement& statement, const char* name, std::int64_t value) {
    if (!statement.BindName(1, name).Bind(2, value).Run()) fail();
  };
  // Added to the stored totals, not put in their place: 40 kept records and 3 in this batch make
  // 43.
  if (records) set(s.add, "records", records);
  if (failed) set(s.add, "failed", failed);
  // In the same transaction as the counts, so the two cannot come apart in the file. A batch
  // without a mark leaves the previous one standing.
  if (const std::optional<TOutputMark>& mark = changes.OutputMark()) {
    set(s.meta, "output_device", static_cast<std::int64_t>(mark->device));
    set(s.meta, "output_inode", static_cast<std::int64_t>(mark->inode));
    set(s.meta, "output_bytes", static_cast<std::int64_t>(mark->bytes));
  }
  if (changes.ReadsSitemaps()) set(s.meta, "sitemaps_read", 1);
  if (changes.Ends()) set(s.meta, "finished", 1);
  if (sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

// ---- the writer

namespace {

// Batches waiting beside the one being committed: enough that the run's
// thread seldom waits, and no more, since each holds a batch of pages'
// changes.
constexpr std::size_t MostBatchesWaiting = 1;

}  // namespace

// The thread starts here and uses the mutex, the queue and the flags at once, so those members
// must be constructed before thread_.
TStateWriter::TStateWriter(TRunState& state) : state_(state), thread_([this] { Write(); }) {}

// Write still commits what waits before it returns, unless a commit has failed. An error this late
// reaches nobody; call Flush first to learn of it.
TStateWriter::~TStateWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

// Call with mutex_ held. The failure is not cleared, so every later Commit and Flush throws it
// again.
void TStateWriter::Rethrow() {
  if (failure_) std::rethrow_exception(failure_);
}

void TStateWriter::Commit(TStateChanges changes) {
  std::unique_lock lock(mutex_);
  // With one batch being committed and one waiting, a third call blocks here until the thread
  // takes the waiting one. A failure ends the wait too, or the caller could hang.
  changed_.wait(lock, [this] { return failure_ || waiting_.size() < MostBatchesWaiting; });
  Rethrow();
  waiting_.push_back(std::move(changes));
  lock.unlock();
  changed_.notify_all();
}

void TStateWriter::Flush() {
  std::unique_lock lock(mutex_);
  // An empty queue is not enough: the batch last taken from it may still be on its way to the
  // file, which writing_ tells.
  changed_.wait(lock, [this] { return failure_ || (waiting_.empty() && !writing_); });
  Rethrow();
}

// The thread's loop: it takes one batch at a time, in the order given, and holds the mutex except
// while committing.
void TStateWriter::Write() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    // After a failure later batches are dropped, since they build on the one that was lost. When
    // stopping, the loop returns only once nothing waits.
    if (waiting_.empty() || failure_) {
      if (stop_) return;
      waiting_.clear();
      continue;
    }
    TStateChanges changes = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    // Released for the slow part, so that the run's thread can queue the next batch meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      state_.Commit(changes);
    } catch (...) {
      // An exception that left the thread would end the program; kept here, it is thrown on the
      // caller's thread by Rethrow.
      failure = std::current_exception();
    }
    lock.lock();
    writing_ = false;
    if (failure) failure_ = failure;
    // Commit may be waiting for room and Flush for the end of the writing, both on this one
    // condition, so all are woken.
    changed_.notify_all();
  }
}

}  // namespace morvane
