// The User-Agent and the headers a person adds.
#include "app/fetch/Identity.h"

#include <algorithm>

#include "app/text/Trimmed.h"

namespace morvane {

namespace {

// RFC 9110's tchar: what a header's name is made of.
bool IsTokenChar(char c) {
  // A byte past 0x7F matches none of these, so a name with non-ASCII letters is refused whatever
  // the locale.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A header's value may hold any byte but the controls, tab aside.
bool MayStandInValue(char c) {
  // Where char is signed, bytes from 0x80 up would compare as negative without the cast, and UTF-8
  // text would be refused.
  const auto byte = static_cast<unsigned char>(c);
  return byte == '\t' || (byte >= 0x20 && byte != 0x7F);
}

std::string_view TrimmedBlanks(std::string_view text) { return TrimmedOf(text, " \t"); }

std::string ValueProblem(std::string_view value) {
  // An empty value passes, which lets through both "Name:" and an empty User-Agent.
  if (!std::all_of(value.begin(), value.end(), MayStandInValue))
    return "it holds a line break or another control character";
  return "";
}

}  // namespace

std::string DefaultUserAgent() { return std::string("Morvane2/") + MORVANE_VERSION; }

std::string HeaderProblem(std::string_view header) {
  if (header.size() > MostHeaderBytes)
    return "it is longer than " + std::to_string(MostHeaderBytes) + " bytes";
  // The first colon ends the name, so "X-A: b:c" has the value " b:c".
  const std::size_t colon = header.find(':');
  if (colon == std::string_view::npos) return "it is not 'Name: value'";
  const std::string_view name = header.substr(0, colon);
  if (name.empty()) return "it has no name before the colon";
  // Nothing is trimmed from the name: "X-A : b" fails on its blank.
  if (!std::all_of(name.begin(), name.end(), IsTokenChar))
    return "its name holds a character that no header name may";
  return ValueProblem(header.substr(colon + 1));
}

std::string AgentProblem(std::string_view agent) {
  if (agent.size() > MostHeaderBytes)
    return "it is longer than " + std::to_string(MostHeaderBytes) + " bytes";
  return ValueProblem(agent);
}

std::string CurlHeader(std::string_view header) {
  // The header must have passed HeaderProblem: without a colon, colon + 1 would wrap to 0 and the
  // whole text become both name and value.
  const std::size_t colon = header.find(':');
  const std::string_view name = header.substr(0, colon);
  const std::string_view value = TrimmedBlanks(header.substr(colon + 1));
  if (value.empty()) return std::string(name) + ";";
  return std::string(name) + ": " + std::string(value);
}

}  // namespace morvane
