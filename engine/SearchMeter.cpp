// The whole search's bound and its cancellation; see SearchMeter.h.
#include "engine/SearchMeter.h"

#include <algorithm>

#include "engine/Errors.h"

namespace morvane {

TSearchMeter::TSearchMeter(std::int64_t limit, const std::atomic<bool>* cancel, TRaise raise)
    : limit_(std::max<std::int64_t>(limit, 0)), cancel_(cancel), raise_(raise) {}

// Settles the run that ended, then starts the next one: as long as the limit
// allows, and no longer than LookEvery while there is a flag to look at.
void TSearchMeter::Look() {
  spent_ += run_ - left_;
  if (limit_ > 0 && spent_ > limit_) Raise(err::SearchStepLimitExceeded);
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) Raise(err::SearchCancelled);
  run_ = Never;
  if (cancel_ != nullptr) run_ = LookEvery;
  if (limit_ > 0) run_ = std::min(run_, limit_ - spent_);
  left_ = run_;
}

void TSearchMeter::Raise(std::int32_t code) {
  if (raise_.report != nullptr) raise_(code);
  throw TSearchAbandoned{};
}

}  // namespace morvane
