// The catalog; MORVANE_HAVE_* say which peers CMake found.
#include "bench/compare/Engines.h"

#include "bench/compare/StdRegexEngine.h"
#include "bench/compare/TPatternEngine.h"
#include "engine/Pattern.h"
#ifdef MORVANE_HAVE_PCRE2
#include "bench/compare/Pcre2Engine.h"
#endif
#ifdef MORVANE_HAVE_RE2
#include "bench/compare/Re2Engine.h"
#endif
#ifdef MORVANE_HAVE_BOOST_REGEX
#include "bench/compare/BoostEngine.h"
#endif

namespace morvane::bench {

namespace {

// Handed to the factory of each peer, so that all of them flip case with TPattern's function.
constexpr TCaseFlip Flip = &TPattern::FlipCase;

// std::regex takes some hundred times longer than the rest.
constexpr int SlowLane = 1;

// A peer that this build lacks.
[[maybe_unused]] std::unique_ptr<TEngine> Missing() { return nullptr; }

// Appends nothing to the match list, so a job with it reports no matches and still goes through
// the virtual calls. ListShared is inherited and ends in the empty ListMatches.
class TNullEngine final : public TEngine {
 public:
  void Compile(std::string_view) override {}
  int Groups() const override { return 0; }
  void ListMatches(std::string_view, TMatchList&) override {}
};

using TPath = TPattern::TSearchPath;

}  // namespace

// Built on the first call and never changed after, so pointers to its entries stay valid until the
// program ends. A peer that was not found keeps its entry, with built false and a factory that
// returns null: a caller must look at built before using make. Entries that give no role or lane
// are Compared in lane 0.
const std::vector<TEngineInfo>& EngineCatalog() {
  static const std::vector<TEngineInfo> catalog{
      {OurEngineKey, "TPattern", true, [] { return MakeTPatternEngine(TPath::Automatic, false); }},
#ifdef MORVANE_HAVE_PCRE2
      {"pcre2", "PCRE2 interpreter", true, [] { return MakePcre2Engine(false, Flip); }},
      {"pcre2-jit", "PCRE2 JIT", true, [] { return MakePcre2Engine(true, Flip); }},
#else
      {"pcre2", "PCRE2 interpreter", false, Missing},
      {"pcre2-jit", "PCRE2 JIT", false, Missing},
#endif
#ifdef MORVANE_HAVE_RE2
      {"re2", "RE2", true, [] { return MakeRe2Engine(Flip); }},
#else
      {"re2", "RE2", false, Missing},
#endif
#ifdef MORVANE_HAVE_BOOST_REGEX
      {"boost", "Boost.Regex", true, [] { return MakeBoostEngine(Flip); }},
#else
      {"boost", "Boost.Regex", false, Missing},
#endif
      {"std", "std::regex", true, [] { return MakeStdRegexEngine(Flip); }, TEngineRole::Compared, SlowLane},
      {BacktrackingEngineKey, "TPattern Backtracking", true,
       [] { return MakeTPatternEngine(TPath::Backtracking, false); }, TEngineRole::SearchPath},
      {LinearEngineKey, "TPattern Linear", true, [] { return MakeTPatternEngine(TPath::Linear, false); },
       TEngineRole::SearchPath},
      {PikeEngineKey, "TPattern Pike VM", true,
       [] { return MakeTPatternEngine(TPath::Linear, false, TLinearEngines::PikeVmOnly); }, TEngineRole::SearchPath},
      {FreshEngineKey, "TPattern, fresh a page", true, [] { return MakeTPatternEngine(TPath::Automatic, true); },
       TEngineRole::Fresh},
#ifdef MORVANE_HAVE_PCRE2
      {JitFreshEngineKey, "PCRE2 JIT, compiled a page", true, [] { return MakePcre2Engine(true, Flip, true); },
       TEngineRole::Fresh},
#else
      {JitFreshEngineKey, "PCRE2 JIT, compiled a page", false, Missing, TEngineRole::Fresh},
#endif
  };
  return catalog;
}

const TEngineInfo& NullEngine() {
  // The lambda names its return type because make is a plain function pointer returning
  // unique_ptr<TEngine>; a deduced unique_ptr<TNullEngine> would not convert to that pointer type.
  static const TEngineInfo null{"null", "do-nothing engine", true, []() -> std::unique_ptr<TEngine> {
                                  return std::make_unique<TNullEngine>();
                                }};
  return null;
}

// Keys must match exactly, and the first match wins. A result that isn't null says only that the
// key is known, not that this build has the engine; CheckEngines, for one, tests built as well
// before it picks a PCRE2 entry.
const TEngineInfo* FindEngine(std::string_view key) {
  for (const TEngineInfo& info : EngineCatalog())
    if (info.key == key) return &info;
  return nullptr;
}

}  // namespace morvane::bench
