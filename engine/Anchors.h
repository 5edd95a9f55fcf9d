// The zero-width tests of the program, as both matchers read them: line
// starts and ends under multi-line mode, word edges, and the paired line
// separator that '.' without s must not split. Each looks at the subject
// around one position; pos == size is the place of the terminating zero.
#pragma once

#include <cstdint>

#include "engine/MatchEngine.h"
#include "engine/Vocabulary.h"

namespace morvane {

struct TAnchorContext {
  const unsigned char* subject;
  std::int32_t size;
  const TCharSet* line_breaks;
  const TCharSet* word_chars;
  TPairedSeparator paired;

  // The pair (CR LF by default) stands at `at`. A cleared separator pairs
  // nothing: it must not go on shaping lines after the person turned it off.
  bool AtPair(std::int32_t at) const {
    return paired.set && at < size && subject[at] == paired.head && subject[at + 1] == paired.tail;
  }

  bool LineStart(std::int32_t pos) const {
    if (pos == 0) return true;
    if (pos >= 2 && AtPair(pos - 2)) return true;  // right after a pair
    if (AtPair(pos - 1)) return false;             // inside a pair
    return InSet(*line_breaks, subject[pos - 1]);
  }

  bool LineEnd(std::int32_t pos) const {
    if (pos == size) return true;
    if (AtPair(pos)) return true;                  // right before a pair
    if (pos > 0 && AtPair(pos - 1)) return false;  // inside a pair
    return InSet(*line_breaks, subject[pos]);
  }

  // Field by field, with no temporary: a search begins with this, and a
  // copy of a whole temporary made just before stalls on its narrow stores.
  void Set(const unsigned char* s, std::int32_t n, const TCharSet* breaks, const TCharSet* words,
           TPairedSeparator pair) {
    subject = s;
    size = n;
    line_breaks = breaks;
    word_chars = words;
    paired = pair;
  }

  // The subject's start and end count as non-word characters.
  bool WordEdge(std::int32_t pos) const {
    bool behind = pos > 0 && InSet(*word_chars, subject[pos - 1]);
    bool ahead = pos < size && InSet(*word_chars, subject[pos]);
    return behind != ahead;
  }
};

}  // namespace morvane
