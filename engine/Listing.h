// The prefix plan's candidates, listed while Exec copies the subject, so that
// the search does not scan the copy for them again (see Scan.h for the list).
//
// The listing looks for the plan's byte pair. Once the search has tested
// enough candidates, it also tests the place after the prefix that turned most
// of them away, if they were most and came often enough to pay for the test;
// that choice holds until the program changes (Forget).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Scan.h"
#include "engine/SearchPlan.h"

namespace morvane {

class TPrefixListing {
 public:
  // Copies text to `to` up to its first zero, listing the places; returns the
  // bytes copied. The list is about this copy until the next call.
  std::size_t CopyAndList(unsigned char* to, std::string_view text, const TSearchPlan& plan);

  scan::TPairList& List() { return list_; }

  // The search's evidence: a subject handed to Exec, a candidate tested and
  // the place after the prefix that turned it away (-1: none did).
  bool Settled() const { return settled_; }
  void Given(std::size_t bytes) { bytes_given_ += static_cast<std::int64_t>(bytes); }
  void Tested(int place) {
    ++tested_;
    if (place >= 0) ++turned_away_at_[static_cast<std::size_t>(place)];
  }

  // The program changed: the choice and the evidence go.
  void Forget();

 private:
  void ChooseTarget(const TSearchPlan& plan);

  scan::TPairList list_;
  scan::TPairTarget target_;
  bool has_target_ = false;
  bool settled_ = false;
  std::int64_t tested_ = 0;
  std::int64_t bytes_given_ = 0;
  std::array<std::int64_t, TSearchPlan::AheadPlaces> turned_away_at_{};
};

}  // namespace morvane
