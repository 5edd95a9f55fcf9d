// Our own engine in the comparison, driven as the grabber drives it, on one
// of its search paths: one object for every page (as the many-pages workers
// do), or a fresh object for each page, compiled for it (as the window's
// request does). On the Linear path, `engines` says whether the lazy DFA
// searches first (LinearEngines.h).
#pragma once

#include <memory>

#include "bench/compare/Engine.h"
#include "engine/LinearEngines.h"
#include "engine/Pattern.h"

namespace morvane::bench {

std::unique_ptr<TEngine> MakeTPatternEngine(TPattern::TSearchPath path, bool fresh_per_page,
                                            TLinearEngines engines = TLinearEngines::DfaFirst);

}  // namespace morvane::bench
