// The way from the request's thread to the window: each posted call runs
// later on the window's thread, in the order posted. Once the window lets go
// (it is closing), posts are refused and nothing touches it any more.
#pragma once

#include <QObject>

#include <functional>
#include <mutex>

namespace morvane {

class TRequestMailbox {
 public:
  // The calls run in the event loop of the receiver's thread; the receiver
  // must call Detach() before it is destroyed.
  explicit TRequestMailbox(QObject* receiver) : receiver_(receiver) {}

  // From any thread. False, without running the call, after Detach().
  bool Post(std::function<void()> call);

  // From the receiver's thread. Calls posted before and not yet run are
  // dropped with the receiver when it is destroyed.
  void Detach();

 private:
  std::mutex mutex_;
  QObject* receiver_;  // nullptr once detached; guarded by mutex_
};

}  // namespace morvane
