// std::regex with ECMAScript syntax on plain chars.
#pragma once

#include <memory>

#include "bench/compare/Engine.h"
#include "bench/compare/Translate.h"

namespace morvane::bench {

std::unique_ptr<TEngine> MakeStdRegexEngine(TCaseFlip flip);

}  // namespace morvane::bench
