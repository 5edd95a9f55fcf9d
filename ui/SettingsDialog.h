// «Настройки»: how the window's downloads (Start and the crawl dialog)
// introduce themselves and which way they go: the User-Agent, the proxy
// (none, the system's, or one given by hand), the cookie file, and the
// bounds of each download. The dialog shows and forwards: its values are
// checked by the grabber's own rules (Identity.h, Proxy.h, Cookies.h), and
// one that cannot be taken is marked in place while the dialog stays open.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

#include "app/fetch/Cookies.h"
#include "app/fetch/RequestSettings.h"
#include "ui/ErrorMark.h"

class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace morvane {

// Why the cookie file at path could not be read, in the window's words;
// "" when it could.
QString CookieProblemText(const QString& path, const TCookieJar::TRead& read);

class TSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // The cookie file a person picks, given the one now chosen; "" when they
  // give up. A file dialog unless set (tests set their own).
  using TFileChooser = std::function<QString(QWidget* parent, const QString& current)>;

  explicit TSettingsDialog(const TRequestSettings& settings, QWidget* parent = nullptr);

  // What the dialog was given, or what it took when it was accepted.
  const TRequestSettings& Settings() const { return settings_; }
  void SetFileChooser(TFileChooser chooser) { choose_file_ = std::move(chooser); }

 public slots:
  // Takes the values when every one can be taken; else marks the first
  // that cannot and stays open.
  void accept() override;
  void RestoreDefaults();
  void ChooseCookieFile();

 private:
  void BuildControls();
  void ShowSettings(const TRequestSettings& settings);
  void ShowProxyChoice();
  bool TakeAgent(TFetchSettings& fetch);
  bool TakeProxy(TFetchSettings& fetch);
  bool TakeCookieFile(std::string& path);
  void TakeBounds(TFetchSettings& fetch) const;

  TRequestSettings settings_;
  TFileChooser choose_file_;

  QLineEdit* AgentEdit = nullptr;
  QRadioButton* NoProxyButton = nullptr;
  QRadioButton* SystemProxyButton = nullptr;
  QRadioButton* GivenProxyButton = nullptr;
  QLineEdit* ProxyEdit = nullptr;
  QLineEdit* ProxyUserEdit = nullptr;
  QLineEdit* ProxyPasswordEdit = nullptr;
  QLineEdit* CookieFileEdit = nullptr;
  QPushButton* CookieFileButton = nullptr;
  QSpinBox* ConnectBox = nullptr;
  QSpinBox* StallBox = nullptr;
  QSpinBox* TotalBox = nullptr;
  QSpinBox* RateBox = nullptr;
  QSpinBox* PageSizeBox = nullptr;  // MiB
  QSpinBox* RedirectsBox = nullptr;
  QDialogButtonBox* Buttons = nullptr;

  TErrorMark agent_mark_{nullptr};
  TErrorMark proxy_mark_{nullptr};
  TErrorMark cookie_mark_{nullptr};
};

}  // namespace morvane
