// morvane2-grab: the window's Start request from the command line.
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "app/StartRequest.h"
#include "app/grab/CookieFiles.h"
#include "app/grab/GrabExit.h"
#include "app/grab/GrabOptions.h"
#include "app/grab/GrabReport.h"
#include "app/grab/GrabView.h"
#include "app/grab/ManyPages.h"
#include "app/grab/StdinPageSource.h"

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

int Grab(const TGrabOptions& options) {
  TGrabView view(options);
  const bool from_stdin = options.address == StdinAddress;
  std::unique_ptr<TPageSource> source;
  if (from_stdin)
    source = std::make_unique<TStdinPageSource>(options.fetch.max_page_bytes);
  else
    source = std::make_unique<TCurlPageSource>(options.fetch);
  RunStartRequest(view, *source, from_stdin ? AddressCheck::Skipped : AddressCheck::Required);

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
  if (const std::string clash = CookieFileClash(options); !clash.empty()) {
    Complain(clash);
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
