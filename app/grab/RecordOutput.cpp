// TRecordOutput: a record is written into a stream buffer of its own, which
// takes the file's lock only when its first piece must go out.
#include "app/grab/RecordOutput.h"

#include <ostream>

#include "app/text/TerminalText.h"

namespace morvane {

namespace {

// A record up to this size goes out in one write.
constexpr std::size_t PieceBytes = 64 * 1024;

}  // namespace

// One record's stream buffer: pieces go to the file under its lock, held
// from the first piece to the last.
class TRecordOutput::TPieces : public std::streambuf {
 public:
  TPieces(TOutputFile& file, std::mutex& mutex, bool terminal)
      : file_(file), mutex_(mutex, std::defer_lock), terminal_(terminal), buffer_(PieceBytes) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  // The rest, and whether the file took all of it.
  bool End() {
    const bool flushed = Flush();
    if (terminal_) {
      std::string rest;
      visible_.Finish(rest);
      if (!rest.empty()) Give(rest);
    }
    return flushed && !file_.Failed();
  }

 protected:
  int_type overflow(int_type c) override {
    if (!Flush()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  bool Flush() {
    const std::string_view piece(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (piece.empty()) return true;
    if (!terminal_) return Give(piece);
    visible_text_.clear();
    visible_.Append(piece, visible_text_);
    return Give(visible_text_);
  }
  bool Give(std::string_view text) {
    if (!mutex_.owns_lock()) mutex_.lock();
    return file_.Write(text);
  }

  TOutputFile& file_;
  std::unique_lock<std::mutex> mutex_;
  const bool terminal_;
  std::vector<char> buffer_;
  TTerminalText visible_;
  std::string visible_text_;
};

TRecordOutput::TRecordOutput(TOutputFile& file, RecordFormat format, TCsvCells cells,
                             TSourceInLine source, bool terminal)
    : file_(file), format_(format), cells_(cells), source_(source), terminal_(terminal) {}

bool TRecordOutput::Begin() {
  if (format_ != RecordFormat::Csv) return true;
  const std::lock_guard lock(mutex_);
  if (!file_.Write(CsvHeader())) failed_.store(true);
  return !failed_.load();
}

bool TRecordOutput::Write(const TPageRecord& record) {
  if (failed_.load()) return false;
  TPieces pieces(file_, mutex_, terminal_);
  std::ostream out(&pieces);
  if (format_ == RecordFormat::Csv)
    WriteCsvRows(record, cells_, out);
  else
    WriteJsonLine(record, out, source_);
  if (!pieces.End()) failed_.store(true);
  return !failed_.load();
}

}  // namespace morvane
