// RE2 in Latin-1 mode, so that it works on bytes.
#pragma once

#include <memory>

#include "bench/compare/Engine.h"
#include "bench/compare/Translate.h"

namespace morvane::bench {

std::unique_ptr<TEngine> MakeRe2Engine(TCaseFlip flip);

}  // namespace morvane::bench
