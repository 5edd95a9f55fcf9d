// Parsing morvane2-grab's command line: "--name value", "--name=value", "--"
// before an ADDRESS that starts with a dash.
#include "app/grab/GrabOptions.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "app/text/Charset.h"
#include "app/fetch/Identity.h"
#include "app/page/StartRequest.h"
#include "app/crawl/Address.h"
#include "app/crawl/Robots.h"
#include "app/render/BrowserProgram.h"

namespace morvane {

namespace {


// Reads all of the text as one decimal number, both bounds included, or throws EUsage naming the
// option, the range and what was typed. std::from_chars skips no blanks and takes no leading '+',
// so " 5" and "+5" are refused. For an unsigned Number it takes no minus sign either: "-1" is an
// error and does not wrap round to a huge value.
template <typename Number>
Number ParseNumber(std::string_view name, std::string_view text, Number lowest, Number highest) {
  // On a failed parse std::from_chars leaves this untouched, so it starts at zero and is not read
  // uninitialised.
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer catches trailing text: for "12x" the parse succeeds but stops at the x, so the
  // value is refused. Empty text and a number too large for the type arrive as an error code, and
  // the range is compared last. With --jobs (1 to 256), "300" parses and then fails on the upper
  // bound.
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
    throw EUsage("--" + std::string(name) + " needs a whole number from " + std::to_string(lowest) +
                 " to " + std::to_string(highest) + ", not '" + std::string(text) + "'");
  return value;
}

// A time limit in seconds, capped for all callers at MostTimeoutSeconds. The caller picks the
// lowest value: 0 where the usage text gives it the meaning "never", 1 where a limit must stay.
long Seconds(std::string_view name, std::string_view text, long lowest) {
  return ParseNumber<long>(name, text, lowest, MostTimeoutSeconds);
}

// The group as the spin box would take it: a whole number of any length.
void CheckGroup(std::string_view text) {
  // Only the form is checked. The caller keeps the text itself, so a number too long for an
  // integer type is no error here.
  if (!IsWholeNumber(text))
    throw EUsage("--group needs a whole number, not '" + std::string(text) + "'");
}

// --jobs and --per-host: libcurl's limits are longs, and more downloads at
// once than this would only queue at the far end.
constexpr long MostJobs = 256;

// For options whose value names a file or program. Refusing the empty string lets the later checks
// read an empty field as "not given", as CheckManyPages does with the state and CheckRender with
// the browser.
std::string NonEmpty(std::string_view name, std::string_view text) {
  if (text.empty()) throw EUsage("--" + std::string(name) + " needs a file name");
  return std::string(text);
}

// A header as an error may show it: its name alone, since its value may be
// a secret (Authorization, Cookie).
std::string ShownHeader(std::string_view header) {
  constexpr std::size_t MostShown = 64;
  // The name ends at the first colon, blank or tab. Without one, find_first_of gives npos, and min
  // turns that into the header's length.
  const std::size_t end = std::min(header.find_first_of(": \t"), header.size());
  // At most 64 bytes are shown, but end keeps its real place, because the lines below use it to
  // see what followed the name.
  std::string name(header.substr(0, std::min(end, MostShown)));
  // Control characters would reach the terminal or a log through the error line, so they become
  // '?'. The cast matters where char is signed: a byte of a UTF-8 letter would be negative there,
  // count as below 0x20 and be replaced too.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  // No separator was found, so there is no value to hint at. This return also keeps header[end]
  // below from reading past the last character.
  if (end == header.size()) return "'" + name + "'";
  // "Cookie: a=b" has its separator at 6 and is shown as 'Cookie: ...'; "Cookie a=b", with a blank
  // there, as 'Cookie ...'. The dots stand for a value that is left out.
  return "'" + name + (header[end] == ':' ? ": ...'" : " ...'");
}

// Refuses a bad header while the command line is still being read, before any request. The error
// goes through ShownHeader, so the value after the separator is not echoed.
void AddHeader(TGrabOptions& options, std::string_view header) {
  if (const std::string problem = HeaderProblem(header); !problem.empty())
    throw EUsage("--header " + ShownHeader(header) + " cannot be sent: " + problem);
  // Appended, not assigned: the option may be repeated, and the headers keep the order of the
  // command line.
  options.fetch.headers.emplace_back(header);
}

// Unlike --header this replaces what was there, so the last --user-agent given wins over the
// earlier ones and over the default.
void SetAgent(TGrabOptions& options, std::string_view agent) {
  if (const std::string problem = AgentProblem(agent); !problem.empty())
    throw EUsage("--user-agent cannot be sent: " + problem);
  options.fetch.agent = agent;
}

// ParseProxy reports through its problem text, empty on success, and the settings are taken over
// only then. The message adds the parser's reason and not the argument, which may carry
// user:password@.
void SetProxy(TGrabOptions& options, std::string_view text) {
  TProxyParse parsed = ParseProxy(text);
  if (!parsed.problem.empty()) throw EUsage("--proxy: " + parsed.problem);
  options.fetch.proxy = std::move(parsed.settings);
}

void SetRobotsAgent(TGrabOptions& options, std::string_view token) {
  if (!IsProductToken(token))
    throw EUsage("--robots-agent needs a product token (letters, digits, '_' and '-'), not '" +
                 std::string(token) + "'");
  options.many.run.robots_agent = token;
}

// Shared by --batch, --crawl and --records, which exclude one another. The mode doubles as the
// "already chosen" mark: it leaves None here, so a second call throws, even for the same option
// given twice.
void SetMode(TGrabOptions& options, ManyPagesMode mode, std::string_view source) {
  if (options.many.mode != ManyPagesMode::None)
    throw EUsage("only one of --batch and --crawl may be given, once");
  // Reached with --batch= or --batch ''. A lone '-' is not empty and is stored like a file name.
  if (source.empty())
    throw EUsage(mode == ManyPagesMode::Crawl ? "--crawl needs an ADDRESS"
                                              : "--" + std::string(mode == ManyPagesMode::Batch ? "batch" : "records") +
                                                    " needs a FILE ('-' for standard input)");
  options.many.mode = mode;
  options.many.source = source;
}

// What --batch and --crawl refuse, and what only they take.
void CheckManyPages(const TGrabOptions& options) {
  // This runs once the whole command line has been read, so the checks hold in whatever order the
  // options came.
  const TManyPagesOptions& many = options.many;
  // A single page: an option noted by ApplyOption as ManyPagesOnly has no use here, and the first
  // one typed is named in the error. Nothing below applies to a single page.
  if (many.mode == ManyPagesMode::None) {
    if (!many.given.empty())
      throw EUsage("--" + many.given.front() + " is for --batch and --crawl only");
    return;
  }
  // --json is open to every run in the option table, so it is not in the given list and needs its
  // own check.
  if (options.json)
    throw EUsage("--json prints one page; --batch and --crawl write JSON Lines (--format jsonl)");
  // Asks whether the option was typed, which the stored value cannot always tell: --level 0 leaves
  // the same number as the default the usage text states.
  const auto given = [&many](std::string_view name) {
    return std::find(many.given.begin(), many.given.end(), name) != many.given.end();
  };
  // Takes the option's name, the one mode that accepts it and that mode's name for the message. An
  // option that was not typed passes in any mode.
  const auto only_with = [&](std::string_view name, ManyPagesMode mode, std::string_view mode_name) {
    if (given(name) && many.mode != mode)
      throw EUsage("--" + std::string(name) + " is for --" + std::string(mode_name) + " only");
  };
  only_with("level", ManyPagesMode::Batch, "batch");
  only_with("split", ManyPagesMode::Batch, "batch");
  only_with("next-level", ManyPagesMode::Crawl, "crawl");
  only_with("expect", ManyPagesMode::Records, "records");
  // --split and --next-level turn a batch or a crawl into a step of a spread run, and --records
  // only rewrites records, so none of them has a run to resume. The two fields can serve as marks
  // because their options refuse 0 and an empty name.
  if (!many.state.empty() &&
      (many.mode == ManyPagesMode::Records || many.split > 0 || !many.next_level.empty()))
    throw EUsage("--state keeps a run of --batch or --crawl, not a step of morvane2-spread");
  // A level of a spread crawl keeps the crawl's options: the spread applies
  // them between the levels.
  if (many.mode == ManyPagesMode::Batch && !given("level"))
    for (std::string_view crawl_only :
         {"depth", "max-pages", "scope", "ignore-robots", "robots-agent"})
      if (given(crawl_only)) throw EUsage("--" + std::string(crawl_only) + " is for --crawl only");
  // A spread crawl reads no sitemaps: a batch takes none, level or not.
  if (given("sitemaps") && many.mode != ManyPagesMode::Crawl)
    throw EUsage("--sitemaps is for --crawl only");
  // The check above has already limited --sitemaps to a crawl, so the depth compared here is a
  // crawl's.
  if (many.run.sitemaps && many.run.depth == 0)
    throw EUsage("--sitemaps adds pages at depth 1, and --depth 0 crawls the start alone");
  // CSV rows are address, kind and value, with no place for a whole page, so the pair is refused
  // rather than the page silently dropped.
  if (many.run.with_source && many.format == RecordFormat::Csv)
    throw EUsage("--with-source adds the page to JSON Lines records, not to CSV");
  // The usage text gives jsonl as the default format, so --csv-raw needs --format csv typed beside
  // it; alone it is an error.
  if (many.csv_cells == TCsvCells::Raw && many.format != RecordFormat::Csv)
    throw EUsage("--csv-raw is for --format csv");
}

// What --render needs: a browser, an address to load, and its options only
// beside it. Its tabs are one for a single page, else as many as --jobs.
void CheckRender(TGrabOptions& options) {
  // Without --render, options such as --render-wait would have no effect, so the first one typed
  // is reported instead of being ignored.
  if (!options.render) {
    if (!options.render_given.empty())
      throw EUsage("--" + options.render_given.front() + " is for --render only");
    return;
  }
  // Only the single page is meant. With --batch a '-' names the list on standard input, whose
  // lines are addresses a browser can load.
  if (options.many.mode == ManyPagesMode::None && options.address == StdinAddress)
    throw EUsage("--render loads a page from its address; a page on standard input has none");
  // Copied before the field is overwritten with the program found, so that the error can quote
  // what was typed. Empty means --browser was not given, since NonEmpty refuses an empty one, and
  // that selects the other message.
  const std::string given = options.render_settings.browser;
  const std::optional<std::string> browser = FindBrowser(given);
  if (!browser)
    throw EUsage(given.empty() ? std::string(NoBrowserReason)
                               : "--browser needs a program that can be run, not '" + given + "'");
  // From here on the settings hold the browser that was found, not the name as typed, so later
  // code need not search again.
  options.render_settings.browser = *browser;
  // 0 means --render-tabs was not given, as that option starts at 1. Because all options are in by
  // now, --jobs counts even when typed after --render: with --batch and --jobs 8 this gives 8
  // tabs, for a single page 1.
  if (options.render_settings.tabs == 0)
    options.render_settings.tabs = options.many.mode == ManyPagesMode::None
                                       ? 1u
                                       : static_cast<unsigned>(options.many.run.limits.jobs);
  // The timeouts and size limits may come after --render on the command line, so they are handed
  // over here and not when --render itself is applied.
  TakeFetchBounds(options.render_settings, options.fetch);
}

// Which runs take an option. Those that only --batch and --crawl take are
// noted as given, for CheckManyPages; those only --render takes, for
// CheckRender.
enum TOptionRuns { AnyRun, ManyPagesOnly, RenderOnly };

// One row of the option table. ApplyOption reads takes_value to decide whether the next argument
// belongs to the option, then calls apply, which stores the value or throws EUsage. The name has
// no dashes, and an option without a value gets an empty text.
struct TOption {
  std::string_view name;
  bool takes_value;
  std::function<void(TGrabOptions&, std::string_view)> apply;
  TOptionRuns runs = AnyRun;
};

// The table that FindOption searches. It is built on the first call and lives until the program
// ends, so references to its rows stay valid. A new option needs a row here, its line in GrabUsage
// and, if it does not suit every run, a value for runs or a check in CheckManyPages or
// CheckRender.
const std::vector<TOption>& Options() {
  static const std::vector<TOption> options = {
      {"help", false, [](TGrabOptions& o, std::string_view) { o.help = true; }},
      {"version", false, [](TGrabOptions& o, std::string_view) { o.version = true; }},
      {"json", false, [](TGrabOptions& o, std::string_view) { o.json = true; }},
      {"own", true, [](TGrabOptions& o, std::string_view v) { o.own_pattern = v; }},
      {"group", true,
       [](TGrabOptions& o, std::string_view v) {
         CheckGroup(v);
         // Kept as text, because the number may have any length; the usage text says it counts
         // modulo 256.
         o.group_text = v;
       }},
      {"own-limit", true,
       [](TGrabOptions& o, std::string_view v) {
         // 0 is accepted and means no bound, as the usage text says; a negative number is refused
         // by the lowest value.
         o.own_step_limit =
             ParseNumber<std::int64_t>("own-limit", v, 0, std::numeric_limits<std::int64_t>::max());
       }},
      {"charset", true,
       [](TGrabOptions& o, std::string_view v) {
         // What is stored is the name CharsetOfLabel returns, not the label as typed. An empty
         // result means the label is unknown, and --charset then stops the run instead of falling
         // back to the set found from the page.
         o.charset = CharsetOfLabel(v);
         if (o.charset.empty())
           throw EUsage("--charset needs a character set that can be decoded, not '" +
                        std::string(v) + "'");
       }},
      {"connect-timeout", true,
       [](TGrabOptions& o, std::string_view v) {
         // At least 1, unlike the two timeouts below: there is no "never" for connecting.
         o.fetch.connect_timeout_seconds = Seconds("connect-timeout", v, 1);
       }},
      {"stall-timeout", true,
       [](TGrabOptions& o, std::string_view v) {
         o.fetch.stall_timeout_seconds = Seconds("stall-timeout", v, 0);
       }},
      {"max-time", true,
       [](TGrabOptions& o, std::string_view v) {
         o.fetch.total_timeout_seconds = Seconds("max-time", v, 0);
       }},
      {"min-rate", true,
       [](TGrabOptions& o, std::string_view v) {
         o.fetch.min_bytes_per_second =
             ParseNumber<long>("min-rate", v, 0, std::numeric_limits<long>::max());
       }},
      {"max-page-bytes", true,
       [](TGrabOptions& o, std::string_view v) {
         // Read as an unsigned 64-bit number, so sizes past 4 GiB fit.
         o.fetch.max_page_bytes = ParseNumber<std::uint64_t>(
             "max-page-bytes", v, 0, std::numeric_limits<std::uint64_t>::max());
       }},
      {"max-redirects", true,
       [](TGrabOptions& o, std::string_view v) {
         o.fetch.max_redirects = ParseNumber<long>("max-redirects", v, 0, MostRedirects);
       }},
      // identity, cookies and proxy, for every mode
      {"user-agent", true, SetAgent},
      {"header", true, AddHeader},
      {"cookies", true,
       [](TGrabOptions& o, std::string_view v) { o.cookie_file = NonEmpty("cookies", v); }},
      {"cookie-jar", true,
       [](TGrabOptions& o, std::string_view v) { o.cookie_jar = NonEmpty("cookie-jar", v); }},
      {"proxy", true, SetProxy},
      {"render", false, [](TGrabOptions& o, std::string_view) { o.render = true; }},
      {"render-wait", true,
       [](TGrabOptions& o, std::string_view v) {
         // The bound is counted in milliseconds, the same unit as the argument, so no conversion
         // is needed.
         o.render_settings.wait = std::chrono::milliseconds(
             ParseNumber<long>("render-wait", v, 0, MostRenderWait.count()));
       },
       RenderOnly},
      {"render-tabs", true,
       [](TGrabOptions& o, std::string_view v) {
         // Starting at 1 keeps 0 free as the "not given" mark that CheckRender replaces.
         o.render_settings.tabs = ParseNumber<unsigned>("render-tabs", v, 1, MostRenderTabs);
       },
       RenderOnly},
      {"browser", true,
       [](TGrabOptions& o, std::string_view v) {
         o.render_settings.browser = NonEmpty("browser", v);
       },
       RenderOnly},
      // many pages
      {"batch", true, [](TGrabOptions& o, std::string_view v) { SetMode(o, ManyPagesMode::Batch, v); }},
      {"crawl", true, [](TGrabOptions& o, std::string_view v) { SetMode(o, ManyPagesMode::Crawl, v); }},
      {"records", true,
       [](TGrabOptions& o, std::string_view v) { SetMode(o, ManyPagesMode::Records, v); }},
      {"jobs", true,
       [](TGrabOptions& o, std::string_view v) {
         o.many.run.limits.jobs = ParseNumber<long>("jobs", v, 1, MostJobs);
       },
       ManyPagesOnly},
      {"per-host", true,
       [](TGrabOptions& o, std::string_view v) {
         o.many.run.limits.per_host = ParseNumber<long>("per-host", v, 1, MostJobs);
       },
       ManyPagesOnly},
      {"delay", true,
       [](TGrabOptions& o, std::string_view v) {
         // The delay is in milliseconds and its bound in seconds, hence the factor of 1000: the
         // longest pause equals the longest timeout.
         o.many.delay_ms = ParseNumber<long>("delay", v, 0, MostTimeoutSeconds * 1000);
       },
       ManyPagesOnly},
      {"depth", true,
       [](TGrabOptions& o, std::string_view v) {
         o.many.run.depth = ParseNumber<int>("depth", v, 0, std::numeric_limits<int>::max());
       },
       ManyPagesOnly},
      {"max-pages", true,
       [](TGrabOptions& o, std::string_view v) {
         // A crawl has to request at least its start address, so 0 is refused.
         o.many.run.max_pages =
             ParseNumber<std::size_t>("max-pages", v, 1, std::numeric_limits<std::size_t>::max());
       },
       ManyPagesOnly},
      {"scope", true,
       [](TGrabOptions& o, std::string_view v) {
         // Both words are checked first, so the line that stores the scope can take anything but
         // "host" as "prefix".
         if (v != "host" && v != "prefix")
           throw EUsage("--scope needs 'host' or 'prefix', not '" + std::string(v) + "'");
         o.many.run.scope = v == "host" ? ScopeKind::Host : ScopeKind::Prefix;
       },
       ManyPagesOnly},
      {"ignore-robots", false,
       [](TGrabOptions& o, std::string_view) { o.many.run.ignore_robots = true; }, ManyPagesOnly},
      {"robots-agent", true, SetRobotsAgent, ManyPagesOnly},
      {"sitemaps", false, [](TGrabOptions& o, std::string_view) { o.many.run.sitemaps = true; },
       ManyPagesOnly},
      {"format", true,
       [](TGrabOptions& o, std::string_view v) {
         if (v != "jsonl" && v != "csv")
           throw EUsage("--format needs 'jsonl' or 'csv', not '" + std::string(v) + "'");
         // The check above has left two words, so what is not "csv" here is "jsonl".
         o.many.format = v == "csv" ? RecordFormat::Csv : RecordFormat::JsonLines;
       },
       ManyPagesOnly},
      {"unique", false, [](TGrabOptions& o, std::string_view) { o.many.run.unique = true; },
       ManyPagesOnly},
      {"summary", true,
       [](TGrabOptions& o, std::string_view v) { o.many.summary = NonEmpty("summary", v); },
       ManyPagesOnly},
      {"output", true,
       [](TGrabOptions& o, std::string_view v) { o.many.output = NonEmpty("output", v); },
       ManyPagesOnly},
      {"quiet", false, [](TGrabOptions& o, std::string_view) { o.many.quiet = true; },
       ManyPagesOnly},
      {"state", true,
       [](TGrabOptions& o, std::string_view v) { o.many.state = NonEmpty("state", v); },
       ManyPagesOnly},
      {"with-source", false,
       [](TGrabOptions& o, std::string_view) { o.many.run.with_source = true; }, ManyPagesOnly},
      {"csv-raw", false,
       [](TGrabOptions& o, std::string_view) { o.many.csv_cells = TCsvCells::Raw; }, ManyPagesOnly},
      {"pages-may-fail", false,
       [](TGrabOptions& o, std::string_view) { o.many.pages_may_fail = true; }, ManyPagesOnly},
      {"level", true,
       [](TGrabOptions& o, std::string_view v) {
         // Being in the given list, this option also makes CheckManyPages accept the crawl options
         // beside --batch, even when the number is 0.
         o.many.run.level = ParseNumber<int>("level", v, 0, std::numeric_limits<int>::max());
       },
       ManyPagesOnly},
      // morvane2-spread's steps
      {"split", true,
       [](TGrabOptions& o, std::string_view v) {
         // Starts at 1 because CheckManyPages takes a split above 0 as the sign that the option
         // was given.
         o.many.split = ParseNumber<std::size_t>("split", v, 1, std::numeric_limits<std::size_t>::max());
       },
       ManyPagesOnly},
      {"next-level", true,
       [](TGrabOptions& o, std::string_view v) { o.many.next_level = NonEmpty("next-level", v); },
       ManyPagesOnly},
      {"expect", true,
       [](TGrabOptions& o, std::string_view v) { o.many.expect = NonEmpty("expect", v); },
       ManyPagesOnly},
  };
  return options;
}

// Names must match exactly: there are no abbreviations, so "--job" is unknown. An argument such as
// "--=x" has an empty name and is reported as unknown too.
const TOption& FindOption(std::string_view name) {
  for (const TOption& option : Options())
    if (option.name == name) return option;
  throw EUsage("unknown option '--" + std::string(name) + "'");
}

// Applies the option in argv[i], "--name" or "--name=value", taking its
// value from the next argument where it needs one; returns the index of the
// last argument used.
int ApplyOption(int argc, const char* const* argv, int i, TGrabOptions& options) {
  const std::string_view arg = argv[i];
  // The first '=' divides name from value and later ones belong to the value: "--header=X: a=b"
  // gives "header" and "X: a=b".
  const std::size_t equals = arg.find('=');
  // The caller passes only arguments that begin with "--", so two characters can be skipped. In
  // "--jobs=4" the '=' is at 6 and the name is 6 - 2 = 4 long; without an '=', npos takes the
  // rest.
  const std::string_view name =
      arg.substr(2, equals == std::string_view::npos ? equals : equals - 2);
  const TOption& option = FindOption(name);
  // Optional, so that "--own=" (a value that is empty) stays apart from a last "--own" with
  // nothing after it (no value, an error).
  std::optional<std::string_view> value;
  // An '=' wins over the next argument. Otherwise the next argument is taken whatever it looks
  // like: "--own --json" makes "--json" the pattern and does not switch JSON on. A flag leaves the
  // next argument alone.
  if (equals != std::string_view::npos)
    value = arg.substr(equals + 1);
  else if (option.takes_value && i + 1 < argc)
    value = argv[++i];
  if (option.takes_value && !value) throw EUsage("--" + std::string(name) + " needs a value");
  // Only the '=' form gets here, such as "--json=1", since a flag does not reach for the next
  // argument.
  if (!option.takes_value && value) throw EUsage("--" + std::string(name) + " takes no value");
  // Noted here and judged later, since the mode or --render may come further along the command
  // line. The table's own name is stored, and an option given twice is noted twice.
  if (option.runs == ManyPagesOnly) options.many.given.emplace_back(option.name);
  if (option.runs == RenderOnly) options.render_given.emplace_back(option.name);
  option.apply(options, value.value_or(""));
  // Still i for a flag or the '=' form, one more when the next argument was used as the value; the
  // caller's loop then steps past it.
  return i;
}

}  // namespace

// Works in two passes: the loop applies options as they come and gathers the addresses, then the
// checks look at the combination. Any fault is thrown as EUsage, so the caller gets either
// consistent options or none. For --help and --version the second pass is left out.
TGrabOptions ParseGrabOptions(int argc, const char* const* argv) {
  TGrabOptions options;
  std::vector<std::string_view> addresses;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The order of these tests matters. After "--" everything is an address, even "--json". A lone
    // '-' also starts with a dash, so it must be recognised as standard input before the dash
    // tests refuse it. An empty argument counts as an address.
    if (options_end || arg == StdinAddress || !arg.starts_with('-'))
      addresses.push_back(arg);
    else if (arg == "--")
      options_end = true;
    else if (arg == "-h")
      options.help = true;
    else if (arg.starts_with("--"))
      i = ApplyOption(argc, argv, i, options);
    else
      throw EUsage("unknown option '" + std::string(arg) + "'");
  }
  // Help and version are answered without an ADDRESS or a browser, so this comes before the
  // checks. An unknown option or a bad value anywhere on the line has already thrown by now.
  if (options.help || options.version) return options;
  // Before the count of addresses, so that a misplaced option such as --depth without --crawl is
  // named first and not hidden behind "an ADDRESS is needed".
  CheckManyPages(options);
  if (options.many.mode != ManyPagesMode::None) {
    if (!addresses.empty())
      throw EUsage("no ADDRESS may be given beside --batch or --crawl, only '" +
                   std::string(addresses.front()) + "'");
  } else {
    // Exactly one: with none the first message is thrown, with two or more the second.
    if (addresses.size() != 1)
      throw EUsage(addresses.empty() ? "an ADDRESS is needed" : "only one ADDRESS may be given");
    options.address = addresses.front();
  }
  // Last, because it compares the address set just above and takes over the final job count and
  // fetch limits.
  CheckRender(options);
  return options;
}

