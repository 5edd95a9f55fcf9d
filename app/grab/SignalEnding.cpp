// TSignalEnding: the handler reads and writes lock-free atomics only.
#include "app/grab/SignalEnding.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace morvane {

namespace {

constexpr std::array<int, 3> EndingSignals = {SIGINT, SIGTERM, SIGHUP};
// What a shell adds to the number of the signal that ended a program.
constexpr int SignalStatusBase = 128;

std::atomic<TSignalEnding::TCancel> Cancel{nullptr};
std::atomic<void*> Context{nullptr};
std::atomic<int> FirstSignal{0};
static_assert(std::atomic<TSignalEnding::TCancel>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, EndingSignals.size()> Previous{};

extern "C" void OnEndingSignal(int signal) {
  int none = 0;
  FirstSignal.compare_exchange_strong(none, signal);
  if (const TSignalEnding::TCancel cancel = Cancel.load()) cancel(Context.load());
}

}  // namespace

TSignalEnding::TSignalEnding(TCancel cancel, void* context, TCalls calls) {
  Context.store(context);
  Cancel.store(cancel);
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = calls == TCalls::GoOn ? SA_RESTART : 0;
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) sigaction(EndingSignals[i], &action, &Previous[i]);
}

TSignalEnding::~TSignalEnding() {
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) sigaction(EndingSignals[i], &Previous[i], nullptr);
  Cancel.store(nullptr);
  Context.store(nullptr);
}

int TSignalEnding::Signal() { return FirstSignal.load(); }

int TSignalEnding::ExitStatus() { return SignalStatusBase + Signal(); }

}  // namespace morvane
