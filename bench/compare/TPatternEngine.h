// Our own engine in the comparison, driven as the grabber drives it.
#pragma once

#include <memory>

#include "bench/compare/Engine.h"

namespace morvane::bench {

std::unique_ptr<TEngine> MakeTPatternEngine();

}  // namespace morvane::bench
