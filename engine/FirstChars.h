// The first-character set: the characters with which a match of a compiled
// program can begin. The compiler derives it once per program; the search
// tries the matcher only at positions whose character is in it.
//
// The set over-approximates, never under-approximates: a position left out
// is one at which no match can begin. Where the program can reach its end
// without consuming, every character is in the set, the zero character (the
// place after the subject's last character) included.
#pragma once

#include "engine/Pattern.h"
#include "engine/Program.h"

namespace morvane {

class TFirstChars {
 public:
  // Adds to pattern's FirstChars the characters with which a match entered
  // at node of pattern's program can begin; it only adds. An opcode without
  // meaning raises error 1001; the result is false if the raise returned.
  static bool Collect(TPattern& pattern, prog::NodeRef node);
};

}  // namespace morvane
