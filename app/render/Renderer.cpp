// TRenderer: the browser is shared by the tabs that render at once; one
// that fails is killed and dropped, and the next page starts another,
// unless starting has already failed MostFailedStarts times in a row.
#include "app/render/Renderer.h"

#include <unistd.h>

#include "app/fetch/Address.h"
#include "app/text/AsciiCase.h"
#include "app/render/BrowserProcess.h"
#include "app/render/DevTools.h"
#include "app/render/PageRender.h"

namespace morvane {

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// A browser that has not answered by then will not.
constexpr auto StartWait = 30s;
// Starts that fail one after another before every later page fails at once
// with the same reason, rather than waiting for yet another start.
constexpr unsigned MostFailedStarts = 2;
// How often a page waiting for a tab looks at its cancel.
constexpr auto CancelPoll = 100ms;

}  // namespace

class TRenderer::TBrowser {
 public:
  explicit TBrowser(const std::string& program)
      : process_(program), devtools_(process_.CommandFd(), process_.AnswerFd()) {
    try {
      devtools_.Call("", "Browser.getVersion", TDevTools::TJson::object(), TClock::now() + StartWait);
    } catch (const ERender& error) {
      std::string reason = "the browser " + program + " did not start (" + error.what() + ")";
      if (const std::string log = process_.LogTail(); !log.empty()) reason += ": " + log;
      throw ERender(reason);
    }
  }
  TDevTools& DevTools() { return devtools_; }
  TBrowserJarNames& JarNames() { return jar_names_; }
  void Kill() { process_.Kill(); }
  pid_t Pid() const { return process_.Pid(); }

 private:
  TBrowserProcess process_;
  TDevTools devtools_;  // after the process, whose pipe it reads, and before it in the end
  TBrowserJarNames jar_names_;
};

void TakeFetchBounds(TRenderSettings& render, const TFetchSettings& fetch) {
  render.agent = fetch.agent;
  render.max_page_bytes = fetch.max_page_bytes;
  render.total_timeout_seconds = fetch.total_timeout_seconds;
}

bool Renderable(const TFetchedPage& page) {
  if (!page.ok || WebOnly(page.final_address)) return false;
  const std::string_view type = page.content_type;
  const std::string_view mime = type.substr(0, type.find(';'));
  const std::size_t first = mime.find_first_not_of(" \t");
  const std::string_view name =
      first == std::string_view::npos ? std::string_view() : mime.substr(first, mime.find_last_not_of(" \t") + 1 - first);
  return name.empty() || EqualsAsciiNoCase(name, "text/html") ||
         EqualsAsciiNoCase(name, "application/xhtml+xml");
}

void ChooseCharset(TFetchedPage& page, std::string_view charset) {
  if (charset.empty()) return;
  const std::string_view type = page.content_type;
  std::string mime(type.substr(0, type.find(';')));
  if (mime.find_first_not_of(" \t") == std::string::npos) mime = "text/html";
  page.content_type = mime + "; charset=" + std::string(charset);
}

TRenderer::TRenderer(TRenderSettings settings)
    : settings_(std::move(settings)), free_tabs_(std::max(settings_.tabs, 1u)) {}

TRenderer::~TRenderer() = default;

TFetchedPage TRenderer::Render(const TFetchedPage& downloaded, std::string_view asked,
                               const TNavigationRule& navigation, const std::atomic<bool>& cancelled,
                               TPageRequests& requests) {
  if (!Renderable(downloaded) || !TakeTab(cancelled)) return downloaded;
  struct TTabBack {
    TRenderer& renderer;
    ~TTabBack() { renderer.GiveTab(); }
  } tab_back{*this};
  TFetchedPage failed = DownloadFacts(downloaded);
  std::shared_ptr<TBrowser> browser;
  try {
    browser = Browser();
  } catch (const ERender& error) {
    failed.error = std::string("The browser could not render the page: ") + error.what();
    return failed;
  }
  const auto now = TClock::now();
  const std::string& page_address = downloaded.final_address;
  const TNavigationRule on_site = [&](const std::string& address) {
    if (std::optional<std::string> refusal = OffSite(address, page_address)) return refusal;
    return navigation ? navigation(address) : std::nullopt;
  };
  const TPageRenderJob job{
      downloaded,
      // A browser cannot send no User-Agent: the program's own stands in.
      settings_.agent.empty() ? DefaultUserAgent() : settings_.agent,
      on_site,
      settings_.wait,
      settings_.total_timeout_seconds > 0 ? now + std::chrono::seconds(settings_.total_timeout_seconds)
                                          : TClock::time_point::max(),
      settings_.answer,
      settings_.max_page_bytes,
      cancelled,
      requests,
      settings_.page_request_bytes,
      browser->JarNames(),
      // A page that redirected to another origin was fetched without them.
      OriginOf(WithScheme(asked)) == OriginOf(page_address) ? OriginOf(page_address) : ""};
  TPageRenderOutcome outcome = RenderPage(browser->DevTools(), job);
  if (outcome.browser_failed) Retire(browser);
  return std::move(outcome.page);
}

std::shared_ptr<TRenderer::TBrowser> TRenderer::Browser() {
  std::lock_guard start(start_mutex_);
  {
    std::lock_guard lock(mutex_);
    if (browser_ && !browser_->DevTools().Closed()) return browser_;
    if (browser_) browser_.reset();  // it ended by itself
    if (failed_starts_ >= MostFailedStarts) throw ERender(start_failure_);
  }
  try {
    auto browser = std::make_shared<TBrowser>(settings_.browser);
    std::lock_guard lock(mutex_);
    ++starts_;
    failed_starts_ = 0;
    browser_ = browser;
    return browser;
  } catch (const ERender& error) {
    std::lock_guard lock(mutex_);
    ++failed_starts_;
    start_failure_ = error.what();
    throw;
  }
}

void TRenderer::Retire(const std::shared_ptr<TBrowser>& browser) {
  browser->Kill();
  std::lock_guard lock(mutex_);
  if (browser_ == browser) browser_.reset();
}

bool TRenderer::TakeTab(const std::atomic<bool>& cancelled) {
  std::unique_lock lock(mutex_);
  while (free_tabs_ == 0) {
    if (cancelled.load()) return false;
    tab_freed_.wait_for(lock, CancelPoll);
  }
  if (cancelled.load()) return false;
  --free_tabs_;
  return true;
}

void TRenderer::GiveTab() {
  {
    std::lock_guard lock(mutex_);
    ++free_tabs_;
  }
  tab_freed_.notify_one();
}

unsigned TRenderer::Starts() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

pid_t TRenderer::BrowserPid() const {
  std::lock_guard lock(mutex_);
  return browser_ ? browser_->Pid() : 0;
}

}  // namespace morvane
