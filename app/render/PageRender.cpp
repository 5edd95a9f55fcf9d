// RenderPage: the tab's events are taken on the connection's thread (the
// requests it pauses are decided there at once and handed to the page's
// downloads, the rest noted in the tab's state); the downloads answer
// through the tab's link, from their own threads, for as long as the tab
// is there; the thread that renders waits on the state, asks the DOM in an
// isolated world (which the page's scripts cannot see or change) whether
// it changed, and reads the document back in pieces.
#include "app/render/PageRender.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "app/fetch/Address.h"
#include "app/text/AsciiCase.h"
#include "app/render/BrowserProcess.h"

namespace morvane {

namespace {

using TJson = TDevTools::TJson;
using TClock = TDevTools::TClock;
using namespace std::chrono_literals;

// The isolated world's name, and what it keeps there.
constexpr std::string_view WorldName = "morvane2";

// Counts the DOM's changes from now on; the count.
constexpr std::string_view WatchChanges = R"((() => {
  if (globalThis.changes === undefined) {
    globalThis.changes = 0;
    new MutationObserver(() => { globalThis.changes++; }).observe(document,
        {subtree: true, childList: true, attributes: true, characterData: true});
  }
  return globalThis.changes;
})())";

// The document as it stands, kept for reading in pieces; its address and
// length in UTF-16 units. Lone surrogates (which a script may write) become
// U+FFFD, so that every piece is well-formed UTF-8.
constexpr std::string_view Serialise = R"((() => {
  const type = document.doctype;
  const root = document.documentElement;
  globalThis.serialised = ((type ? new XMLSerializer().serializeToString(type) + "\n" : "") +
      (root ? root.outerHTML : "")).toWellFormed();
  return [document.URL, globalThis.serialised.length];
})())";

// A piece of it from unit FROM, at most SIZE units, never ending between
// the halves of a surrogate pair; the piece and where the next begins.
constexpr std::string_view PieceOf = R"(((from, size) => {
  const text = globalThis.serialised;
  let end = Math.min(from + size, text.length);
  const last = text.charCodeAt(end - 1);
  if (end < text.length && last >= 0xD800 && last <= 0xDBFF) end--;
  return [text.substring(from, end), end];
}))";

// UTF-16 units a piece: at most 3 bytes of UTF-8 each, 6 when escaped in
// JSON, well below MostMessageBytes.
constexpr long PieceUnits = 4l << 20;

// A document over the page bound.
struct EPageTooLarge {};

std::string Failed(std::string_view why) {
  return "The browser could not render the page: " + std::string(why);
}

// The answer the browser gets for the page's own request: the downloaded
// page, as it came. A redirect's status would send the browser on, so a
// page reached through redirects is given as a plain answer.
TJson Answer(const TFetchedPage& page) {
  const long status = page.status >= 200 && page.status != 204 && page.status < 300 ? page.status
                      : page.status >= 400 && page.status < 600                      ? page.status
                                                                                     : 200;
  const std::string type = page.content_type.empty() ? "text/html" : page.content_type;
  return {{"responseCode", status},
          {"responseHeaders", {{{"name", "Content-Type"}, {"value", type}}}},
          {"body", Base64(page.body)}};
}

// What the tab's events tell, shared by the connection's thread and the
// thread that renders.
struct TTabState {
  std::mutex mutex;
  std::condition_variable changed;
  std::string main_frame;
  TJson answer;              // Fetch.fulfillRequest's params for the first document
  bool answered = false;
  int documents = 0;         // main-frame documents that came
  bool loaded = false;       // the current document's load event
  std::set<std::string> requests;  // of the page's network, not yet ended
  TClock::time_point last_activity = TClock::now();
  bool crashed = false;
  bool closed = false;       // the connection
  std::vector<std::string> sessions;  // the tab's frames and workers, attached to
  bool leaving = false;  // no more sessions are listened to: the tab goes
};

