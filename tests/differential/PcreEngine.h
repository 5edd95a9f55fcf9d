// PCRE2 as the comparison engine of the differential test: one compiled
// pattern, matched from a byte offset, with the line separators set as the
// case generator expects them (CR, LF and CR LF).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvane::differential {

// Start and end byte offsets of group 0..n; -1 for a group that is unset.
struct TGroupSpan {
  long start = -1, end = -1;
  bool operator==(const TGroupSpan&) const = default;
};
using TSpans = std::vector<TGroupSpan>;

enum class TPcreResult { Match, NoMatch, GaveUp };

class TPcrePattern {
 public:
  // Compiles; ok() is false and error() says why when PCRE2 refuses it.
  TPcrePattern(const std::string& pattern, std::uint32_t options);
  ~TPcrePattern();
  TPcrePattern(const TPcrePattern&) = delete;
  TPcrePattern& operator=(const TPcrePattern&) = delete;

  bool ok() const { return code_ != nullptr; }
  const std::string& error() const { return error_; }
  int GroupCount() const;

  // The leftmost match at or after offset, trying each position in turn;
  // spans has GroupCount() + 1 entries.
  TPcreResult Match(const std::string& subject, std::size_t offset, TSpans& spans) const;

 private:
  struct TCode;
  TCode* code_ = nullptr;
  std::string error_;
};

}  // namespace morvane::differential
