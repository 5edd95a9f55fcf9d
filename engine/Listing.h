// The candidates of a plan's fingerprint (SearchPlan.h), listed while the
// subject is stored (copied, or searched for its end where it lies), so that
// the search does not scan it for them again; and the walk of the search
// over them. See Fingerprint.h for the list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/Fingerprint.h"

namespace morvane {

class TListing {
 public:
  // Copies text to `to` up to its first zero, listing the positions that fit
  // the fingerprint and pass the check; returns the bytes copied. The list is about this copy
  // until the next call.
  std::size_t CopyAndList(unsigned char* to, std::string_view text, const scan::TFingerprint& fingerprint,
                          const scan::TCheck& check);
  // The same for a subject searched where it lies: returns where its first
  // zero stands, listing the positions before it.
  std::size_t List(std::string_view text, const scan::TFingerprint& fingerprint, const scan::TCheck& check);

  scan::TPlaceList& Places() { return list_; }
  // Whether the list is about the subject stored last: a subject stored
  // without listing ends that.
  bool Listed() const { return listed_; }
  void Unlist() { listed_ = false; }

 private:
  scan::TPlaceList list_;
  bool listed_ = false;
};

// Walks the positions that a listing listed, from a start on.
class TListedPlaces {
 public:
  // The walk begins where the last one stopped when that is shortly before
  // `start` (as for ExecNext), else it looks the block up.
  TListedPlaces(scan::TPlaceList* list, std::size_t start) : list_(list) {
    if (list_ == nullptr) return;
    const auto& blocks = list_->blocks;
    auto before_start = [start](const scan::TPlaceBlock& b) { return b.start + 64 <= start; };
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

  // Where the list ends: no position before it is missing from it.
  std::size_t End() const { return list_ == nullptr ? 0 : list_->listed; }

  // The first listed position at or after p, or End().
  std::size_t Next(std::size_t p) {
    if (p >= End()) return p;
    const auto& blocks = list_->blocks;
    for (; block_ < blocks.size(); ++block_) {
      const scan::TPlaceBlock& b = blocks[block_];
      if (b.start + 64 <= p) continue;
      std::uint64_t places = p > b.start ? b.places & (~std::uint64_t{0} << (p - b.start)) : b.places;
      if (places == 0) continue;
      return b.start + static_cast<std::size_t>(__builtin_ctzll(places));
    }
    return End();
  }

 private:
  scan::TPlaceList* list_;
  std::size_t block_ = 0;
};

}  // namespace morvane
