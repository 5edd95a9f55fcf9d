#include "ui/WindowMemory.h"

#include <QSettings>
#include <QStandardPaths>

namespace morvane {
namespace {
const QString AddressesKey = QStringLiteral("addresses");
const QString SizeKey = QStringLiteral("window/size");
const QString MaximisedKey = QStringLiteral("window/maximised");
const QString RenderKey = QStringLiteral("request/render_scripts");
}  // namespace

TWindowMemory::TWindowMemory(const QString& file) {
  if (file.isEmpty()) return;
  settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  addresses_ = TRecentAddresses(settings_->value(AddressesKey).toStringList());
  render_scripts_ = settings_->value(RenderKey, false).toBool();
}

TWindowMemory::~TWindowMemory() = default;

QString TWindowMemory::UserFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/morvane2/morvane2.conf");
}

void TWindowMemory::RememberAddress(const QString& address) {
  addresses_.Add(address);
  if (!settings_) return;
  settings_->setValue(AddressesKey, addresses_.List());
  settings_->sync();  // a window closed during a request ends the program at once
}

std::optional<TWindowSize> TWindowMemory::WindowSize() const {
  if (!settings_ || !settings_->contains(SizeKey)) return std::nullopt;
  return TWindowSize{settings_->value(SizeKey).toSize(), settings_->value(MaximisedKey).toBool()};
}

void TWindowMemory::RememberRenderScripts(bool render) {
  render_scripts_ = render;
  if (!settings_) return;
  settings_->setValue(RenderKey, render);
  settings_->sync();
}

void TWindowMemory::RememberWindowSize(const TWindowSize& size) {
  if (!settings_) return;
  settings_->setValue(SizeKey, size.normal);
  settings_->setValue(MaximisedKey, size.maximised);
  settings_->sync();
}

}  // namespace morvane