// What the answers of the page's downloads reach the tab through, on their
// own threads, while the tab is there: the connection, and the names of
// the cookies that the browser's jar has from the run's.
class TTabLink {
 public:
  TTabLink(TDevTools& devtools, TBrowserJarNames& jar_names) : devtools_(&devtools), jar_names_(&jar_names) {}
  bool Open() const {
    std::lock_guard lock(mutex_);
    return devtools_ != nullptr;
  }
  // No answer goes to the tab from now on.
  void Close() {
    std::lock_guard lock(mutex_);
    devtools_ = nullptr;
    jar_names_ = nullptr;
  }
  // The cookies it sets are in the run's jar (the download kept them)
  // before the browser learns them.
  void Answer(const std::string& session, std::string_view method, const TJson& params,
              const std::vector<std::string>& cookies_set) {
    std::lock_guard lock(mutex_);
    if (!devtools_) return;
    jar_names_->Add(cookies_set);
    devtools_->Post(session, method, params);
  }

 private:
  mutable std::mutex mutex_;
  TDevTools* devtools_;
  TBrowserJarNames* jar_names_;
};

class TTab {
 public:
  TTab(TDevTools& devtools, const TPageRenderJob& job)
      : devtools_(devtools),
        job_(job),
        link_(std::make_shared<TTabLink>(devtools, job.jar_names)),
        allowance_(std::make_shared<TTransferAllowance>(job.page_request_bytes)) {}
  ~TTab() { Leave(); }
  TTab(const TTab&) = delete;
  TTab& operator=(const TTab&) = delete;

  TPageRenderOutcome Render();

 private:
  TClock::time_point AnswerBy() const { return std::min(TClock::now() + job_.answer, job_.deadline); }
  TJson Call(const std::string& session, std::string_view method, const TJson& params = TJson::object()) {
    return devtools_.Call(session, method, params, AnswerBy());
  }
  void Open();
  void Prepare();
  bool Settle();
  std::optional<long> Changes(int& world_document, long& context);
  std::string Document(std::string& address);
  TPageRenderOutcome Rendered();
  void Listen(const std::string& session);
  void OnEvent(const std::string& session, const std::string& method, const TJson& params);
  void OnPaused(const std::string& session, const TJson& params);
  void Download(const std::string& session, const std::string& id, const std::string& address,
                const TJson& request);
  void SeedCookies();
  void Activity() { state_.last_activity = TClock::now(); }
  void Leave();

  TDevTools& devtools_;
  const TPageRenderJob& job_;
  const std::shared_ptr<TTabLink> link_;
  const std::shared_ptr<TTransferAllowance> allowance_;  // the page's downloads'
  TTabState state_;
  std::string target_;
  std::string session_;
};

void TTab::Open() {
  target_ = Call("", "Target.createTarget", {{"url", "about:blank"}}).value("targetId", std::string());
  session_ = Call("", "Target.attachToTarget", {{"targetId", target_}, {"flatten", true}})
                 .value("sessionId", std::string());
  if (target_.empty() || session_.empty()) throw ERender("the browser opened no tab");
  Listen(session_);
}

