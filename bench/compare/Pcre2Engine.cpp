// PCRE2 in the comparison: the translated pattern compiled with dot-all,
// matched with one match-data block reused for every search (or, fresh for
// each page, compiled and given its block anew there).
#include "bench/compare/Pcre2Engine.h"

// Must come before the include: pcre2.h uses it to map the generic names, such as pcre2_compile,
// to the 8-bit functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>


namespace morvane::bench {

namespace {

// The JIT's stack grows on demand up to this; long lazy runs over big script
// blocks need more than its 32 KiB default.
constexpr std::size_t JitStackStart = 32 * 1024;
constexpr std::size_t JitStackMax = 256 * 1024 * 1024;

// Serves both kinds of code: compile errors are positive, match errors negative. The size is
// wanted in code units, which equals sizeof here because a unit is one byte.
std::string ErrorMessage(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

// One compiled pattern with its JIT stack and match data.
class TPcre2Code {
 public:
  // The order matters: StartJit needs both the compiled code and the context, and the match data
  // takes its size from the code, one offset pair for the whole match and one per group.
  TPcre2Code(const TTranslation& t, bool jit) : jit_(jit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(t.text.data()), t.text.size(), PCRE2_DOTALL, &error,
                          &offset, nullptr);
    if (code_ == nullptr) throw EEngine("PCRE2 compile: " + ErrorMessage(error) + " in " + t.text);
    context_ = pcre2_match_context_create(nullptr);
    if (jit_) StartJit();
    match_data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
  }
  ~TPcre2Code() {
    // PCRE2's free functions accept null, so jit_stack_ needs no test when the JIT is off.
    pcre2_match_data_free(match_data_);
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_code_free(code_);
  }
  // The raw pointers are owned here; a copy would free them a second time.
  TPcre2Code(const TPcre2Code&) = delete;
  TPcre2Code& operator=(const TPcre2Code&) = delete;

  void ListMatches(std::string_view subject, TMatchList& out) {
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    // The vector belongs to the match data, so this one pointer shows the new offsets after each
    // search.
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(match_data_);
    // The bound is inclusive because an empty match can stand at the very end of the subject.
    for (std::size_t start = 0; start <= subject.size();) {
      // The whole subject is passed with a start offset, not a shortened view, so that lookbehinds
      // and word boundaries still see the text before start.
      const int rc = jit_ ? pcre2_jit_match(code_, text, subject.size(), start, 0, match_data_, context_)
                          : pcre2_match(code_, text, subject.size(), start, 0, match_data_, context_);
      if (rc == PCRE2_ERROR_NOMATCH) return;
      if (rc < 0) throw EEngine("PCRE2 match: " + ErrorMessage(rc));
      Record(vector, rc, out);
      start = NextStart(vector[0], vector[1]);
    }
  }

 private:
  void StartJit() {
    const int rc = pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    if (rc != 0) throw EEngine("PCRE2 JIT: " + ErrorMessage(rc));
    jit_stack_ = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
    // With a null callback, PCRE2 takes the last argument as the stack itself.
    pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }

  static void Record(const PCRE2_SIZE* vector, int pairs, TMatchList& out) {
    out.Add(static_cast<std::int64_t>(vector[0]), static_cast<std::int64_t>(vector[1] - vector[0]));
    for (int g = 1; g <= out.Groups(); ++g) {
      // The return code is one more than the highest group that was set. With three groups of
      // which only the first took part it is 2, so groups 2 and 3 fail the first test; an unset
      // group below the highest one is caught by PCRE2_UNSET.
      const bool set = g < pairs && vector[2 * g] != PCRE2_UNSET;
      if (set)
        out.Add(static_cast<std::int64_t>(vector[2 * g]), static_cast<std::int64_t>(vector[2 * g + 1] - vector[2 * g]));
      else
        out.Add(-1, -1);
    }
  }

  bool jit_;
  pcre2_code* code_ = nullptr;
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
  pcre2_match_data* match_data_ = nullptr;
};

class TPcre2Engine final : public TEngine {
 public:
  TPcre2Engine(bool jit, TCaseFlip flip, bool fresh) : jit_(jit), flip_(flip), fresh_(fresh) {}

  void Compile(std::string_view pattern) override {
    // Kept as a member because the fresh mode compiles it again for each page.
    translation_ = Translate(pattern, TDialect::Pcre2, flip_);
    // Done in fresh mode too, so a pattern that PCRE2 refuses throws here rather than at the first
    // page.
    code_ = std::make_unique<TPcre2Code>(translation_, jit_);
  }

  int Groups() const override { return translation_.groups; }

  void ListMatches(std::string_view subject, TMatchList& out) override {
    if (!fresh_) return code_->ListMatches(subject, out);
    TPcre2Code fresh(translation_, jit_);
    fresh.ListMatches(subject, out);
  }

 private:
  bool jit_;
  TCaseFlip flip_;
  bool fresh_;
  TTranslation translation_;
  std::unique_ptr<TPcre2Code> code_;
};

}  // namespace

std::unique_ptr<TEngine> MakePcre2Engine(bool jit, TCaseFlip flip, bool fresh_per_page) {
  return std::make_unique<TPcre2Engine>(jit, flip, fresh_per_page);
}

}  // namespace morvane::bench
