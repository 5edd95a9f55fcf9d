// What the parser harnesses share: reading an input, reporting a fault, and
// finding a harness by its target's name.
#include "fuzz/ParserHarness.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace morvane::fuzz {

std::string_view InputText(Bytes input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

std::vector<std::string_view> SplitAtZeros(std::string_view text, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t zero = text.find('\0');
    parts.push_back(text.substr(0, zero));
    text = zero == std::string_view::npos ? std::string_view() : text.substr(zero + 1);
  }
  parts.push_back(text);
  return parts;
}

void FailParser(std::string_view target, std::string_view what,
                std::initializer_list<std::string_view> parts) {
  // The kept input is the whole case; the report shows the start of each part.
  constexpr std::size_t ShownBytes = 600;
  std::string text = std::string(target) + " fault: " + std::string(what) + "\n";
  for (const std::string_view part : parts) {
    text += "  \"" + Escaped(part.substr(0, ShownBytes)) + "\"";
    if (part.size() > ShownBytes) text += " (" + std::to_string(part.size()) + " bytes in all)";
    text += "\n";
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

TParserHarness ParserHarnessNamed(std::string_view name) {
  if (name == "links") return FuzzLinks;
  if (name == "robots") return FuzzRobots;
  if (name == "address") return FuzzAddress;
  if (name == "charset") return FuzzCharset;
  if (name == "sitemap") return FuzzSitemap;
  return nullptr;
}

}  // namespace morvane::fuzz
