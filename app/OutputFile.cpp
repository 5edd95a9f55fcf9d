// TOutputFile: the target's kind read first (through symbolic links), then
// either a new file beside it that is renamed over it at the end, or the
// target itself opened for writing.
#include "app/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace morvane {

namespace {

// A stream writes to the file this many bytes at a time.
constexpr std::size_t PieceBytes = 64 * 1024;

// Names tried for a replacement before giving up: each is random, so a
// clash is another program's file of the same pattern.
constexpr int ReplacementTries = 16;

// The folder a path is in, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.XXXXXX" beside path: hidden, and plainly this file's.
std::string ReplacementName(const std::string& target, unsigned random) {
  static constexpr char Digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i, random /= 36) suffix += Digits[random % 36];
  const std::string folder = FolderOf(target);
  return (folder == "/" ? "" : folder) + "/." + NameOf(target) + "." + suffix;
}

struct TRussianCause {
  int error;
  const char* text;
};

// The causes people meet, in the window's words; the rest by number.
constexpr std::array<TRussianCause, 17> RussianCauses = {{
    {ENOSPC, "на устройстве нет места"},
    {EDQUOT, "превышена дисковая квота"},
    {EACCES, "нет прав на запись"},
    {EPERM, "нет прав на запись"},
    {EROFS, "файловая система только для чтения"},
    {ENOENT, "нет такой папки"},
    {ENOTDIR, "часть пути не является папкой"},
    {EISDIR, "это папка"},
    {EIO, "ошибка ввода-вывода"},
    {EFBIG, "файл слишком велик"},
    {ENAMETOOLONG, "слишком длинное имя"},
    {ELOOP, "слишком много символических ссылок"},
    {ETXTBSY, "файл занят"},
    {EBUSY, "устройство или файл заняты"},
    {EPIPE, "читающая программа закрыла канал"},
    {ENXIO, "устройство недоступно"},
    {EMFILE, "открыто слишком много файлов"},
}};

}  // namespace

std::string TFileFailure::Text() const {
  std::string cause;
  switch (refusal) {
    case TRefusal::Socket:
      cause = "it is a socket";
      break;
    case TRefusal::UnreadPipe:
      cause = "it is a pipe that no program reads";
      break;
    case TRefusal::None:
      cause = std::strerror(error);
      break;
  }
  return "cannot write " + path + ": " + cause;
}

std::string TFileFailure::RussianText() const {
  std::string cause;
  switch (refusal) {
    case TRefusal::Socket:
      cause = "это сокет, а не файл";
      break;
    case TRefusal::UnreadPipe:
      cause = "это канал, из которого никто не читает";
      break;
    case TRefusal::None:
      cause = "системная ошибка " + std::to_string(error);
      for (const TRussianCause& known : RussianCauses)
        if (known.error == error) cause = known.text;
      break;
  }
  return "Не удалось записать " + path + ": " + cause;
}

TOutputFile::TOutputFile(std::string path, TReaders readers)
    : path_(std::move(path)), readers_(readers) {
  failure_.path = path_;
  Open();
}

TOutputFile::TOutputFile(int fd, std::string name) : path_(std::move(name)), fd_(fd), owned_(false) {
  failure_.path = path_;
}

TOutputFile::TOutputFile(std::string path, TAppend) : path_(std::move(path)) {
  failure_.path = path_;
  struct stat facts {};
  if (stat(path_.c_str(), &facts) == 0 &&
      (S_ISDIR(facts.st_mode) || S_ISSOCK(facts.st_mode) || S_ISFIFO(facts.st_mode))) {
    Open();  // refused, or a FIFO with its reader: as any output
    return;
  }
  OpenInPlace(O_CREAT | O_APPEND);
  if (fd_ >= 0 && fstat(fd_, &facts) == 0 && S_ISREG(facts.st_mode))
    place_ = TPlace{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino),
                    static_cast<std::uint64_t>(facts.st_size)};
}

std::optional<TOutputFile::TPlace> TOutputFile::Place() const { return place_; }

bool TOutputFile::CutTo(std::uint64_t bytes) {
  if (Failed() || !place_ || bytes > place_->end) return false;
  if (ftruncate(fd_, static_cast<off_t>(bytes)) != 0) {
    Fail(errno);
    return false;
  }
  place_->end = bytes;
  return true;
}

TOutputFile::~TOutputFile() {
  if (!ended_) Abandon();
}

