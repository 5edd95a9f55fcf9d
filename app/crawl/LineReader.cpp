// TLineReader: poll, read, split; the reading thread looks whether it is
// stopped between reads, so that a pipe that never ends cannot keep it.
#include "app/crawl/LineReader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/fetch/Address.h"
#include "app/crawl/Address.h"
#include "app/main.h"
#include "app/text/Trimmed.h"

namespace morvane {

namespace {

// Lines read ahead of the run: enough to keep the downloads fed.
constexpr std::size_t MostLinesAhead = 1024;
// The longest a silent pipe keeps the reading thread from seeing a stop.
constexpr int PollMs = 100;
constexpr std::size_t ChunkBytes = 64 * 1024;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view text) { return TrimmedOf(text, " \t\r\n\f\v"); }

}  // namespace

const std::string_view ZeroByteLineReason = "The line holds a zero byte, which no address may";

std::string LongLineReason() {
  return "The line is longer than " + std::to_string(MostAddressBytes) +
         " bytes, the longest address taken";
}

TListLine ReadListLine(std::string_view line) {
  TListLine read;
  const std::string_view text = Trimmed(line);
  if (text.empty() || text.front() == '#') return read;
  // Set ahead of the checks so that each early return below is a refusal; only a line that passes
  // them all becomes Requested.
  read.kind = TListLine::Kind::Refused;
  if (line.find('\0') != std::string_view::npos) {
    read.reason = ZeroByteLineReason;
    return read;
  }
  // The line is measured untrimmed, so a short address padded with spaces past the bound is
  // refused too.
  if (line.size() > MostAddressBytes) {
    read.reason = LongLineReason();
    return read;
  }
  read.address = AddressForRequest(text);
  if (!LooksLikeAddress(read.address)) {
    read.reason = AddressRefusedReason;
    read.address.clear();
    return read;
  }
  read.kind = TListLine::Kind::Requested;
  const std::optional<TAddress> normal = NormalAddress(read.address);
  // An address with no normal form is its own key, so only the same spelling matches it.
  read.key = normal ? normal->text : read.address;
  return read;
}

// The thread starts at once and uses the other members, so thread_ must stay the last one
// declared.
TLineReader::TLineReader(int fd) : fd_(fd), thread_([this] { Read(); }) {}

TLineReader::~TLineReader() {
  // Without the stop, join could wait for ever on a full queue or an endless pipe.
  Stop();
  thread_.join();
}

void TLineReader::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that Push cannot miss the wake-up between testing its condition and
    // going to sleep.
    stopped_ = true;
  }
  room_.notify_all();
}

std::optional<std::string> TLineReader::Next() {
  std::lock_guard lock(mutex_);
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  room_.notify_all();
  return line;
}

bool TLineReader::Ended() {
  std::lock_guard lock(mutex_);
  // Lines queued before a stop can still be taken, so the end waits for an empty queue.
  return (ended_ || stopped_) && lines_.empty();
}

void TLineReader::OnReady(std::function<void()> ready) {
  // Waits for a running call to finish. The call itself must therefore not come back here, or it
  // would lock a mutex its own thread holds.
  std::lock_guard lock(ready_mutex_);
  ready_ = std::move(ready);
}

void TLineReader::TellReady() {
  std::lock_guard lock(ready_mutex_);
  if (ready_) ready_();
}

std::string TLineReader::Error() {
  std::lock_guard lock(mutex_);
  return error_;
}

void TLineReader::Push(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A list saved with a byte-order mark (as Notepad saves UTF-8) starts with
  // one; it is no part of the first address.
  if (std::exchange(first_line_, false) && line.starts_with(ByteOrderMark))
    line.erase(0, ByteOrderMark.size());
  {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return stopped_ || lines_.size() < MostLinesAhead; });
    // A stop also ends the wait for room, and the line in hand is dropped.
    if (stopped_) return;
    lines_.push_back(std::move(line));
  }
  // Called with mutex_ released, since the ready call may itself take lines with Next.
  TellReady();
}

void TLineReader::Read() {
  std::string line;
  bool cut = false;  // the line passed the bound; the rest of it is dropped
  char chunk[ChunkBytes];
  std::string error;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) break;
    }
    pollfd waiting{fd_, POLLIN, 0};
    const int polled = poll(&waiting, 1, PollMs);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    // A hang-up also gets here, and read then returns what is left or 0 for the end.
    const ssize_t got = polled < 0 ? -1 : read(fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = std::strerror(errno);
    if (got <= 0) break;
    for (std::string_view rest(chunk, static_cast<std::size_t>(got)); !rest.empty();) {
      const std::size_t end = rest.find('\n');
      const std::string_view piece = rest.substr(0, end);
      // Only what still fits is added: with 65530 bytes held and a piece of 10, 6 are taken and
      // the line stands at 65536.
      if (!cut) line.append(piece.substr(0, MostLineBytes - std::min(MostLineBytes, line.size())));
      cut = line.size() >= MostLineBytes;
      // No line end in this chunk: line and cut carry over to the next read.
      if (end == std::string_view::npos) break;
      Push(std::move(line));
      // A moved-from string has no specified content, so it is emptied before the next line is
      // gathered.
      line.clear();
      cut = false;
      rest.remove_prefix(end + 1);
    }
  }
  // The last line of the input may lack its line end.
  if (!line.empty()) Push(std::move(line));
  {
    std::lock_guard lock(mutex_);
    // Set after the last Push and together with the error, so that whoever sees ended_ has every
    // line queued and the reason at hand.
    ended_ = true;
    error_ = error;
  }
  TellReady();
}

}  // namespace morvane
