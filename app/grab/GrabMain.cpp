// morvane2-grab: the window's Start request from the command line.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/StartRequest.h"
#include "app/grab/GrabExit.h"
#include "app/grab/Interrupt.h"
#include "app/grab/GrabOptions.h"
#include "app/grab/GrabReport.h"
#include "app/grab/GrabView.h"
#include "app/grab/ManyPages.h"
#include "app/grab/StdinPageSource.h"
#include "app/render/RenderingSource.h"

namespace {

using namespace morvane;

bool Print(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

// Writes through std::cout, which stdio's buffer carries.
template <typename TWrite>
bool PrintBy(TWrite write) {
  write(std::cout);
  std::cout.flush();
  return std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// A rendered page's Ctrl+C or SIGTERM: the download is cancelled, or the
// page taken as it stands, and the browser ended with its profile, rather
// than the process ending under it. Lock-free pointers, for the handler.
std::atomic<TCurlPageSource*> InterruptedDownload{nullptr};
std::atomic<TRenderingPageSource*> InterruptedRender{nullptr};
std::atomic<int> InterruptSignal{0};

extern "C" void OnRenderInterrupt(int signal) {
  InterruptSignal.store(signal);
  if (TCurlPageSource* download = InterruptedDownload.load()) download->Cancel();
  if (TRenderingPageSource* render = InterruptedRender.load()) render->Cancel();
}

class TInterruptEnds {
 public:
  TInterruptEnds(TCurlPageSource& download, TRenderingPageSource& render) {
    InterruptedDownload.store(&download);
    InterruptedRender.store(&render);
  }
  ~TInterruptEnds() {
    InterruptedDownload.store(nullptr);
    InterruptedRender.store(nullptr);
  }
  TInterruptEnds(const TInterruptEnds&) = delete;
  TInterruptEnds& operator=(const TInterruptEnds&) = delete;

 private:
  const TInterruptHandler handler_{OnRenderInterrupt};
};

int Grab(const TGrabOptions& options) {
  TGrabView view(options);
  const bool from_stdin = options.address == StdinAddress;
  if (from_stdin) {
    TStdinPageSource source(options.fetch.max_page_bytes);
    RunStartRequest(view, source, AddressCheck::Skipped);
  } else if (!options.render) {
    TCurlPageSource source(options.fetch);
    RunStartRequest(view, source, AddressCheck::Required);
  } else {
    TCurlPageSource download(options.fetch);
    TRenderer renderer(options.render_settings);
    TRenderingPageSource rendering(download, renderer, options.charset);
    const TInterruptEnds interrupt(download, rendering);
    RunStartRequest(view, rendering, AddressCheck::Required);
  }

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
  if (const int signal = InterruptSignal.load(); signal != 0) return 128 + signal;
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
  try {
    if (options.many.mode != ManyPagesMode::None) return RunManyPages(options);
    return Grab(options);
  } catch (const std::exception& error) {
    // The request itself never throws; this is the report (out of memory).
    Complain(std::string("the results could not be written: ") + error.what());
    return OutputFailedStatus;
  }
}
