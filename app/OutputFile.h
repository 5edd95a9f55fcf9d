// Writing a file as editors save one, for every file the program writes
// (the window's saves, the crawl dialog's, morvane2-grab's --output and
// --summary): what was there is never destroyed by accident.
//
// - A regular file with one name is replaced whole: the text goes to a new
//   file beside it, which takes its name (and its mode) only once all of it
//   is written, so a failure leaves the old file as it was.
// - A regular file with more than one name (hard links) is written in place,
//   so that every name keeps the new text; a symbolic link is followed.
// - A device or a FIFO is written in place, never replaced; a FIFO that no
//   program reads is refused at once rather than waited on, and a socket is
//   refused, as is a folder.
// - Appended, for a run that goes on in its file where an earlier part of it
//   stopped: the target is written in place from its end, and a regular
//   file may be cut back first to what is known to be whole.
// Every failure names the file and the cause.
#pragma once

#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Why a file could not be written.
struct TFileFailure {
  // What was refused before any byte went out, beside the system's errors.
  enum class TRefusal { None, Socket, UnreadPipe };
  std::string path;
  int error = 0;  // errno, when the system said no
  TRefusal refusal = TRefusal::None;

  bool Failed() const { return error != 0 || refusal != TRefusal::None; }
  // "cannot write PATH: No space left on device", for morvane2-grab.
  std::string Text() const;
  // «Не удалось записать PATH: на устройстве нет места», for the window.
  std::string RussianText() const;
};

class TOutputFile {
 public:
  // How the file is written, as the kind of its target decides.
  enum class TWay { Replaced, InPlace };

  // Who may read a file this makes or replaces: as any new file (the
  // umask's say, or the old file's mode), or its owner alone (a secret, such
  // as a cookie jar). A file written in place keeps its mode either way.
  enum class TReaders { AsUsual, OwnerAlone };

  // Opens path for writing (see the top of this file); Failure() says why
  // it could not be.
  explicit TOutputFile(std::string path, TReaders readers = TReaders::AsUsual);
  // An open descriptor the caller keeps (standard output), written in place
  // under name.
  TOutputFile(int fd, std::string name);
  // Opens path to append to it (made where it is not there); a FIFO, a
  // socket or a folder as above.
  enum class TAppend { Append };
  TOutputFile(std::string path, TAppend);
  // A file neither committed nor abandoned is abandoned.
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // All of bytes, or false on this or an earlier failure.
  bool Write(std::string_view bytes);
  // The end of the text: a replacement takes the file's place, a file
  // written in place is closed. False on failure, which for a replacement
  // leaves the old file as it was.
  bool Commit();
  // No more is written: a replacement is dropped, and the old file stays.
  void Abandon();

  // Where a regular file written in place is: which file it is and its
  // length now, what this object wrote included. nullopt for another kind.
  struct TPlace {
    std::uint64_t device = 0, inode = 0;
    std::uint64_t end = 0;
  };
  std::optional<TPlace> Place() const;
  // An appended regular file cut back to its first bytes, before anything
  // is written; false (and a failure) when it cannot be.
  bool CutTo(std::uint64_t bytes);

  TWay Way() const { return way_; }
  const TFileFailure& Failure() const { return failure_; }
  bool Failed() const { return failure_.Failed(); }

 private:
  void Open();
  void OpenInPlace(int flags);
  void OpenReplacement(const std::string& target);
  void Fail(int error);
  void CloseFd();

  std::string path_;
  std::string replacement_;  // the new file beside the target, while it is written
  std::string target_;       // what the replacement takes the place of
  int fd_ = -1;
  bool owned_ = true;  // fd_ is closed by this object
  bool ended_ = false;
  std::optional<TPlace> place_;  // an in-place regular file's, kept as bytes go out
  TWay way_ = TWay::InPlace;
  TReaders readers_ = TReaders::AsUsual;
  TFileFailure failure_;
};

// A stream buffer that writes into a TOutputFile in pieces, so that a large
// text goes out without being gathered whole first. The file's failure is
// the stream's: a failed write sets its badbit.
class TOutputFileBuffer : public std::streambuf {
 public:
  explicit TOutputFileBuffer(TOutputFile& file);

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  bool Flush();

  TOutputFile& file_;
  std::vector<char> buffer_;
};

}  // namespace morvane
