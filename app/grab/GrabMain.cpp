// morvane2-grab: the window's Start request from the command line.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/crawl/BrowserRequests.h"
#include "app/fetch/Cookies.h"
#include "app/page/StartRequest.h"
#include "app/grab/CookieFiles.h"
#include "app/text/TerminalText.h"
#include "app/grab/GrabExit.h"
#include "app/grab/GrabOptions.h"
#include "app/grab/GrabReport.h"
#include "app/grab/GrabView.h"
#include "app/grab/ManyPages.h"
#include "app/grab/SignalEnding.h"
#include "app/grab/StdinPageSource.h"
#include "app/render/RenderingSource.h"

namespace {

using namespace morvane;

bool Print(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

// Writes through std::cout, which stdio's buffer carries; to a terminal,
// what the page holds is made visible (TerminalText.h).
template <typename TWrite>
bool PrintBy(TWrite write) {
  bool written = true;
  if (isatty(STDOUT_FILENO)) {
    TTerminalBuffer visible(*std::cout.rdbuf());
    std::ostream out(&visible);
    write(out);
    written = out.good();
  } else {
    write(std::cout);
  }
  std::cout.flush();
  return written && std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// What a signal ends of the single request: what is under way. While the
// page is fetched, that is its download (a rendered page is taken as it
// stands); once it is in, that is its search, and then nothing is printed.
// The handler reads and stores lock-free atomics only.
struct TRequestCancel {
  TCurlPageSource* download = nullptr;
  TRenderingPageSource* rendering = nullptr;
  std::atomic<bool> fetching{false};
  std::atomic<bool> search{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

void CancelRequest(void* context) {
  auto* cancel = static_cast<TRequestCancel*>(context);
  if (!cancel->fetching.load()) cancel->search.store(true);
  if (cancel->download) cancel->download->Cancel();
  if (cancel->rendering) cancel->rendering->Cancel();
}

// A page source that says when its page is being fetched.
class TFetchingSource : public TPageSource {
 public:
  TFetchingSource(TPageSource& source, std::atomic<bool>& fetching) : source_(source), fetching_(fetching) {}
  TFetchedPage Fetch(std::string_view address) override {
    fetching_.store(true);
    TFetchedPage page = source_.Fetch(address);
    fetching_.store(false);
    return page;
  }

 private:
  TPageSource& source_;
  std::atomic<bool>& fetching_;
};

void RunWithSignals(TGrabView& view, TPageSource& source, AddressCheck check, const TGrabOptions& options,
                    TRequestCancel& cancel) {
  TFetchingSource fetching(source, cancel.fetching);
  // Reading standard input ends at the signal too.
  const TSignalEnding ending(CancelRequest, &cancel, TSignalEnding::TCalls::End);
  RunStartRequest(view, fetching, check, {options.own_step_limit, &cancel.search});
}

int Grab(const TGrabOptions& options) {
  TGrabView view(options);
  TRequestCancel cancel;
  if (options.address == StdinAddress) {
    TStdinPageSource source(options.fetch.max_page_bytes);
    RunWithSignals(view, source, AddressCheck::Skipped, options, cancel);
  } else if (!options.render) {
    TCurlPageSource source(options.fetch);
    cancel.download = &source;
    RunWithSignals(view, source, AddressCheck::Required, options, cancel);
  } else {
    // The page and its own requests in the browser share one jar: what the
    // page's answer sets, its scripts' requests send.
    TFetchSettings fetch = options.fetch;
    if (!fetch.cookies) fetch.cookies = std::make_shared<TCookieJar>();
    TCurlPageSource download(fetch);
    TOwnPageRequests requests(fetch);
    TRenderer renderer(options.render_settings);
    TRenderingPageSource rendering(download, renderer, requests, options.charset);
    cancel.download = &download;
    cancel.rendering = &rendering;
    RunWithSignals(view, rendering, AddressCheck::Required, options, cancel);
  }
  // A search that a signal ended leaves nothing whole to print.
  if (cancel.search.load()) return TSignalEnding::ExitStatus();

  for (const std::string& complaint : view.Recorder().Complaints()) Complain(complaint);
  const GrabOutcome outcome = view.Outcome();
  const TRequestRecord record = view.Recorder().LastRequest();
  const bool searched = outcome == GrabOutcome::Searched || outcome == GrabOutcome::PagePartial;
  const bool printed =
      options.json ? PrintBy([&](std::ostream& out) { WriteRecordJson(record, out); })
      : searched   ? PrintBy([&](std::ostream& out) { WriteTextReport(record, out); })
                   : true;
  if (!printed) {
    Complain("the results could not be written");
    return OutputFailedStatus;
  }
  if (TSignalEnding::Signal() != 0) return TSignalEnding::ExitStatus();
  return static_cast<int>(outcome);
}

}  // namespace

int main(int argc, char** argv) {
  TGrabOptions options;
  try {
    options = ParseGrabOptions(argc, argv);
  } catch (const EUsage& error) {
    Complain(error.what());
    std::fprintf(stderr, "Try '%s --help'.\n", ProgramName.data());
    return UsageStatus;
  }
  if (options.help) return Print(GrabUsage()) ? 0 : OutputFailedStatus;
  if (options.version)
    return Print(std::string(ProgramName) + " " + MORVANE_VERSION + "\n") ? 0 : OutputFailedStatus;
  if (const std::optional<std::string> clash = SameFileClash(options)) {
    Complain(*clash);
    return UsageStatus;
  }
  if (const std::string problem = OpenCookies(options); !problem.empty()) {
    Complain(problem);
    return UsageStatus;
  }
  try {
    const int status =
        options.many.mode != ManyPagesMode::None ? RunManyPages(options) : Grab(options);
    if (const std::string problem = WriteCookieJar(options); !problem.empty()) {
      Complain(problem);
      return OutputFailedStatus;
    }
    return status;
  } catch (const std::exception& error) {
    // The request itself never throws; this is the report (out of memory).
    Complain(std::string("the results could not be written: ") + error.what());
    return OutputFailedStatus;
  }
}
