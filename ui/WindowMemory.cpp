/*
 * Keeps what the window remembers between runs in one INI file: recent addresses, the window's
 * size, the script rendering choice and the download settings. The constructor loads the addresses
 * and the rendering choice into fields, while the size and the download settings are read from the
 * store when asked for. Every change is synced at once. Without a file the addresses and the
 * rendering choice still live in memory, the other values are dropped, and asking for them gives
 * nothing or the defaults.
 */
#include "ui/WindowMemory.h"

#include <QSettings>
#include <QStandardPaths>

#include <limits>

#include "ui/QtText.h"

namespace morvane {
namespace {
const QString AddressesKey = QStringLiteral("addresses");
const QString SizeKey = QStringLiteral("window/size");
const QString MaximisedKey = QStringLiteral("window/maximised");

// The downloads' settings, one key each.
const QString AgentKey = QStringLiteral("requests/agent");
const QString ProxyKey = QStringLiteral("requests/proxy");  // "system", "none" or "given"
const QString ProxyAddressKey = QStringLiteral("requests/proxy_address");
const QString ProxyUserKey = QStringLiteral("requests/proxy_user");
const QString CookieFileKey = QStringLiteral("requests/cookie_file");

// A bound of the downloads, its key and the values it may take.
struct TBoundKey {
  QString key;
  long long lowest, highest;
};
// The one bound whose lowest value is 1: a stored connect_timeout of 0 is passed over, while a
// stall_timeout of 0 is taken.
const TBoundKey ConnectKey{QStringLiteral("requests/connect_timeout"), 1, MostTimeoutSeconds};
const TBoundKey StallKey{QStringLiteral("requests/stall_timeout"), 0, MostTimeoutSeconds};
const TBoundKey TotalKey{QStringLiteral("requests/max_time"), 0, MostTimeoutSeconds};
const TBoundKey RateKey{QStringLiteral("requests/min_rate"), 0, std::numeric_limits<long>::max()};
const TBoundKey PageBytesKey{QStringLiteral("requests/max_page_bytes"), 0,
                             std::numeric_limits<long long>::max()};
const TBoundKey RedirectsKey{QStringLiteral("requests/max_redirects"), 0, MostRedirects};

// Leaves value alone when the key is absent, holds no number or is out of range, so the caller's
// default stands. The range is tested before the cast, since narrowing first could turn a huge
// number into one that looks valid.
template <typename TNumber>
void ReadBound(const QSettings& settings, const TBoundKey& bound, TNumber& value) {
  bool ok = false;
  const long long kept = settings.value(bound.key).toLongLong(&ok);
  if (ok && kept >= bound.lowest && kept <= bound.highest) value = static_cast<TNumber>(kept);
}

const char* ProxyWord(TProxySettings::TKind kind) {
  switch (kind) {
    case TProxySettings::TKind::None:
      return "none";
    case TProxySettings::TKind::Given:
      return "given";
    case TProxySettings::TKind::Environment:
      break;
  }
  // Reading this word back matches neither "none" nor "given", so the default proxy settings stay.
  return "system";
}
const QString RenderKey = QStringLiteral("request/render_scripts");
}  // namespace

// With an empty name settings_ stays null, which every method that touches the store must check
// first.
TWindowMemory::TWindowMemory(const QString& file) {
  if (file.isEmpty()) return;
  settings_ = std::make_unique<QSettings>(file, QSettings::IniFormat);
  addresses_ = TRecentAddresses(settings_->value(AddressesKey).toStringList());
  render_scripts_ = settings_->value(RenderKey, false).toBool();
}

TWindowMemory::~TWindowMemory() = default;

// The generic location carries no application name, so the program's own folder is added here.
QString TWindowMemory::UserFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/morvane2/morvane2.conf");
}

QString TWindowMemory::UserDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/morvane2");
}

void TWindowMemory::RememberAddress(const QString& address) {
  addresses_.Add(address);
  if (!settings_) return;
  settings_->setValue(AddressesKey, addresses_.List());
  settings_->sync();  // a window closed during a request ends the program at once
}

// The size key alone decides whether a size was kept; a missing maximised key reads as false.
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

namespace morvane {

// Begins with the defaults and replaces only what the store holds in usable form, so a file edited
// by hand cannot bring in a refused User-Agent or a bound out of range.
TRequestSettings TWindowMemory::RequestSettings() const {
  TRequestSettings kept;
  if (!settings_) return kept;
  TFetchSettings& fetch = kept.fetch;
  const std::string agent = settings_->value(AgentKey, Utf8(fetch.agent)).toString().toStdString();
  if (!agent.empty() && AgentProblem(agent).empty()) fetch.agent = agent;
  if (const QString proxy = settings_->value(ProxyKey).toString(); proxy == QLatin1String("none")) {
    fetch.proxy.kind = TProxySettings::TKind::None;
  } else if (proxy == QLatin1String("given")) {
    const TProxyParse given =
        ParseProxy(settings_->value(ProxyAddressKey).toString().toStdString());
    // An address that does not parse leaves the whole proxy at its default, the user included. The
    // user is set after the assignment, which would otherwise overwrite it.
    if (given.problem.empty()) {
      fetch.proxy = given.settings;
      fetch.proxy.user = settings_->value(ProxyUserKey).toString().toStdString();
    }
  }
  kept.cookie_file = settings_->value(CookieFileKey).toString().toStdString();
  // Each bound is judged alone: one bad entry keeps its default and the rest still load.
  ReadBound(*settings_, ConnectKey, fetch.connect_timeout_seconds);
  ReadBound(*settings_, StallKey, fetch.stall_timeout_seconds);
  ReadBound(*settings_, TotalKey, fetch.total_timeout_seconds);
  ReadBound(*settings_, RateKey, fetch.min_bytes_per_second);
  ReadBound(*settings_, PageBytesKey, fetch.max_page_bytes);
  ReadBound(*settings_, RedirectsKey, fetch.max_redirects);
  return kept;
}

// Writes the same keys that RequestSettings() reads, so the two must change together. Nothing is
// checked here; the checks are made on reading.
void TWindowMemory::RememberRequestSettings(const TRequestSettings& kept) {
  if (!settings_) return;
  const TFetchSettings& fetch = kept.fetch;
  settings_->setValue(AgentKey, Utf8(fetch.agent));
  settings_->setValue(ProxyKey, QLatin1String(ProxyWord(fetch.proxy.kind)));
  settings_->setValue(ProxyAddressKey, Utf8(fetch.proxy.address));
  settings_->setValue(ProxyUserKey, Utf8(fetch.proxy.user));
  settings_->setValue(CookieFileKey, Utf8(kept.cookie_file));
  settings_->setValue(ConnectKey.key, static_cast<qlonglong>(fetch.connect_timeout_seconds));
  settings_->setValue(StallKey.key, static_cast<qlonglong>(fetch.stall_timeout_seconds));
  settings_->setValue(TotalKey.key, static_cast<qlonglong>(fetch.total_timeout_seconds));
  settings_->setValue(RateKey.key, static_cast<qlonglong>(fetch.min_bytes_per_second));
  settings_->setValue(PageBytesKey.key, static_cast<qulonglong>(fetch.max_page_bytes));
  settings_->setValue(RedirectsKey.key, static_cast<qlonglong>(fetch.max_redirects));
  settings_->sync();
}

}  // namespace morvane
