// Ctrl+C and SIGTERM while a run goes on: the handler is put in place for
// both while this lives, and what was there before comes back after. The
// handler only asks the run to end (atomic stores), so that the run ends by
// its usual path and ends what it started, a browser among them.
#pragma once

#include <signal.h>

namespace morvane {

class TInterruptHandler {
 public:
  explicit TInterruptHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write in progress goes on
    sigaction(SIGINT, &action, &previous_int_);
    sigaction(SIGTERM, &action, &previous_term_);
  }
  ~TInterruptHandler() {
    sigaction(SIGINT, &previous_int_, nullptr);
    sigaction(SIGTERM, &previous_term_, nullptr);
  }
  TInterruptHandler(const TInterruptHandler&) = delete;
  TInterruptHandler& operator=(const TInterruptHandler&) = delete;

 private:
  struct sigaction previous_int_ {}, previous_term_ {};
};

}  // namespace morvane
