// Whether engines agree: among the engines that answered, the largest group
// with identical answers on every subject is the consensus (ties go to the
// group with the earlier engine of the preference order, PCRE2 first, our own
// engine last, so that it is judged rather than judging); every other engine
// differs, on the subjects listed.
#pragma once

#include <cstddef>
#include <vector>

#include "bench/compare/Job.h"

namespace morvane::bench {

struct TVerdict {
  int reference = -1;  // index of an engine of the consensus; -1 when none answered
  // Per engine: the subjects on which it differs from the reference (empty
  // for agreeing engines and for engines that gave no answer).
  std::vector<std::vector<std::size_t>> differing;
  std::vector<bool> answered;  // per engine: it gave answers to judge
  bool Agrees(std::size_t engine) const { return answered[engine] && differing[engine].empty(); }
};

// results[i] belongs to engines[i]; both in catalog order.
TVerdict Judge(const std::vector<const TEngineInfo*>& engines, const std::vector<TJobResult>& results);

}  // namespace morvane::bench
