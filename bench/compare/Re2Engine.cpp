// RE2 in the comparison: the translated pattern with dot matching newline,
// searched with only the submatches that the list asks for, since RE2 is
// fastest when it need not find groups.
#include "bench/compare/Re2Engine.h"

#include <re2/re2.h>

#include <vector>

namespace morvane::bench {

namespace {

class TRe2Engine final : public TEngine {
 public:
  explicit TRe2Engine(TCaseFlip flip) : flip_(flip) {}

  void Compile(std::string_view pattern) override {
    const TTranslation t = Translate(pattern, TDialect::Re2, flip_);
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_dot_nl(true);
    // The error text travels in the exception below, so RE2 need not write it to the log too.
    options.set_log_errors(false);
    regex_ = std::make_unique<RE2>(t.text, options);
    // RE2's constructor does not throw on a bad pattern; ok() must be asked before the object is
    // used.
    if (!regex_->ok()) throw EEngine("RE2 compile: " + regex_->error() + " in " + t.text);
    groups_ = regex_->NumberOfCapturingGroups();
  }

  int Groups() const override { return groups_; }

  void ListMatches(std::string_view subject, TMatchList& out) override {
    const re2::StringPiece text(subject.data(), subject.size());
    // One slot for the whole match plus one per wanted group: 1 when groups are not asked for, 4
    // for three groups. RE2 does no work for submatches beyond this count.
    submatch_.resize(static_cast<std::size_t>(out.SpansPerMatch()));
    for (std::size_t start = 0; start <= subject.size();) {
      // Passing the full text with a start position keeps the preceding bytes visible to ^ and \b.
      if (!regex_->Match(text, start, subject.size(), RE2::UNANCHORED, submatch_.data(),
                         static_cast<int>(submatch_.size())))
        return;
      for (const re2::StringPiece& piece : submatch_) Record(subject, piece, out);
      // The pieces point into the subject, so subtracting its start gives the offset.
      const std::size_t begin = static_cast<std::size_t>(submatch_[0].data() - subject.data());
      start = NextStart(begin, begin + submatch_[0].size());
    }
  }

 private:
  // A null pointer marks a group that took no part; a group that matched the empty string has a
  // real pointer and is recorded with length 0.
  static void Record(std::string_view subject, const re2::StringPiece& piece, TMatchList& out) {
    if (piece.data() == nullptr)
      out.Add(-1, -1);
    else
      out.Add(piece.data() - subject.data(), static_cast<std::int64_t>(piece.size()));
  }

  TCaseFlip flip_;
  std::unique_ptr<RE2> regex_;
  int groups_ = 0;
  // A member so that its storage is reused from page to page.
  std::vector<re2::StringPiece> submatch_;
};

}  // namespace

std::unique_ptr<TEngine> MakeRe2Engine(TCaseFlip flip) { return std::make_unique<TRe2Engine>(flip); }

}  // namespace morvane::bench
