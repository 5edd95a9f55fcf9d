// The grabber's built-in patterns and its failure marker. Each pattern is the
// exact text of its box; "#39" is the three characters '#', '3', '9'.
#include "app/main.h"

#include <stdexcept>
#include <string>

#include "app/StartRequest.h"

namespace morvane {

// A page whose whole text equals this marker is treated as a failed download, so the extractions
// leave it alone.
const std::string_view FailureMarker = "***";

const std::string_view AddressPattern =
    R"pat((?i)(FTP://|HTTP://|HTTPS://|WWW.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)pat";

// After the host: a port, a path, a query, a fragment or the end, so that
// "localhostess.org" is left to the pattern above.
const std::string_view LocalAddressPattern =
    R"pat((?i)(FTP://|HTTP://|HTTPS://|UPD://)(localhost|\[[\da-f:.]+\])(:|/|\?|#|$))pat";

// The first group takes a double quote, the text #39 or nothing, so unquoted links match too.
const std::string_view DefaultLinkPattern =
    R"pat((?i)href=("|#39|)(http://|https://|ftp://|www.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)pat";

const std::string_view EmailPattern = R"pat([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)pat";

// The lazy second group ends at the first closing tag, so two scripts on a page are two matches.
const std::string_view ScriptPattern = R"pat(<script([^>]*?)>(.*?)</script>)pat";

// Groups 1 to 3 are the quotes and group 4 is the content, which is the number Description()
// picks. A new group before it would shift that number.
const std::string_view DescriptionPattern =
    R"pat(name=("|#39|)description("|#39|) content=("|#39|)(.*?)("|#39|>))pat";

const std::string_view KeywordsPattern =
    R"pat(name=("|#39|)keywords("|#39|) content=("|#39|)(.*?)("|#39|>))pat";

// The own pattern has no built-in text, so OwnEdit ends in the exception like an unknown number.
std::string_view BuiltInPattern(int edit) {
  switch (edit) {
    case EmailEdit:
      return EmailPattern;
    case LinksEdit:
      return DefaultLinkPattern;
    case ScriptsEdit:
      return ScriptPattern;
    case DescriptionEdit:
      return DescriptionPattern;
    case KeywordsEdit:
      return KeywordsPattern;
  }
  throw std::out_of_range("no built-in pattern for Edit" + std::to_string(edit));
}

}  // namespace morvane