// The tab's domains, all asked at once and answered in order.
void TTab::Prepare() {
  const TJson every_request = {{"patterns", {{{"urlPattern", "*"}, {"requestStage", "Request"}}}}};
  std::vector<std::pair<std::string_view, std::future<TDevTools::TAnswer>>> asked;
  const auto ask = [&](std::string_view method, const TJson& params) {
    asked.emplace_back(method, devtools_.Send(session_, method, params));
  };
  ask("Page.enable", TJson::object());
  ask("Network.enable", TJson::object());
  ask("Network.setUserAgentOverride", {{"userAgent", job_.agent}});
  ask("Network.setBypassServiceWorker", {{"bypass", true}});
  SeedCookies();
  ask("Fetch.enable", every_request);
  ask("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
  ask("Page.getFrameTree", TJson::object());
  TJson tree;
  for (auto& [method, future] : asked) {
    TDevTools::TAnswer answer = TDevTools::Await(future, method, AnswerBy());
    if (!answer.ok) throw ERender(std::string(method) + " failed: " + answer.error);
    tree = std::move(answer.result);
  }
  std::lock_guard lock(state_.mutex);
  state_.main_frame = tree["frameTree"]["frame"].value("id", std::string());
}

// The browser is given the run's cookies of the page's host, for its
// scripts to read. One it will not take must not cost the page, so no
// answer is waited for; it comes before the navigation's all the same.
void TTab::SeedCookies() {
  const std::string& address = job_.downloaded.final_address;
  const std::vector<TJarCookie> cookies = job_.requests.CookiesOfHost(HostOf(address));
  if (cookies.empty()) return;
  std::vector<std::string> names;
  for (const TJarCookie& cookie : cookies) names.push_back(cookie.name);
  job_.jar_names.Add(names);
  devtools_.Post(session_, "Network.setCookies", {{"cookies", BrowserCookies(cookies, address)}});
}

void TTab::Listen(const std::string& session) {
  devtools_.Listen(session, [this, session](const std::string& method, const TJson& params) {
    OnEvent(session, method, params);
  });
}

void TTab::OnEvent(const std::string& session, const std::string& method, const TJson& params) {
  if (method == "Fetch.requestPaused") {
    OnPaused(session, params);
    return;
  }
  std::lock_guard lock(state_.mutex);
  if (method.empty()) {
    state_.closed = true;
  } else if (method == "Network.requestWillBeSent") {
    state_.requests.insert(params.value("requestId", std::string()));
    Activity();
  } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
    state_.requests.erase(params.value("requestId", std::string()));
    Activity();
  } else if (method == "Page.loadEventFired" && session == session_) {
    state_.loaded = true;
    Activity();
  } else if (method == "Page.frameNavigated" && session == session_) {
    const TJson& frame = params.contains("frame") ? params["frame"] : params;
    if (frame.value("id", std::string()) == state_.main_frame && !frame.contains("parentId")) {
      ++state_.documents;
      state_.loaded = false;
      Activity();
    }
  } else if (method == "Target.attachedToTarget") {
    // A frame of another site or a worker: its requests pass the same rules.
    const std::string child = params.value("sessionId", std::string());
    if (child.empty() || state_.leaving) return;
    state_.sessions.push_back(child);
    Listen(child);
    devtools_.Post(child, "Fetch.enable",
                   {{"patterns", {{{"urlPattern", "*"}, {"requestStage", "Request"}}}}});
    devtools_.Post(child, "Target.setAutoAttach",
                   {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}});
    devtools_.Post(child, "Runtime.runIfWaitingForDebugger");
  } else if (method == "Target.detachedFromTarget") {
    devtools_.Forget(params.value("sessionId", std::string()));
  } else if ((method == "Inspector.targetCrashed" || method == "Inspector.detached") &&
             session == session_) {
    state_.crashed = true;
  } else {
    return;
  }
  state_.changed.notify_all();
}

void TTab::OnPaused(const std::string& session, const TJson& params) {
  const std::string id = params.value("requestId", std::string());
  TPausedRequest request;
  request.resource_type = params.value("resourceType", std::string());
  static const TJson None = TJson::object();
  const auto found = params.find("request");
  const TJson& asked = found != params.end() && found->is_object() ? *found : None;
  request.address = asked.value("url", std::string());
  if (const auto headers = asked.find("headers"); headers != asked.end() && headers->is_object())
    for (const auto& [name, value] : headers->items())
      if (EqualsAsciiNoCase(name, "accept") && value.is_string()) request.accept = value;
  {
    std::lock_guard lock(state_.mutex);
    // The first document of the tab's own frame is the page we downloaded.
    if (!state_.answered && session == session_ && request.resource_type == "Document" &&
        params.value("frameId", std::string()) == state_.main_frame) {
      state_.answered = true;
      TJson answer = std::move(state_.answer);
      answer["requestId"] = id;
      devtools_.Post(session, "Fetch.fulfillRequest", answer);
      return;
    }
  }
  switch (VerdictFor(request, job_.navigation)) {
    case TRequestVerdict::Continue:
      Download(session, id, request.address, asked);
      break;
    case TRequestVerdict::Refuse:
      devtools_.Post(session, "Fetch.failRequest", {{"requestId", id}, {"errorReason", "BlockedByClient"}});
      break;
    case TRequestVerdict::Stay:
      // Aborted, unlike a failure, leaves the page where it is.
      devtools_.Post(session, "Fetch.failRequest", {{"requestId", id}, {"errorReason", "Aborted"}});
      break;
  }
}

