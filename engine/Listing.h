// The prefix plan's candidates, listed while Exec copies the subject (or looks
// for the end of a shared one), so that the search does not scan it for them
// again (see Scan.h for the list), and the walk of the search over them.
//
// The listing looks for the plan's byte pair. Once the search has tested
// enough candidates, it also tests the place after the prefix that turned most
// of them away, if they were most and came often enough to pay for the test;
// that choice holds until the program changes (Forget).
#pragma once

#include <algorithm>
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
  // The same for a subject searched where it lies: returns where its first
  // zero stands, listing the places before it.
  std::size_t List(std::string_view text, const TSearchPlan& plan);

  scan::TPairList& List() { return list_; }
  // Whether the list is about the subject stored last: a subject stored
  // without listing, or a new program, ends that.
  bool Listed() const { return listed_; }
  void Unlist() { listed_ = false; }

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
  bool listed_ = false;
  scan::TPairTarget target_;
  bool has_target_ = false;
  bool settled_ = false;
  std::int64_t tested_ = 0;
  std::int64_t bytes_given_ = 0;
  std::array<std::int64_t, TSearchPlan::AheadPlaces> turned_away_at_{};
};

// Walks the places that a listing copy listed, from a start on.
class TListedPlaces {
 public:
  // The walk begins where the last one stopped when that is shortly before
  // `start` (as for ExecNext), else it looks the block up.
  TListedPlaces(scan::TPairList* list, std::size_t start) : list_(list) {
    if (list_ == nullptr) return;
    const auto& blocks = list_->blocks;
    auto before_start = [start](const scan::TPairBlock& b) { return b.start + 64 <= start; };
    auto first = blocks.begin();
    std::size_t resume = list_->resume;
    if (resume <= blocks.size() && (resume == 0 || before_start(blocks[resume - 1]))) {
      first += static_cast<std::ptrdiff_t>(resume);
      for (int step = 0; step < 8 && first != blocks.end() && before_start(*first); ++step) ++first;
    }
    if (first != blocks.end() && before_start(*first)) first = std::partition_point(first, blocks.end(), before_start);
    block_ = static_cast<std::size_t>(first - blocks.begin());
  }
  ~TListedPlaces() {
    if (list_ != nullptr) list_->resume = block_;
  }
  TListedPlaces(const TListedPlaces&) = delete;
  TListedPlaces& operator=(const TListedPlaces&) = delete;

  // Where the list ends: no place before it is missing from it.
  std::size_t End() const { return list_ == nullptr ? 0 : list_->listed; }

  // The first listed place at or after p, or End().
  std::size_t Next(std::size_t p) {
    if (p >= End()) return p;
    const auto& blocks = list_->blocks;
    for (; block_ < blocks.size(); ++block_) {
      const scan::TPairBlock& b = blocks[block_];
      if (b.start + 64 <= p) continue;
      std::uint64_t places = p > b.start ? b.places & (~std::uint64_t{0} << (p - b.start)) : b.places;
      if (places == 0) continue;
      return b.start + static_cast<std::size_t>(__builtin_ctzll(places));
    }
    return End();
  }

 private:
  scan::TPairList* list_;
  std::size_t block_ = 0;
};

}  // namespace morvane
