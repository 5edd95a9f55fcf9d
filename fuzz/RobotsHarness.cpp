// Parses a robots.txt and asks it about paths: the ones the input gives, the
// value of each of its lines as a path, and a few fixed ones; each answer
// must be the reference reading's.
#include <algorithm>
#include <string>
#include <vector>

#include "app/crawl/Robots.h"
#include "fuzz/ParserHarness.h"
#include "fuzz/RobotsReference.h"

namespace morvane::fuzz {

namespace {

// Paths asked about at most: the reference is slow.
constexpr std::size_t MostPaths = 64;

std::string AsPath(std::string_view text) {
  return text.starts_with('/') ? std::string(text) : "/" + std::string(text);
}

// Paths that some rule of the text is likely to match: each line's value.
void AddLineValues(std::string_view text, std::vector<std::string>& paths) {
  for (std::size_t colon = text.find(':');
       colon != std::string_view::npos && paths.size() < MostPaths;
       colon = text.find(':', colon + 1)) {
    const std::size_t end = std::min(text.find_first_of("\r\n#", colon), text.size());
    std::string_view value = text.substr(colon + 1, end - colon - 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    paths.push_back(AsPath(value));
    if (value.ends_with('$')) paths.push_back(AsPath(value.substr(0, value.size() - 1)));
  }
}

}  // namespace

void FuzzRobots(Bytes input) {
  const std::vector<std::string_view> parts = SplitAtZeros(InputText(input), 2);
  const std::string_view text = parts[0];
  const TRobotsRules rules = TRobotsRules::Parse(text);
  const TReferenceRobots reference(text, RobotsAgent);
  std::vector<std::string> paths = {"/", "/robots.txt", "/index.html", "/a%2Fb?c=d"};
  for (std::string_view rest = parts[1]; !rest.empty() && paths.size() < MostPaths;) {
    const std::vector<std::string_view> next = SplitAtZeros(rest, 2);
    paths.push_back(AsPath(next[0]));
    rest = next[1];
  }
  AddLineValues(text, paths);
  for (const std::string& path : paths)
    if (rules.Allows(path) != reference.Allows(path))
      FailParser("robots",
                 rules.Allows(path) ? "allowed, the reference disallows"
                                    : "disallowed, the reference allows",
                 {text, path});
}

}  // namespace morvane::fuzz
