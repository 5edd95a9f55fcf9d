// TPattern in the comparison: each page is searched with Exec and then
// ExecNext while matches follow, the loop of the grabber's extraction
// routines; by one object that keeps the compiled pattern, or by a fresh
// object for each page that compiles it first.
#include "bench/compare/TPatternEngine.h"

#include <string>

#include "bench/compare/Translate.h"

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
  TTPatternEngine(TPattern::TSearchPath path, bool fresh, TLinearEngines engines)
      : path_(path), fresh_(fresh), engines_(engines) {}

  void Compile(std::string_view pattern) override {
    groups_ = CountGroups(pattern);
    text_ = pattern;
    Prepare(pattern_);
    try {
      pattern_.CompileExpression();
    } catch (const EPattern& error) {
      throw EEngine(error.what());
    }
  }

  int Groups() const override { return groups_; }

  void ListMatches(std::string_view subject, TMatchList& out) override {
    SetLinearEngines(engines_);  // per thread: the searching thread's
    if (!fresh_) return List(pattern_, subject, out);
    TPattern fresh;
    Prepare(fresh);
    List(fresh, subject, out);
  }

  // As the grabber searches a page: a share of it, no copy.
  void ListShared(const std::shared_ptr<const std::string>& subject, TMatchList& out) override {
    if (!fresh_) return List(pattern_, subject, out);
    TPattern fresh;
    Prepare(fresh);
    List(fresh, subject, out);
  }

 private:
  void Prepare(TPattern& pattern) const {
    pattern.SetSearchPath(path_);
    pattern.SetExpression(text_);
  }

  template <class TSubject>
  static void List(TPattern& pattern, const TSubject& subject, TMatchList& out) {
    try {
      for (bool found = pattern.Exec(subject); found; found = pattern.ExecNext()) Record(pattern, out);
    } catch (const EPattern& error) {
      throw EEngine(error.what());
    }
  }

  static void Record(const TPattern& pattern, TMatchList& out) {
    for (int g = 0; g <= out.Groups(); ++g) {
      const std::int32_t offset = pattern.GroupOffset(g);
      if (offset < 0)
        out.Add(-1, -1);
      else
        out.Add(offset - 1, pattern.GroupLength(g));  // 1-based offsets
    }
  }

  TPattern::TSearchPath path_;
  bool fresh_;
  TLinearEngines engines_;
  std::string text_;
  TPattern pattern_;
  int groups_ = 0;
};

}  // namespace

std::unique_ptr<TEngine> MakeTPatternEngine(TPattern::TSearchPath path, bool fresh_per_page,
                                            TLinearEngines engines) {
  return std::make_unique<TTPatternEngine>(path, fresh_per_page, engines);
}

}  // namespace morvane::bench
