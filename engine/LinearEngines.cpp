// The Linear path's matchers for this thread; see LinearEngines.h.
#include "engine/LinearEngines.h"

namespace morvane {

namespace {

thread_local TLinearEngines engines = TLinearEngines::DfaFirst;
thread_local TDfaCounts counts;

}  // namespace

void SetLinearEngines(TLinearEngines to) { engines = to; }
TLinearEngines LinearEngines() { return engines; }
TDfaCounts& DfaCounts() { return counts; }

}  // namespace morvane
