// What the window keeps from one run to the next, in a settings file: the
// addresses that brought a page, the window's last size, whether pages are
// rendered with their scripts, and the settings of its downloads (but the
// proxy's password, which is a secret and is never written there).
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "app/fetch/RequestSettings.h"
#include "ui/RecentAddresses.h"

class QSettings;

namespace morvane {

// The window's size as it was closed.
struct TWindowSize {
  QSize normal;  // when neither maximised nor minimised
  bool maximised = false;
};

class TWindowMemory {
 public:
  // Keeps to the settings file at file; with "" it keeps nothing beyond the
  // window's own life (the window's tests are given a file of their own).
  explicit TWindowMemory(const QString& file);
  ~TWindowMemory();
  TWindowMemory(const TWindowMemory&) = delete;
  TWindowMemory& operator=(const TWindowMemory&) = delete;

  // The person's own file: morvane2/morvane2.conf in the desktop's folder for
  // settings (~/.config unless XDG_CONFIG_HOME says otherwise).
  static QString UserFile();
  // The person's folder for what the window keeps beside its settings (a
  // crawl stopped, to be taken up again): morvane2 in the desktop's folder
  // for data (~/.local/share unless XDG_DATA_HOME says otherwise).
  static QString UserDataFolder();

  const QStringList& Addresses() const { return addresses_.List(); }
  void RememberAddress(const QString& address);

  // nullopt before a size was ever kept.
  std::optional<TWindowSize> WindowSize() const;
  void RememberWindowSize(const TWindowSize& size);

  // The defaults where nothing was kept, or what was kept is no setting.
  TRequestSettings RequestSettings() const;
  void RememberRequestSettings(const TRequestSettings& settings);

  // «Выполнять скрипты страницы»; off before it was ever set.
  bool RenderScripts() const { return render_scripts_; }
  void RememberRenderScripts(bool render);

 private:
  std::unique_ptr<QSettings> settings_;  // null when nothing is kept
  TRecentAddresses addresses_;
  bool render_scripts_ = false;
};

}  // namespace morvane
