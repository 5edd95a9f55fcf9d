// Grouping engines by their digests.
#include "bench/compare/Verdict.h"

#include <string_view>

namespace morvane::bench {

namespace {

// Lower is preferred as the reference.
int Preference(std::string_view key) {
  constexpr std::string_view Order[] = {"pcre2", "pcre2-jit", "re2", "boost", "std"};
  for (int i = 0; i < static_cast<int>(std::size(Order)); ++i)
    if (Order[i] == key) return i;
  // An unlisted key ranks 5, behind "std" at 4, so it wins no tie against a listed engine.
  return static_cast<int>(std::size(Order));
}

}  // namespace

TVerdict Judge(const std::vector<const TEngineInfo*>& engines, const std::vector<TJobResult>& results) {
  TVerdict verdict;
  verdict.differing.resize(results.size());
  verdict.answered.resize(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) verdict.answered[i] = results[i].Ok();
  std::size_t best_size = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i].Ok()) continue;
    std::size_t size = 0;
    for (const TJobResult& other : results)
      if (other.Ok() && other.digests == results[i].digests) ++size;
    // An answering engine counts itself, so its size is at least 1 and the first one beats
    // best_size 0. The tie branch therefore never indexes engines with reference -1. With {re2,
    // std} against {pcre2, boost}, both of size 2, pcre2 (rank 0) replaces re2 (rank 2).
    const bool better = size > best_size ||
                        (size == best_size && Preference(engines[i]->key) < Preference(engines[verdict.reference]->key));
    if (better) {
      best_size = size;
      verdict.reference = static_cast<int>(i);
    }
  }
  if (verdict.reference < 0) return verdict;
  const std::vector<TDigest>& truth = results[static_cast<std::size_t>(verdict.reference)].digests;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!results[i].Ok()) continue;
    // Positions in the digest list serve as subject numbers. An engine with fewer digests than the
    // reference differs on each page it lacks.
    for (std::size_t page = 0; page < truth.size(); ++page)
      if (page >= results[i].digests.size() || results[i].digests[page] != truth[page])
        verdict.differing[i].push_back(page);
  }
  return verdict;
}

}  // namespace morvane::bench