void TOutputFile::Open() {
  struct stat facts {};
  if (stat(path_.c_str(), &facts) != 0) {
    if (errno != ENOENT) return Fail(errno);
    struct stat link {};
    // A link to nothing yet: its target is made, as writing through it would.
    if (lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return OpenInPlace(O_CREAT | O_TRUNC);
    return OpenReplacement(path_);
  }
  if (S_ISDIR(facts.st_mode)) return Fail(EISDIR);
  if (S_ISSOCK(facts.st_mode)) {
    failure_.refusal = TFileFailure::TRefusal::Socket;
    return;
  }
  if (S_ISFIFO(facts.st_mode)) {
    // Opening a FIFO for writing waits for a reader; with none, say so now.
    fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      if (errno != ENXIO) return Fail(errno);
      failure_.refusal = TFileFailure::TRefusal::UnreadPipe;
      return;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    return;
  }
  if (!S_ISREG(facts.st_mode)) return OpenInPlace(0);  // a device
  if (facts.st_nlink > 1) return OpenInPlace(O_TRUNC);
  char resolved[PATH_MAX];
  if (!realpath(path_.c_str(), resolved)) return Fail(errno);
  OpenReplacement(resolved);
  if (fd_ >= 0) {
    // As the old file was, as far as this user may make it so: another
    // user's file keeps its mode but becomes this user's.
    fchmod(fd_, readers_ == TReaders::OwnerAlone ? S_IRUSR | S_IWUSR : facts.st_mode & 07777);
    const int owner_kept = fchown(fd_, facts.st_uid, facts.st_gid);
    (void)owner_kept;
    return;
  }
  // A folder this user may not write into, with a file that it may: in place.
  if (failure_.error == EACCES || failure_.error == EPERM) {
    failure_ = {path_, 0, TFileFailure::TRefusal::None};
    OpenInPlace(O_TRUNC);
  }
}

void TOutputFile::OpenInPlace(int flags) {
  way_ = TWay::InPlace;
  fd_ = open(path_.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666);
  if (fd_ < 0) Fail(errno);
}

void TOutputFile::OpenReplacement(const std::string& target) {
  way_ = TWay::Replaced;
  target_ = target;
  std::random_device random;
  for (int i = 0; i < ReplacementTries; ++i) {
    std::string name = ReplacementName(target, random());
    // 0666 as for any new file: the umask applies, and an old file's mode
    // is given to it afterwards.
    fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
               readers_ == TReaders::OwnerAlone ? 0600 : 0666);
    if (fd_ >= 0) {
      replacement_ = std::move(name);
      return;
    }
    if (errno != EEXIST) return Fail(errno);
  }
  Fail(EEXIST);
}

void TOutputFile::Fail(int error) {
  if (!failure_.Failed()) failure_.error = error;
}

bool TOutputFile::Write(std::string_view bytes) {
  if (Failed() || ended_) return false;
  while (!bytes.empty()) {
    const ssize_t written = write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Fail(written < 0 ? errno : EIO);
      // A replacement that cannot be finished goes at once.
      if (way_ == TWay::Replaced) Abandon();
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
    if (place_) place_->end += static_cast<std::uint64_t>(written);
  }
  return true;
}

void TOutputFile::CloseFd() {
  if (fd_ >= 0 && owned_ && close(fd_) != 0) Fail(errno);
  fd_ = -1;
}

bool TOutputFile::Commit() {
  if (ended_) return !Failed();
  if (Failed()) {
    Abandon();
    return false;
  }
  ended_ = true;
  if (way_ == TWay::Replaced) {
    // On the disk before it takes the old file's place, so that a crash
    // leaves the old text or the new, never an empty file.
    if (fsync(fd_) != 0) Fail(errno);
    CloseFd();
    if (!Failed() && rename(replacement_.c_str(), target_.c_str()) != 0) Fail(errno);
    if (Failed()) unlink(replacement_.c_str());
    replacement_.clear();
  } else {
    CloseFd();
  }
  return !Failed();
}

void TOutputFile::Abandon() {
  if (ended_) return;
  ended_ = true;
  if (fd_ >= 0 && owned_) close(fd_);
  fd_ = -1;
  if (!replacement_.empty()) unlink(replacement_.c_str());
  replacement_.clear();
}

TOutputFileBuffer::TOutputFileBuffer(TOutputFile& file) : file_(file), buffer_(PieceBytes) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool TOutputFileBuffer::Flush() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return size == 0 || file_.Write(std::string_view(buffer_.data(), size));
}

TOutputFileBuffer::int_type TOutputFileBuffer::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize TOutputFileBuffer::xsputn(const char* bytes, std::streamsize count) {
  // A piece larger than the buffer goes straight out after what waits.
  if (count > epptr() - pptr()) {
    if (!Flush()) return 0;
    if (count >= static_cast<std::streamsize>(buffer_.size()))
      return file_.Write(std::string_view(bytes, static_cast<std::size_t>(count))) ? count : 0;
  }
  std::memcpy(pptr(), bytes, static_cast<std::size_t>(count));
  pbump(static_cast<int>(count));
  return count;
}

int TOutputFileBuffer::sync() { return Flush() ? 0 : -1; }

}  // namespace morvane