// A request the page may make, downloaded by ours; the answer goes back
// through the link, however long the tab has been gone by then.
void TTab::Download(const std::string& session, const std::string& id, const std::string& address,
                    const TJson& request) {
  TPausedParts paused = PartsOfPaused(request, job_.jar_names);
  if (!paused.parts) {
    devtools_.Post(session, "Fetch.failRequest", {{"requestId", id}, {"errorReason", "Failed"}});
    return;
  }
  paused.parts->credentials = !job_.credentials_origin.empty() && OriginOf(address) == job_.credentials_origin;
  job_.requests.Fetch(
      address, std::make_shared<const TRequestParts>(std::move(*paused.parts)), allowance_,
      [link = link_, session, id](TFetchedPage answer) {
        if (!link->Open()) return;
        std::optional<TJson> fulfilment = Fulfilment(answer);
        const bool fulfilled = fulfilment.has_value();
        TJson params = fulfilled ? std::move(*fulfilment) : TJson{{"errorReason", FailureReason(answer)}};
        params["requestId"] = id;
        link->Answer(session, fulfilled ? "Fetch.fulfillRequest" : "Fetch.failRequest", params,
                     CookiesSet(answer.headers));
      });
}

// The count of the DOM's changes, watched from the current document's
// isolated world (made again when a new document came); nullopt before the
// document's load event.
std::optional<long> TTab::Changes(int& world_document, long& context) {
  int documents = 0;
  std::string frame;
  {
    std::lock_guard lock(state_.mutex);
    if (!state_.loaded) return std::nullopt;
    documents = state_.documents;
    frame = state_.main_frame;
  }
  if (world_document != documents) {
    const TJson world = Call(session_, "Page.createIsolatedWorld",
                             {{"frameId", frame}, {"worldName", WorldName}});
    context = world.value("executionContextId", 0l);
    world_document = documents;
  }
  const TJson result = Call(session_, "Runtime.evaluate",
                            {{"expression", WatchChanges}, {"contextId", context}, {"returnByValue", true}});
  if (result.contains("exceptionDetails")) return std::nullopt;  // the document went meanwhile
  return result["result"].value("value", 0l);
}

// Waits for the page to settle; false when it failed (crashed, or the
// connection went), which the state tells.
bool TTab::Settle() {
  const auto until = std::min(TClock::now() + job_.wait, job_.deadline);
  int world_document = -1;
  long context = 0;
  std::optional<long> changes;
  for (;;) {
    {
      std::unique_lock lock(state_.mutex);
      state_.changed.wait_for(lock, QuietPoll, [&] { return state_.crashed || state_.closed; });
      if (state_.crashed || state_.closed) return false;
    }
    const auto now = TClock::now();
    if (job_.cancelled.load() || now >= until) return true;
    std::optional<long> now_changes;
    try {
      now_changes = Changes(world_document, context);
    } catch (const ENoAnswer&) {
      throw;  // the page's renderer hangs
    } catch (const ERender&) {
      // Refused: the document went as it was asked, and the next one is
      // asked in its turn.
      if (devtools_.Closed()) return false;
      continue;
    }
    std::lock_guard lock(state_.mutex);
    if (now_changes != changes) Activity();
    changes = now_changes;
    if (changes && state_.requests.empty() && now - state_.last_activity >= QuietTime) return true;
  }
}

// The document, read in pieces from a world of its own; its address.
std::string TTab::Document(std::string& address) {
  std::string frame;
  {
    std::lock_guard lock(state_.mutex);
    frame = state_.main_frame;
  }
  const long context = Call(session_, "Page.createIsolatedWorld", {{"frameId", frame}, {"worldName", WorldName}})
                           .value("executionContextId", 0l);
  const auto evaluate = [&](const std::string& expression) {
    TJson result = Call(session_, "Runtime.evaluate",
                        {{"expression", expression}, {"contextId", context}, {"returnByValue", true}});
    if (result.contains("exceptionDetails") || !result["result"]["value"].is_array())
      throw ERender("the document could not be read");
    return std::move(result["result"]["value"]);
  };
  const TJson head = evaluate(std::string(Serialise));
  address = head.at(0).get<std::string>();
  const long units = head.at(1).get<long>();
  // Every unit is at least one byte of UTF-8.
  if (static_cast<std::uint64_t>(units) > job_.max_page_bytes) throw EPageTooLarge();
  std::string document;
  for (long from = 0; from < units;) {
    const TJson piece = evaluate("(" + std::string(PieceOf) + ")(" + std::to_string(from) + ", " +
                                 std::to_string(PieceUnits) + ")");
    document += piece.at(0).get<std::string>();
    const long next = piece.at(1).get<long>();
    if (next <= from) throw ERender("the document could not be read");
    from = next;
    if (document.size() > job_.max_page_bytes) throw EPageTooLarge();
  }
  return document;
}