// Builds the help text by joining raw string pieces with numbers taken from the constants and from
// default-made settings, so those defaults follow the code. Others are typed into the text, such
// as --group 1, --delay 0 and 100, --scope host and --format jsonl, and must be edited by hand
// when they change.
std::string GrabUsage() {
  const TFetchSettings defaults;
  // Generic, because the defaults differ in type: long, int and unsigned sizes all go through it.
  const auto number = [](auto value) { return std::to_string(value); };
  const TRunSettings run;
  const TDownloadLimits limits;
  return R"(Usage: morvane2-grab [options] ADDRESS
       morvane2-grab --batch FILE [options]
       morvane2-grab --crawl ADDRESS [options]

Downloads the page at ADDRESS and prints what the Morvane2 window would show
after Start: the e-mail addresses, links, scripts, description, keywords, the
result of your own pattern and the page source. ADDRESS '-' reads the page
from standard input instead (the address is not checked then).

Options:
  --own PATTERN            your own pattern (default: none)
  --group N                the group of your pattern to show (default: 1;
                           taken modulo 256, 0 is the whole match)
  --own-limit N            steps your pattern may take over one search of a
                           page before it fails with error 1019 (default:
                           )" + number(DefaultOwnStepLimit) + R"(, about a second; 0: no bound)
  --json                   print one JSON object instead of text
  --charset NAME           decode the page in NAME (utf-8, windows-1251,
                           koi8-r, iso-8859-5, ibm866, ...) instead of the
                           set found from the page
  --connect-timeout SECS   give up connecting after this long (default: )" +
         number(defaults.connect_timeout_seconds) + R"()
  --stall-timeout SECS     give up when no byte came for this long
                           (default: )" +
         number(defaults.stall_timeout_seconds) + R"(; 0: never)
  --max-time SECS          give up on the whole download after this long
                           (default: )" +
         number(defaults.total_timeout_seconds) + R"(; 0: never)
  --min-rate BYTES         give up when fewer bytes a second came, on
                           average, over the stall time (default: )" +
         number(defaults.min_bytes_per_second) + R"(; 0: never)
  --max-page-bytes BYTES   a larger page is refused (default: )" +
         number(defaults.max_page_bytes) + R"()
  --max-redirects N        follow at most N redirects, 0 to )" +
         number(MostRedirects) + R"( (default: )" + number(defaults.max_redirects) + R"()
  --user-agent TEXT        the User-Agent every request sends (default: )" +
         defaults.agent + R"(;
                           '' sends none)
  --header 'Name: value'   add this header to every request (repeatable)
  --cookies FILE           send the cookies of FILE, a Netscape cookie file
                           (as curl and wget write and browsers export);
                           cookies that pages set are kept for the run
  --cookie-jar FILE        write every cookie there at the end (readable by
                           you alone; it may be the --cookies FILE)
  --proxy URL              go through this proxy: http://, https:// or
                           socks5h://HOST:PORT, user:password@ allowed
                           (default: the http_proxy, https_proxy, all_proxy
                           and no_proxy variables, as curl reads them)
  --render                 load the page in headless Chromium and search the
                           document as it stands once its scripts have run
                           and it has settled
  --render-wait MS         the longest a page is given to settle (default:
                           )" + number(DefaultRenderWait.count()) + R"()
  --render-tabs N          pages rendered at once, 1 to )" + number(MostRenderTabs) + R"( (default: 1,
                           with --batch and --crawl as many as --jobs)
  --browser PATH           the browser to run (default: chromium or
                           chromium-browser, google-chrome on the PATH)
  -h, --help               print this text
  --version                print the version

Many pages (the options above apply to every page):
  --batch FILE             grab every address of FILE, one a line ('-':
                           standard input; blank lines and '#' lines skipped)
  --crawl ADDRESS          grab ADDRESS and the pages it links to, breadth
                           first, as robots.txt allows
  --jobs N                 downloads at once, 1 to )" +
         number(MostJobs) + R"( (default: )" + number(limits.jobs) + R"()
  --per-host N             downloads at once to one site, a host name
                           whatever the scheme or port (default: )" +
         number(limits.per_host) + R"()
  --delay MS               pause between two requests to one site (default:
                           0 for --batch, 100 for --crawl)
  --depth N                crawl: link hops from ADDRESS (default: )" +
         number(run.depth) + R"()
  --max-pages N            crawl: addresses requested at most (default: )" +
         number(run.max_pages) + R"()
  --scope host|prefix      crawl: follow links to the same scheme, host and
                           port, or only below the folder of ADDRESS (default:
                           host)
  --ignore-robots          crawl: do not read robots.txt (otherwise read
                           within )" + number(MostRobotsSeconds) + R"( seconds; one that cannot be read
                           closes the site to the crawl)
  --robots-agent TOKEN     crawl: the robots.txt group to obey is the one
                           for TOKEN, whatever --user-agent says (default:
                           )" + std::string(RobotsAgent) + R"()
  --sitemaps               crawl: also take the addresses of the site's
                           sitemaps (robots.txt's Sitemap lines, else
                           /sitemap.xml) that are in scope, at depth 1
  --format jsonl|csv       one JSON object a page a line, or CSV rows
                           (address,kind,value) (default: jsonl)
  --unique                 drop repeated values within each list of a page
  --summary FILE           also write every distinct e-mail and link with
                           the pages it was found on
  --output FILE            write the records there instead
  --state FILE             keep the run's state in FILE (SQLite): the same
                           command run again with it goes on where the run
                           stopped, fetching no page and writing no record
                           twice, the records appended to --output
  --quiet                  no progress line (shown only on a terminal)
  --with-source            jsonl: add the decoded page to each record
  --csv-raw                csv: cells as they are (by default a cell that
                           begins with =, +, -, @, a tab or CR gets a
                           leading ' so that no spreadsheet runs it)
  --pages-may-fail         exit 0 when the only failures are pages (each is
                           in its record); 4 stays for a run that could not
                           read its list or request its pages
  --level N                batch: the depth its records give (a level of a
                           crawl spread over machines; default: 0)

Steps of morvane2-spread (on its own machine; no page is requested):
  --batch FILE --split N   write FILE's addresses as jobs of whole sites: each
                           address once, by site, sites together until a job
                           holds N addresses, each job after a line '# job'
  --crawl ADDRESS --next-level RECORDS
                           write the addresses of the crawl's next level: the
                           links of the deepest records of RECORDS within the
                           scope, depth and --max-pages, not seen before and
                           as robots.txt allows (read for it)
  --records FILE           write the records of FILE (JSON Lines) as --format,
                           --output and --summary ask
  --expect PLAN            with --records: every address of PLAN's jobs must
                           have one record; the missing are named (exit 3)

A list line is fetched as written or not at all: a line with a zero byte or
longer than )" +
         number(MostAddressBytes) + R"( bytes gets a record that says so. --output, --summary
and the list may not be one file. Files are written as editors save them:
a regular file is replaced once all of it is written, a device, a pipe or
a file of several names is written in place.

Output is UTF-8, decoded from the page's character set, every line ended
with LF; on a terminal, control characters and the bidirectional controls
of the page show as \u escapes.
Exit status: 0 the page was fetched and searched, 1 the results could not be
written (the cause on stderr), 2 bad usage, 3 the address was refused, 4 the
page could not be opened, 5 the page came only in part (its results are
those of the part); 130, 143, 129: ended by SIGINT (Ctrl+C), SIGTERM,
SIGHUP. With --batch and --crawl: 0 every page was grabbed, 4 at least one
failed, 1 the records or the summary could not be written, 2 bad usage; a
signal stops new requests, cancels the downloads and the searches under way,
searches the pages in hand, writes whole records only and the summary, and
exits 130, 143 or 129. With --records --expect: 3 an address has no record.
)";
}

}  // namespace morvane
