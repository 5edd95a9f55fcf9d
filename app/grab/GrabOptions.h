// The command line of morvane2-grab.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/fetch/Download.h"
#include "app/page/PageExtraction.h"
#include "app/crawl/RecordFile.h"
#include "app/crawl/Run.h"
#include "app/render/Renderer.h"

namespace morvane {

// The command line asks for something that cannot be done; what() says why.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ADDRESS that stands for the page on standard input.
inline constexpr std::string_view StdinAddress = "-";

// --batch FILE and --crawl ADDRESS, and what they alone take; --records
// FILE is morvane2-spread's last step (SpreadSteps.h).
enum class ManyPagesMode { None, Batch, Crawl, Records };

struct TManyPagesOptions {
  ManyPagesMode mode = ManyPagesMode::None;
  std::string source;  // the list of --batch ('-' = standard input), or --crawl's ADDRESS
  RecordFormat format = RecordFormat::JsonLines;
  TCsvCells csv_cells = TCsvCells::Guarded;  // --csv-raw: Raw
  std::string summary;  // --summary FILE; "" = none
  std::string output;   // --output FILE; "" = standard output
  std::string state;    // --state FILE; "" = none
  bool quiet = false;
  std::optional<long> delay_ms;  // unset: 0 for a batch, 100 for a crawl
  bool pages_may_fail = false;   // failed pages leave the exit status 0
  // morvane2-spread's steps on its own machine (SpreadSteps.h)
  std::size_t split = 0;    // --batch: the list as jobs of whole sites, this many addresses a job
  std::string next_level;   // --crawl: the records so far, for the addresses of the next level
  std::string expect;       // --records: the jobs whose addresses must each have one record
  // Limits, crawl bounds, --unique, --with-source; the request's own
  // settings (patterns, charset, download bounds) are the single page's.
  TRunSettings run;
  std::vector<std::string> given;  // options given that only these modes take
};

struct TGrabOptions {
  std::string address;           // Edit1, or StdinAddress
  std::string own_pattern;       // Edit7
  std::string group_text = "1";  // SpinEdit1
  std::int64_t own_step_limit = DefaultOwnStepLimit;  // --own-limit; 0 = none
  std::string charset;  // the page's set as CharsetOfLabel names it; "" = found from the page
  bool json = false;
  bool help = false;
  bool version = false;
  TFetchSettings fetch;  // its cookies are read from cookie_file when the run starts
  std::string cookie_file;  // --cookies FILE; "" = none
  std::string cookie_jar;   // --cookie-jar FILE; "" = none
  // --render and what it takes; render.browser is the program found, and
  // render.tabs 0 until ParseGrabOptions sets it (one, or --jobs).
  bool render = false;
  TRenderSettings render_settings;
  std::vector<std::string> render_given;  // options given that only --render takes
  TManyPagesOptions many;
};

// Reads argv; EUsage on an unknown option, a missing or bad value, or not
// exactly one ADDRESS (none is needed with --help or --version, and none
// may be given with --batch or --crawl). With --render the browser is looked
// for (--browser, else the PATH), and not finding it is EUsage too.
TGrabOptions ParseGrabOptions(int argc, const char* const* argv);

// The text --help prints.
std::string GrabUsage();

}  // namespace morvane
