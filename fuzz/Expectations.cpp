// Which engine errors hostile input may provoke, and how a fault is reported.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/Harness.h"

namespace morvane::fuzz {

bool IsExpectedCompileError(std::int32_t code) {
  switch (code) {
    case 102: case 103: case 104: case 106: case 107: case 108: case 109: case 110:
    case 111: case 112: case 113: case 115: case 116: case 122: case 124: case 125:
    case 127:
      return true;
    default:  // 100, 101, 105, 114, 119, 126 and the search codes: no pattern reaches them
      return false;
  }
}

bool IsExpectedSearchError(std::int32_t code) {
  switch (code) {
    case 1003:  // an empty pattern is no pattern
    case 1014:  // counted loops nested more than ten deep
    case 1016:  // backtracking state over its bound
    case 1017:  // one attempt over MatchLimit
      return true;
    default:
      return IsExpectedCompileError(code);
  }
}

void Fail(const TFuzzCase& c, std::string_view what) {
  std::string text = "engine fault: " + std::string(what) + "\n  " + Describe(c) + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

THarness HarnessNamed(std::string_view name) {
  if (name == "compile") return FuzzCompile;
  if (name == "match") return FuzzMatch;
  if (name == "program") return FuzzProgram;
  return nullptr;
}

}  // namespace morvane::fuzz
