#include "ui/RequestMailbox.h"

#include <QCoreApplication>
#include <QEvent>

#include <deque>

namespace morvane {

// The calls themselves go from thread to thread in this queue, under its own
// lock, and the receiver's event loop carries only an empty event for each:
// so the whole hand-over is one that a thread checker sees (Qt's own locks
// are in a library built without it).
struct TRequestMailbox::TPosted {
  std::mutex mutex;
  std::deque<std::function<void()>> calls;  // guarded by mutex
  QObject* door = nullptr;  // a child of the receiver, nullptr once it has gone; guarded by mutex
  bool detached = false;    // guarded by mutex
};

namespace {

// The receiver's end of a mailbox: one event for each posted call, each
// running the oldest call. It goes with the receiver (its parent), or after
// the calls posted before the mailbox went.
class TMailboxDoor : public QObject {
 public:
  // The only event a door is sent; only Qt reads it (and Qt's constructor
  // wrote it).
  static constexpr QEvent::Type CallPosted = QEvent::User;

  TMailboxDoor(QObject* receiver, std::shared_ptr<TRequestMailbox::TPosted> posted)
      : QObject(receiver), posted_(std::move(posted)) {}

  ~TMailboxDoor() override {
    std::lock_guard lock(posted_->mutex);
    if (posted_->door == this) posted_->door = nullptr;
  }

 protected:
  void customEvent(QEvent*) override {
    // The call may close the receiver, and this door with it: nothing of
    // the door is used after it.
    const std::shared_ptr<TRequestMailbox::TPosted> posted = posted_;
    std::function<void()> call;
    {
      std::lock_guard lock(posted->mutex);
      if (posted->calls.empty()) return;
      call = std::move(posted->calls.front());
      posted->calls.pop_front();
    }
    call();
  }

 private:
  const std::shared_ptr<TRequestMailbox::TPosted> posted_;
};

}  // namespace

TRequestMailbox::TRequestMailbox(QObject* receiver) : posted_(std::make_shared<TPosted>()) {
  posted_->door = new TMailboxDoor(receiver, posted_);
}

TRequestMailbox::~TRequestMailbox() {
  // Held while asking, so that the receiver cannot take the door away in
  // between. From any thread, and the door's own events come first.
  std::lock_guard lock(posted_->mutex);
  if (posted_->door) posted_->door->deleteLater();
}

bool TRequestMailbox::Post(std::function<void()> call) {
  // Held while posting, so the receiver cannot go away in between.
  std::lock_guard lock(posted_->mutex);
  if (posted_->detached || !posted_->door) return false;
  posted_->calls.push_back(std::move(call));
  QCoreApplication::postEvent(posted_->door, new QEvent(TMailboxDoor::CallPosted));
  return true;
}

void TRequestMailbox::Detach() {
  std::lock_guard lock(posted_->mutex);
  posted_->detached = true;
}

}  // namespace morvane
