// The seam between the search (Search.h), which chooses the start positions
// to try, and the matching engines that try them (Backtracker.h). An engine
// is given its input as values when a search begins and writes the groups
// of a match into slots it is given.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <span>

#include "engine/Program.h"

namespace morvane {

// The subject of a search: `size` bytes, and a terminating zero after them.
struct TSubject {
  const unsigned char* bytes = nullptr;
  std::int32_t size = 0;
  std::uint64_t number = 0;  // another number for every subject stored, so that memos know it
};

// Group slots: slot 2g holds where group g starts, 2g + 1 where it ends, as
// subject positions, or UnsetSlot. Group 0 is the whole match.
inline constexpr int GroupCount = 15;
inline constexpr std::int32_t UnsetSlot = -1;
using TGroupSlots = std::span<std::int32_t, 2 * GroupCount>;

// The paired line separator (CR LF by default); `set` false pairs nothing.
struct TPairedSeparator {
  bool set = false;
  unsigned char head = 0;
  unsigned char tail = 0;
};

// What a matching engine does for the search: one attempt at subject
// position `start`, true when it matches, with the groups written (group 0
// from start to the match's end). The attempt may be given as already past
// its first nodes: it goes on at `node` with the subject at `pos`, for nodes
// that need no state of the skipped ones; TryAt(start, FirstNode, start) is
// the whole attempt. The search is compiled for each engine, so that an
// attempt costs a direct call. An engine that follows several starts at once
// (the linear matcher) may answer false for a start that is not settled yet
// and settle the search afterwards (TLinearMatcher::Finish): the search only
// ever skips starts that cannot match whatever happened before them.
template <class T>
concept MatchEngine = requires(T& engine, std::int32_t start, prog::NodeRef node) {
  { engine.TryAt(start, node, start) } -> std::same_as<bool>;
};

// How an engine reports an error by its code: through the pattern's
// RaiseError, which normally throws. When it returns, the engine throws
// TSearchAbandoned and the search ends as "no match".
struct TRaise {
  void (*report)(void* context, std::int32_t code) = nullptr;
  void* context = nullptr;
  void operator()(std::int32_t code) const { report(context, code); }
};

// Thrown when a replacement RaiseError returns: the search ends quietly.
struct TSearchAbandoned {};

}  // namespace morvane
