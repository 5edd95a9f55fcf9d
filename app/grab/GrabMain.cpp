// morvane2-grab: the window's Start request from the command line.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "app/StartRequest.h"
#include "app/TerminalText.h"
#include "app/grab/GrabExit.h"
#include "app/grab/GrabOptions.h"
#include "app/grab/GrabReport.h"
#include "app/grab/GrabView.h"
#include "app/grab/ManyPages.h"
#include "app/grab/SignalEnding.h"
#include "app/grab/StdinPageSource.h"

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

// What a signal ends of the single request: its download, or its search.
struct TRequestCancel {
  TCurlPageSource* download = nullptr;
  std::atomic<bool> search{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);

void CancelRequest(void* context) {
  auto* cancel = static_cast<TRequestCancel*>(context);
  cancel->search.store(true);
  if (cancel->download) cancel->download->Cancel();
}

int Grab(const TGrabOptions& options) {
  TGrabView view(options);
  const bool from_stdin = options.address == StdinAddress;
  std::unique_ptr<TPageSource> source;
  TCurlPageSource* download = nullptr;
  if (from_stdin) {
    source = std::make_unique<TStdinPageSource>(options.fetch.max_page_bytes);
  } else {
    auto curl = std::make_unique<TCurlPageSource>(options.fetch);
    download = curl.get();
    source = std::move(curl);
  }
  TRequestCancel cancel;
  cancel.download = download;
  {
    // A signal cancels the download or the search, or ends the reading of
    // standard input; the request then ends at once, and nothing of it is
    // printed.
    const TSignalEnding ending(CancelRequest, &cancel, TSignalEnding::TCalls::End);
    RunStartRequest(view, *source, from_stdin ? AddressCheck::Skipped : AddressCheck::Required,
                    {options.own_step_limit, &cancel.search});
  }
  if (TSignalEnding::Signal() != 0) return TSignalEnding::ExitStatus();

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
