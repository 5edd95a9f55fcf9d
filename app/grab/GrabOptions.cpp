// Parsing morvane2-grab's command line: "--name value", "--name=value", "--"
// before an ADDRESS that starts with a dash.
#include "app/grab/GrabOptions.h"

#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "app/Charset.h"
#include "app/StartRequest.h"

namespace morvane {

namespace {

// The longest timeout, in seconds: libcurl keeps timeouts as milliseconds,
// which must stay within 32 bits.
constexpr long MostSeconds = std::numeric_limits<std::int32_t>::max() / 1000;

template <typename Number>
Number ParseNumber(std::string_view name, std::string_view text, Number lowest, Number highest) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
    throw EUsage("--" + std::string(name) + " needs a whole number from " + std::to_string(lowest) +
                 " to " + std::to_string(highest) + ", not '" + std::string(text) + "'");
  return value;
}

long Seconds(std::string_view name, std::string_view text, long lowest) {
  return ParseNumber<long>(name, text, lowest, MostSeconds);
}

// The group as the spin box would take it: a whole number of any length.
void CheckGroup(std::string_view text) {
  if (!IsWholeNumber(text))
    throw EUsage("--group needs a whole number, not '" + std::string(text) + "'");
}

struct TOption {
  std::string_view name;
  bool takes_value;
  std::function<void(TGrabOptions&, std::string_view)> apply;
};

const std::vector<TOption>& Options() {
  static const std::vector<TOption> options = {
      {"help", false, [](TGrabOptions& o, std::string_view) { o.help = true; }},
      {"version", false, [](TGrabOptions& o, std::string_view) { o.version = true; }},
      {"json", false, [](TGrabOptions& o, std::string_view) { o.json = true; }},
      {"own", true, [](TGrabOptions& o, std::string_view v) { o.own_pattern = v; }},
      {"group", true,
       [](TGrabOptions& o, std::string_view v) {
         CheckGroup(v);
         o.group_text = v;
       }},
      {"charset", true,
       [](TGrabOptions& o, std::string_view v) {
         o.charset = CharsetOfLabel(v);
         if (o.charset.empty())
           throw EUsage("--charset needs a character set that can be decoded, not '" +
                        std::string(v) + "'");
       }},
      {"connect-timeout", true,
       [](TGrabOptions& o, std::string_view v) {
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
         o.fetch.max_page_bytes = ParseNumber<std::uint64_t>(
             "max-page-bytes", v, 0, std::numeric_limits<std::uint64_t>::max());
       }},
      {"max-redirects", true,
       [](TGrabOptions& o, std::string_view v) {
         o.fetch.max_redirects = ParseNumber<long>("max-redirects", v, 0, MostRedirects);
       }},
  };
  return options;
}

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
  const std::size_t equals = arg.find('=');
  const std::string_view name =
      arg.substr(2, equals == std::string_view::npos ? equals : equals - 2);
  const TOption& option = FindOption(name);
  std::optional<std::string_view> value;
  if (equals != std::string_view::npos)
    value = arg.substr(equals + 1);
  else if (option.takes_value && i + 1 < argc)
    value = argv[++i];
  if (option.takes_value && !value) throw EUsage("--" + std::string(name) + " needs a value");
  if (!option.takes_value && value) throw EUsage("--" + std::string(name) + " takes no value");
  option.apply(options, value.value_or(""));
  return i;
}

}  // namespace

TGrabOptions ParseGrabOptions(int argc, const char* const* argv) {
  TGrabOptions options;
  std::vector<std::string_view> addresses;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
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
  if (options.help || options.version) return options;
  if (addresses.size() != 1)
    throw EUsage(addresses.empty() ? "an ADDRESS is needed" : "only one ADDRESS may be given");
  options.address = addresses.front();
  return options;
}

std::string GrabUsage() {
  const TFetchSettings defaults;
  const auto number = [](auto value) { return std::to_string(value); };
  return R"(Usage: morvane2-grab [options] ADDRESS

Downloads the page at ADDRESS and prints what the Morvane2 window would show
after Start: the e-mail addresses, links, scripts, description, keywords, the
result of your own pattern and the page source. ADDRESS '-' reads the page
from standard input instead (the address is not checked then).

Options:
  --own PATTERN            your own pattern (default: none)
  --group N                the group of your pattern to show (default: 1;
                           taken modulo 256, 0 is the whole match)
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
  -h, --help               print this text
  --version                print the version

Output is UTF-8, decoded from the page's character set.
Exit status: 0 the page was fetched and searched, 2 bad usage, 3 the address
was refused, 4 the page could not be opened, 5 the page came only in part
(its results are those of the part).
)";
}

}  // namespace morvane
