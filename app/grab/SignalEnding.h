// SIGINT, SIGTERM and SIGHUP end morvane2-grab as a request to stop: the
// work under way is cancelled, what is written is whole, and the exit
// status is the one a shell gives a program that the signal ended (128 and
// its number: 130, 143, 129).
#pragma once

namespace morvane {

class TSignalEnding {
 public:
  // What a signal asks of the work: called from the signal handler, so it
  // may only set lock-free atomics.
  using TCancel = void (*)(void* context);

  // Whether a read or write that a signal comes in the middle of goes on
  // (a run's records are written whole) or ends there (a page read from
  // standard input is no longer wanted).
  enum class TCalls { GoOn, End };

  // While this lives, the three signals call cancel(context) and are
  // remembered, the first of them in Signal().
  TSignalEnding(TCancel cancel, void* context, TCalls calls = TCalls::GoOn);
  // The handlers that were there before come back.
  ~TSignalEnding();
  TSignalEnding(const TSignalEnding&) = delete;
  TSignalEnding& operator=(const TSignalEnding&) = delete;

  // The first of the signals that came, 0 while none did.
  static int Signal();
  // 128 + Signal().
  static int ExitStatus();
};

}  // namespace morvane