void TTab::Leave() {
  // The page's downloads end, and whatever they bring stays away.
  allowance_->End();
  link_->Close();
  std::vector<std::string> sessions;
  {
    // Once set, no listener adds a session, so every one is forgotten below.
    std::lock_guard lock(state_.mutex);
    state_.leaving = true;
    sessions = state_.sessions;
  }
  for (const std::string& session : sessions) devtools_.Forget(session);
  if (!session_.empty()) devtools_.Forget(session_);
  if (!target_.empty()) devtools_.Post("", "Target.closeTarget", {{"targetId", target_}});
}

TPageRenderOutcome TTab::Render() {
  TPageRenderOutcome outcome{DownloadFacts(job_.downloaded)};
  bool hung = false;
  try {
    Open();
    outcome = Rendered();
    if (outcome.page.ok) return outcome;
  } catch (const EPageTooLarge&) {
    outcome.page.error = TooLargeReason(job_.max_page_bytes);
    outcome.page.reason_code = TReasonCode::TooLarge;
  } catch (const ERender& error) {
    outcome.page.error = Failed(error.what());
    hung = true;
  } catch (const std::exception& error) {
    // An answer not of the protocol's form, or no memory for the document.
    outcome.page.error = Failed(error.what());
  }
  if (devtools_.Closed()) {
    outcome.page.error = Failed(devtools_.CloseReason());
    outcome.browser_failed = true;
  } else if (hung && !target_.empty()) {
    // A tab that stops answering is ended; a browser that does not end it
    // hangs too.
    Leave();
    try {
      devtools_.Call("", "Target.closeTarget", {{"targetId", std::exchange(target_, "")}},
                     TClock::now() + job_.answer);
    } catch (const ERender&) {
      outcome.browser_failed = true;
    }
  } else if (hung) {
    outcome.browser_failed = true;  // it opened no tab
  }
  return outcome;
}

TPageRenderOutcome TTab::Rendered() {
  Prepare();
  {
    std::lock_guard lock(state_.mutex);
    state_.answer = Answer(job_.downloaded);
  }
  std::future<TDevTools::TAnswer> navigated =
      devtools_.Send(session_, "Page.navigate", {{"url", job_.downloaded.final_address}});
  const bool settled = Settle();
  TPageRenderOutcome outcome{DownloadFacts(job_.downloaded)};
  TFetchedPage& page = outcome.page;
  if (!settled) {
    std::lock_guard lock(state_.mutex);
    page.error = Failed(state_.closed ? devtools_.CloseReason() : "the page's renderer crashed");
    outcome.browser_failed = state_.closed;
    return outcome;
  }
  const TDevTools::TAnswer navigation = TDevTools::Await(navigated, "Page.navigate", AnswerBy());
  const std::string navigation_error =
      navigation.ok ? navigation.result.value("errorText", std::string()) : navigation.error;
  if (!navigation_error.empty()) {
    page.error = Failed(navigation_error);
    return outcome;
  }
  std::string address;
  page.body = Document(address);
  if (WebOnly(address)) {
    page.error = Failed("it showed " + address + " in its place");
    page.body.clear();
    return outcome;
  }
  page.ok = true;
  page.rendered = true;
  page.reason_code = TReasonCode::Other;
  page.final_address = std::move(address);
  page.content_type = "text/html; charset=utf-8";
  page.partial = job_.downloaded.partial;
  page.partial_cause = job_.downloaded.partial_cause;
  return outcome;
}

}  // namespace

TPageRenderOutcome RenderPage(TDevTools& devtools, const TPageRenderJob& job) {
  TTab tab(devtools, job);
  return tab.Render();
}

TFetchedPage DownloadFacts(const TFetchedPage& downloaded) {
  TFetchedPage page;
  page.final_address = downloaded.final_address;
  page.status = downloaded.status;
  page.fetched_at = downloaded.fetched_at;
  page.elapsed = downloaded.elapsed;
  page.redirects = downloaded.redirects;
  page.reason_code = TReasonCode::Render;
  return page;
}

}  // namespace morvane
