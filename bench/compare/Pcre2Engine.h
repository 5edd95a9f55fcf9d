// PCRE2 (8-bit code units, no UTF), with or without its JIT compiler; with
// it, searches take the JIT's own entry, pcre2_jit_match. fresh_per_page
// compiles the pattern anew for every page, as a request that makes a new
// object for each page would.
#pragma once

#include <memory>

#include "bench/compare/Engine.h"
#include "bench/compare/Translate.h"

namespace morvane::bench {

std::unique_ptr<TEngine> MakePcre2Engine(bool jit, TCaseFlip flip, bool fresh_per_page = false);

}  // namespace morvane::bench
