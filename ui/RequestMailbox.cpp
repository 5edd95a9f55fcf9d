#include "ui/RequestMailbox.h"

namespace morvane {

bool TRequestMailbox::Post(std::function<void()> call) {
  // Held while posting, so the receiver cannot go away in between.
  std::lock_guard lock(mutex_);
  if (!receiver_) return false;
  QMetaObject::invokeMethod(receiver_, std::move(call), Qt::QueuedConnection);
  return true;
}

void TRequestMailbox::Detach() {
  std::lock_guard lock(mutex_);
  receiver_ = nullptr;
}

}  // namespace morvane
