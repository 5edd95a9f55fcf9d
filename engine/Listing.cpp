// Listing the prefix's candidates while copying; see Listing.h.
#include "engine/Listing.h"

#include <algorithm>

namespace morvane {

namespace {

// Enough blocks for pages of a few MiB full of candidates, at most 1 MiB of
// list; the scanner looks past where the list stops.
constexpr std::size_t MostBlocks = std::size_t{1} << 16;
// Candidates tested before the listing picks a place to test as well, and how
// many turned away there a KiB of subject pay for that test (it costs the
// listing copy about what testing one candidate costs).
constexpr std::int64_t Evidence = 256;
constexpr std::int64_t TurnedAwayPerKiB = 1;

}  // namespace

std::size_t TPrefixListing::CopyAndList(unsigned char* to, std::string_view text, const TSearchPlan& plan) {
  if (!has_target_ || (!settled_ && tested_ >= Evidence)) ChooseTarget(plan);
  listed_ = true;
  return scan::CopyUpToZeroListingPairs(to, reinterpret_cast<const unsigned char*>(text.data()), text.size(), target_,
                                        MostBlocks, list_);
}

std::size_t TPrefixListing::List(std::string_view text, const TSearchPlan& plan) {
  if (!has_target_ || (!settled_ && tested_ >= Evidence)) ChooseTarget(plan);
  listed_ = true;
  return scan::ZeroListingPairs(reinterpret_cast<const unsigned char*>(text.data()), text.size(), target_, MostBlocks,
                                list_);
}

void TPrefixListing::ChooseTarget(const TSearchPlan& plan) {
  has_target_ = true;
  target_ = scan::TPairTarget{};
  target_.a0 = plan.first[0];
  target_.a1 = plan.first[1];
  target_.gap = plan.gap;
  target_.b0 = plan.rare[0];
  target_.b1 = plan.rare[1];
  if (tested_ < Evidence) return;
  settled_ = true;
  auto most = std::max_element(turned_away_at_.begin(), turned_away_at_.end());
  if (*most * 2 <= tested_ || *most * 1024 < bytes_given_ * TurnedAwayPerKiB) return;
  auto place = static_cast<std::size_t>(most - turned_away_at_.begin());
  target_.filtered = true;
  target_.filter_at = static_cast<int>(plan.prefix.size() + place);
  target_.filter = scan::TByteClass(plan.ahead[place]);
}

void TPrefixListing::Forget() {
  listed_ = false;
  has_target_ = false;
  settled_ = false;
  tested_ = 0;
  bytes_given_ = 0;
  turned_away_at_.fill(0);
}

}  // namespace morvane
