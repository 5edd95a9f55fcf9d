// A text table printed with aligned columns, in Markdown's pipe syntax so that
// a report can be pasted into a document as it is.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace morvane::bench {

class TTable {
 public:
  explicit TTable(std::vector<std::string> header) : rows_{std::move(header)} {}
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  void Print(std::FILE* out) const;

 private:
  std::vector<std::vector<std::string>> rows_;  // the header first
};

// value with the given digits after the point.
std::string Fixed(double value, int digits);

// A short, printable excerpt of text for messages.
std::string Excerpt(std::string_view text);

}  // namespace morvane::bench
