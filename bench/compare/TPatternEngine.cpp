// TPattern in the comparison: one object keeps the compiled pattern; each page
// is searched with Exec and then ExecNext while matches follow, the loop of the
// grabber's extraction routines.
#include "bench/compare/TPatternEngine.h"

#include "bench/compare/Translate.h"
#include "engine/Pattern.h"

namespace morvane::bench {

namespace {

// The engine numbers at most 14 groups.
constexpr int MaxGroups = 14;

// The engine does not say how many groups a pattern has; the translator,
// which reads the same syntax, does. A pattern it cannot read still gets
// every group slot.
int CountGroups(std::string_view pattern) {
  try {
    return Translate(pattern, TDialect::Pcre2, &TPattern::FlipCase).groups;
  } catch (const EUntranslatable&) {
    return MaxGroups;
  }
}

class TTPatternEngine final : public TEngine {
 public:
  void Compile(std::string_view pattern) override {
    groups_ = CountGroups(pattern);
    pattern_.SetExpression(pattern);
    try {
      pattern_.CompileExpression();
    } catch (const EPattern& error) {
      throw EEngine(error.what());
    }
  }

  int Groups() const override { return groups_; }

  void ListMatches(std::string_view subject, TMatchList& out) override {
    try {
      for (bool found = pattern_.Exec(subject); found; found = pattern_.ExecNext()) Record(out);
    } catch (const EPattern& error) {
      throw EEngine(error.what());
    }
  }

 private:
  void Record(TMatchList& out) const {
    for (int g = 0; g <= out.Groups(); ++g) {
      const std::int32_t offset = pattern_.GroupOffset(g);
      if (offset < 0)
        out.Add(-1, -1);
      else
        out.Add(offset - 1, pattern_.GroupLength(g));  // 1-based offsets
    }
  }

  TPattern pattern_;
  int groups_ = 0;
};

}  // namespace

std::unique_ptr<TEngine> MakeTPatternEngine() { return std::make_unique<TTPatternEngine>(); }

}  // namespace morvane::bench
