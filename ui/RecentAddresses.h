// The addresses Edit1 completes from: those that brought a page, the newest
// first, each once.
#pragma once

#include <QString>
#include <QStringList>

namespace morvane {

class TRecentAddresses {
 public:
  // Enough for the sites a person comes back to, few enough that the
  // completion list stays short to read.
  static constexpr qsizetype MaxCount = 50;

  // The list as it was kept, tidied: spaces around each address and empty
  // ones go, a repeated address stays only where it comes first, and only
  // the first MaxCount are kept.
  explicit TRecentAddresses(const QStringList& kept = {});

  // The address (without spaces around it) goes to the front; an earlier
  // copy of it goes, and so does the oldest beyond MaxCount.
  void Add(const QString& address);

  const QStringList& List() const { return list_; }

 private:
  QStringList list_;
};

}  // namespace morvane
