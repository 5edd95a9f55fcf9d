// One pattern engine of the comparison, behind one interface: prepare a
// pattern, then list every match in a subject left to right.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/compare/MatchList.h"

namespace morvane::bench {

// A failure of the engine itself (compile error, match limit, out of memory):
// its message, never a silent "no match".
class EEngine : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TEngine {
 public:
  virtual ~TEngine() = default;

  // Prepares the pattern, written in TPattern's syntax with its default
  // modifiers; throws EUntranslatable or EEngine.
  virtual void Compile(std::string_view pattern) = 0;

  // Capturing groups of the compiled pattern.
  virtual int Groups() const = 0;

  // Appends every match in subject to out, left to right. After a match
  // [s, e) the next search starts at e, or at e + 1 when the match was empty,
  // which is how TPattern's ExecNext goes on. The search sees the whole
  // subject, so anchors and word edges look at the text before its start.
  // Records groups when out asks for them. Throws EEngine.
  virtual void ListMatches(std::string_view subject, TMatchList& out) = 0;

  // ListMatches of a subject held by shared ownership, as the grabber hands
  // a page to its extractions: an engine that keeps its subject takes a
  // share instead of a copy; the others read the text.
  virtual void ListShared(const std::shared_ptr<const std::string>& subject, TMatchList& out) {
    ListMatches(*subject, out);
  }
};

// The next start after a match [start, end).
inline std::size_t NextStart(std::size_t start, std::size_t end) { return end > start ? end : end + 1; }

}  // namespace morvane::bench
