// PCRE2 (8-bit code units, no UTF), with or without its JIT compiler.
#pragma once

#include <memory>

#include "bench/compare/Engine.h"
#include "bench/compare/Translate.h"

namespace morvane::bench {

std::unique_ptr<TEngine> MakePcre2Engine(bool jit, TCaseFlip flip);

}  // namespace morvane::bench
