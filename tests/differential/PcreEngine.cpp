// The PCRE2 side of the differential test.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "tests/differential/PcreEngine.h"

#include <pcre2.h>

namespace morvane::differential {

struct TPcrePattern::TCode {
  pcre2_code* code;
  pcre2_match_data* data;
};

TPcrePattern::TPcrePattern(const std::string& pattern, std::uint32_t options) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
  int error = 0;
  PCRE2_SIZE at = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   options, &error, &at, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    PCRE2_UCHAR text[256];
    pcre2_get_error_message(error, text, sizeof text);
    error_ = reinterpret_cast<const char*>(text) + std::string(" at ") + std::to_string(at);
    return;
  }
  code_ = new TCode{code, pcre2_match_data_create_from_pattern(code, nullptr)};
}

TPcrePattern::~TPcrePattern() {
  if (code_ == nullptr) return;
  pcre2_match_data_free(code_->data);
  pcre2_code_free(code_->code);
  delete code_;
}

int TPcrePattern::GroupCount() const {
  std::uint32_t count = 0;
  pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &count);
  return static_cast<int>(count);
}

// One anchored attempt at each position, left to right, as TPattern's search
// makes them: PCRE2's own search loop has rules of its own (after a failed
// attempt at CR LF it moves past both), which are no part of what a pattern
// means.
TPcreResult TPcrePattern::Match(const std::string& subject, std::size_t offset, TSpans& spans) const {
  for (std::size_t at = offset; at <= subject.size(); ++at) {
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                         at, PCRE2_ANCHORED, code_->data, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) continue;
    if (rc < 0) return TPcreResult::GaveUp;
    PCRE2_SIZE* vector = pcre2_get_ovector_pointer(code_->data);
    spans.assign(static_cast<std::size_t>(GroupCount()) + 1, TGroupSpan{});
    for (std::size_t g = 0; g < spans.size() && g < static_cast<std::size_t>(rc); ++g) {
      if (vector[2 * g] == PCRE2_UNSET) continue;
      spans[g] = {static_cast<long>(vector[2 * g]), static_cast<long>(vector[2 * g + 1])};
    }
    return TPcreResult::Match;
  }
  return TPcreResult::NoMatch;
}

}  // namespace morvane::differential
