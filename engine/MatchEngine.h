// What the matchers share: the subject, the group slots they write a match
// into, and how they end and report errors. A matcher is given its input as
// values when a search begins (the strategy, Strategy.h, gives it) and asks
// the candidates (Prefilter.h) where a match may begin.
#pragma once

#include <array>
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

// How an attempt, or a matcher's whole search, ends. GaveUp: the matcher
// spent the budget it was given and knows nothing; the strategy
// (Strategy.h) then asks another matcher. A matcher reports a limit the
// person set (MatchLimit, the search's meter) as an error instead.
enum class TAttempt { Failed, Matched, GaveUp };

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
