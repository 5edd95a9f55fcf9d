// JSON strings written straight to a stream, for the records and the --json
// object: a page's texts run to megabytes, and a document built first
// would hold each of them twice more.
#pragma once

#include <ostream>
#include <string_view>

namespace morvane {

// text as a JSON string, quotes included, exactly as nlohmann::json's dump
// writes it (", \ and the controls escaped, every other character as it is);
// bytes that are not UTF-8 (an address as read may hold any) become U+FFFD,
// as the dump's replacing error handler makes them.
void WriteJsonString(std::string_view text, std::ostream& out);

}  // namespace morvane
