// The grabber's built-in patterns and its failure marker. Each pattern is the
// exact text of its box; "#39" is the three characters '#', '3', '9'.
#include "app/main.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "app/page/PageExtraction.h"

namespace morvane {

const std::string_view FailureMarker = "***";

const std::string_view AddressPattern =
    R"pat((?i)(FTP://|HTTP://|HTTPS://|WWW.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)pat";

// After the host: a port, a path, a query, a fragment or the end, so that
// "localhostess.org" is left to the pattern above.
const std::string_view LocalAddressPattern =
    R"pat((?i)(FTP://|HTTP://|HTTPS://|UPD://)(localhost|\[[\da-f:.]+\])(:|/|\?|#|$))pat";

const std::string_view DefaultLinkPattern =
    R"pat((?i)href=("|#39|)(http://|https://|ftp://|www.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)pat";

const std::string_view EmailPattern = R"pat([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)pat";

const std::string_view ScriptPattern = R"pat(<script([^>]*?)>(.*?)</script>)pat";

const std::string_view DescriptionPattern =
    R"pat(name=("|#39|)description("|#39|) content=("|#39|)(.*?)("|#39|>))pat";

const std::string_view KeywordsPattern =
    R"pat(name=("|#39|)keywords("|#39|) content=("|#39|)(.*?)("|#39|>))pat";

namespace {

// The built-in patterns by their boxes: the one list every caller takes.
constexpr std::pair<PatternEdit, const std::string_view*> BuiltIns[] = {
    {EmailEdit, &EmailPattern},
    {LinksEdit, &DefaultLinkPattern},
    {ScriptsEdit, &ScriptPattern},
    {DescriptionEdit, &DescriptionPattern},
    {KeywordsEdit, &KeywordsPattern},
};

}  // namespace

std::string_view BuiltInPattern(int edit) {
  for (const auto& [box, pattern] : BuiltIns)
    if (box == edit) return *pattern;
  throw std::out_of_range("no built-in pattern for Edit" + std::to_string(edit));
}

TExtractionPatterns DefaultPatterns() {
  TExtractionPatterns patterns;
  patterns.email = BuiltInPattern(EmailEdit);
  patterns.links = BuiltInPattern(LinksEdit);
  patterns.scripts = BuiltInPattern(ScriptsEdit);
  patterns.description = BuiltInPattern(DescriptionEdit);
  patterns.keywords = BuiltInPattern(KeywordsEdit);
  return patterns;
}

}  // namespace morvane
