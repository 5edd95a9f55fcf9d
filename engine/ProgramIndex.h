// Facts about a compiled program that the matcher looks up by node, found in
// one walk over the program after it is compiled:
//   - the loop nodes (opJumpBack, opLoop, opLoopLazy), each of which gets a
//     mark in the matcher that notices passes consuming nothing;
//   - for each simple repeat, what must stand right after it for the rest of
//     the pattern to have a chance: a literal text, or a set of first bytes.
//     The matcher skips every count of the repeat that ends elsewhere.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/Program.h"

namespace morvane {

// What must follow a simple repeat.
struct TFollow {
  enum Kind { Anything, Text, Bytes, Set };
  Kind kind = Anything;
  std::string_view text;     // Text: a literal, inside the program
  int byte_count = 0;        // Bytes: 1 to 3 bytes
  unsigned char bytes[3] = {0, 0, 0};
  std::array<std::uint8_t, 32> set{};  // Set (and Bytes): bit c%8 of byte c/8

  bool Allows(unsigned char c) const { return (set[c >> 3] >> (c & 7)) & 1; }
};

struct TProgramIndex {
  std::vector<prog::NodeRef> loop_nodes;    // ascending
  std::vector<prog::NodeRef> repeat_nodes;  // ascending
  std::vector<TFollow> follows;             // one per repeat node

  // Position of node in loop_nodes, or -1.
  std::int32_t LoopMark(prog::NodeRef node) const;
  // What follows the repeat node; Anything when it is not indexed.
  const TFollow& FollowOf(prog::NodeRef node) const;
};

TProgramIndex IndexProgram(std::span<const std::uint8_t> program,
                           const std::function<unsigned char(unsigned char)>& flip);

}  // namespace morvane
