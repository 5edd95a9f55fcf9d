// The way from the request's thread to the window: each posted call runs
// later on the window's thread, in the order posted. Once the window lets go
// (it is closing), posts are refused and nothing touches it any more.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace morvane {

class TRequestMailbox {
 public:
  // On the receiver's thread; the calls run in its event loop. The receiver
  // must call Detach() before it is destroyed.
  explicit TRequestMailbox(QObject* receiver);
  // From any thread; calls posted before still run.
  ~TRequestMailbox();
  TRequestMailbox(const TRequestMailbox&) = delete;
  TRequestMailbox& operator=(const TRequestMailbox&) = delete;

  // From any thread. False, without running the call, after Detach().
  bool Post(std::function<void()> call);

  // From the receiver's thread. Calls posted before and not yet run are
  // dropped with the receiver when it is destroyed.
  void Detach();

  // What goes between the threads (RequestMailbox.cpp).
  struct TPosted;

 private:
  std::shared_ptr<TPosted> posted_;
};

// Hands a worker's latest value to the receiver without flooding its event
// loop: the worker may report at every step, the receiver sees the latest
// one, and at most one call waits in the mailbox at a time.
template <typename TValue>
std::function<void(const TValue&)> RelayLatest(std::shared_ptr<TRequestMailbox> mailbox,
                                               std::function<void(const TValue&)> show) {
  struct TRelay {
    std::mutex mutex;
    TValue latest{};
    bool waiting = false;  // a call is in the mailbox; guarded by mutex
    std::function<void(const TValue&)> show;
  };
  auto relay = std::make_shared<TRelay>();
  relay->show = std::move(show);
  return [relay, mailbox = std::move(mailbox)](const TValue& now) {
    {
      std::lock_guard lock(relay->mutex);
      relay->latest = now;
      if (relay->waiting) return;
      relay->waiting = true;
    }
    mailbox->Post([relay] {
      TValue shown;
      {
        std::lock_guard lock(relay->mutex);
        shown = relay->latest;
        relay->waiting = false;
      }
      relay->show(shown);
    });
  };
}

}  // namespace morvane
