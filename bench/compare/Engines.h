// The engines of the comparison, in report order, with whether this build has
// them (each peer is optional: the build takes what is installed).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "bench/compare/Engine.h"

namespace morvane::bench {

// What an engine's times are for in the report.
enum class TEngineRole {
  Compared,    // TPattern (Automatic, one object for every page) and the peers: the comparison
  SearchPath,  // TPattern on another search path, beside Automatic
  Fresh,       // a fresh object, compiled anew, for each page: the window's workload
};

struct TEngineInfo {
  std::string_view key;    // for --engine
  std::string_view label;  // for reports
  bool built;
  std::unique_ptr<TEngine> (*make)();
  TEngineRole role = TEngineRole::Compared;
  // 0: measured one job after another on an otherwise quiet machine. Another
  // number: an engine so slow that it is measured beside lane 0, in a process
  // of its own, so that the whole comparison stays short; its times are for
  // scale only and take no part in the ratios of the report.
  int lane = 0;
};

const std::vector<TEngineInfo>& EngineCatalog();

// An engine that does nothing: through the same jobs as the others, its time
// is what the harness costs of its own. Not in the catalog.
const TEngineInfo& NullEngine();

// The catalog entry with this key, or nullptr.
const TEngineInfo* FindEngine(std::string_view key);

inline constexpr std::string_view OurEngineKey = "tpattern";
// TPattern's other search paths, and the fresh-object engines.
inline constexpr std::string_view BacktrackingEngineKey = "tpattern-backtracking";
inline constexpr std::string_view LinearEngineKey = "tpattern-linear";
// The Linear path with the linear matcher alone, without the lazy DFA.
inline constexpr std::string_view PikeEngineKey = "tpattern-pike";
inline constexpr std::string_view FreshEngineKey = "tpattern-fresh";
inline constexpr std::string_view JitFreshEngineKey = "pcre2-jit-fresh";

}  // namespace morvane::bench
