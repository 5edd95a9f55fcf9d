// The bound of one whole search and its cancellation (SearchStepLimit and
// SetCancelFlag): every matcher a search uses, and the search's own walk
// over the candidate places, spend their steps on one meter, which raises
// 1019 once they pass the limit and 1020 when it sees the cancel flag set.
//
// A step is a node visit of the backtracker, a state a thread of the linear
// matcher enters or steps, or a candidate place the search looks at; bytes
// that a scan passes over in one go count one step for every BytesPerStep, so
// the steps of a search stay a measure of its time whatever it spends it on.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "engine/MatchEngine.h"

namespace morvane {

class TSearchMeter {
 public:
  // Bytes of a scan that count as one step: about what one node visit costs
  // the backtracker, measured against the wide scanners.
  static constexpr std::int64_t BytesPerStep = 16;
  // Steps between two looks at the cancel flag: a relaxed load every 4,096
  // steps costs nothing measurable, and 4,096 steps take well under a
  // millisecond, so a set flag ends a search long before a person notices.
  static constexpr std::int64_t LookEvery = 4096;

  TSearchMeter() = default;  // no limit and no flag: never raises
  // limit: steps of the whole search, 0 or less for none; cancel: nullptr for none.
  TSearchMeter(std::int64_t limit, const std::atomic<bool>* cancel, TRaise raise);

  // The first look, before any step: a flag already set ends the search at once.
  void Start() {
    if (limit_ > 0 || cancel_ != nullptr) Look();
  }

  void Spend(std::int64_t steps) {
    left_ -= steps;
    if (left_ < 0) Look();
  }
  void SpendBytes(std::int64_t bytes) { Spend(bytes / BytesPerStep); }

  // Steps that may be spent before the meter must look again: a matcher that
  // counts its own steps spends them in runs of at most this many.
  std::int64_t UntilLook() const { return left_; }

 private:
  static constexpr std::int64_t Never = std::numeric_limits<std::int64_t>::max() / 4;

  void Look();
  [[noreturn]] void Raise(std::int32_t code);

  std::int64_t limit_ = 0;
  const std::atomic<bool>* cancel_ = nullptr;
  TRaise raise_;
  std::int64_t spent_ = 0;      // steps spent before the current run
  std::int64_t run_ = Never;    // the current run's length
  std::int64_t left_ = Never;   // steps left in the current run
};

}  // namespace morvane
