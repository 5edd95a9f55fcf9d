// Addresses one a line, for --batch: from a file descriptor, read on a
// thread of its own so that a slow pipe never holds the downloads up, and
// only as far ahead as a bounded queue holds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace morvane {

// Where a batch takes its addresses from. Next never waits: nullopt means
// none is there yet, or none will come once Ended().
class TAddressSource {
 public:
  virtual ~TAddressSource() = default;
  virtual std::optional<std::string> Next() = 0;
  virtual bool Ended() = 0;
  // Called, from any thread, when a line comes or the input ends. Once
  // OnReady returns, the call given before is neither called nor running,
  // so that what it uses may go; it must not be asked for while holding a
  // lock that the call takes.
  virtual void OnReady(std::function<void()> ready) = 0;
  // No more lines are wanted.
  virtual void Stop() = 0;
  // Once Ended(): whether the input was read to its end, not cut by an
  // error.
  virtual bool ReadWhole() { return true; }
};

// What a batch makes of one line of its list: blank lines and lines that
// start with '#' are skipped, a line that is no address gets a record that
// says so (reason), and every other one is requested once, however often and
// however spelt the list gives it. A line is taken as written or not at all:
// one that holds a zero byte or is longer than MostAddressBytes is refused,
// never fetched up to the zero or the cut.
struct TListLine {
  enum class Kind { Skipped, Refused, Requested };
  Kind kind = Kind::Skipped;
  std::string address;  // Requested: as the download takes it
  std::string key;      // Requested: one for every spelling of one page
  std::string reason;   // Refused: why, for its record
};
TListLine ReadListLine(std::string_view line);

// Why a line was refused beside AddressRefusedReason (fetch/Address.h).
extern const std::string_view ZeroByteLineReason;
std::string LongLineReason();

// A longer line is cut here (it cannot be an address anyway, and it is
// refused); the rest of it up to its line end is read and dropped.
inline constexpr std::size_t MostLineBytes = 64 * 1024;

class TLineReader : public TAddressSource {
 public:
  // Reads fd until its end; the descriptor stays the caller's.
  explicit TLineReader(int fd);
  ~TLineReader() override;
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

  // Lines without their line ends (LF or CR LF), the first without a
  // byte-order mark.
  std::optional<std::string> Next() override;
  bool Ended() override;
  void OnReady(std::function<void()> ready) override;
  void Stop() override;
  // Why reading ended early, "" when it reached the end of the input.
  std::string Error();
  bool ReadWhole() override { return Error().empty(); }

 private:
  void Read();
  void Push(std::string line);
  void TellReady();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::deque<std::string> lines_;
  // Held while the ready call runs and while it is replaced.
  std::mutex ready_mutex_;
  std::function<void()> ready_;  // under ready_mutex_
  bool ended_ = false;
  bool stopped_ = false;
  bool first_line_ = true;  // on the reading thread
  std::string error_;
  std::thread thread_;
};

}  // namespace morvane
