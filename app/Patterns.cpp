// The grabber's built-in patterns and its failure marker. Each pattern is the
// exact text of its box; "#39" is the three characters '#', '3', '9'.
#include "app/main.h"

namespace morvane {

const std::string_view FailureMarker = "***";

const std::string_view AddressPattern =
    R"pat((?i)(FTP://|HTTP://|HTTPS://|WWW.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)pat";

const std::string_view DefaultLinkPattern =
    R"pat((?i)href=("|#39|)(http://|https://|ftp://|www.|UPD://)([_a-z\d\-]+(\.[_a-z\d\-]+)+)((/[ _a-z\d\-\\\.?=&%://]+)+)*)pat";

const std::string_view EmailPattern = R"pat([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+)pat";

const std::string_view ScriptPattern = R"pat(<script([^>]*?)>(.*?)</script>)pat";

const std::string_view DescriptionPattern =
    R"pat(name=("|#39|)description("|#39|) content=("|#39|)(.*?)("|#39|>))pat";

const std::string_view KeywordsPattern =
    R"pat(name=("|#39|)keywords("|#39|) content=("|#39|)(.*?)("|#39|>))pat";

}  // namespace morvane
