#include "ui/WholeFile.h"

#include <QSaveFile>

#include <streambuf>
#include <vector>

namespace morvane {
namespace {

// A stream buffer that hands what it gathers to a device, so that a large
// text goes to the file in pieces rather than being copied whole first.
class TDeviceBuffer : public std::streambuf {
 public:
  explicit TDeviceBuffer(QIODevice& device) : device_(device) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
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
    const qint64 size = pptr() - pbase();
    const bool written = size == 0 || device_.write(pbase(), size) == size;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written;
  }

  QIODevice& device_;
  std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

// Why a file could not be written, in the window's words; the system's own
// message would read in the system's language.
QString Reason(const QFileDevice& file) {
  switch (file.error()) {
    case QFileDevice::OpenError:
      return QStringLiteral("файл не открывается: нет такой папки, нет прав или это папка");
    case QFileDevice::PermissionsError:
      return QStringLiteral("нет прав на запись");
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
      return QStringLiteral("запись не удалась: нет места на диске?");
    default:
      return QStringLiteral("ошибка файла");
  }
}

}  // namespace

QString WriteWholeFile(const QString& path, const std::function<void(std::ostream&)>& write) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Reason(file);
  TDeviceBuffer buffer(file);
  std::ostream out(&buffer);
  write(out);
  out.flush();
  if (!out) {
    const QString reason = Reason(file);
    file.cancelWriting();
    return reason;
  }
  if (!file.commit()) return Reason(file);
  return {};
}

}  // namespace morvane
