/*
 * Add alone enforces the list's rules; the constructor replays the kept list through it.
 */
#include "ui/RecentAddresses.h"

namespace morvane {

TRecentAddresses::TRecentAddresses(const QStringList& kept) {
  // Add prepends, so walking backwards keeps the order: a, b, a becomes a, b.
  for (auto it = kept.crbegin(); it != kept.crend(); ++it) Add(*it);
}

void TRecentAddresses::Add(const QString& address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return;
  list_.removeAll(trimmed);
  list_.prepend(trimmed);
  if (list_.size() > MaxCount) list_.resize(MaxCount);
}

}  // namespace morvane
