// Column widths count bytes; the cells are ASCII.
#include "bench/compare/Table.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace morvane::bench {

namespace {
constexpr std::size_t ExcerptBytes = 60;  // enough to recognise a match, short enough for one line
}

// Widths need every row, so the rows are measured in one pass and printed in a second.
void TTable::Print(std::FILE* out) const {
  std::vector<std::size_t> widths;
  for (const auto& row : rows_) {
    // Only ever grows: after a row of five cells, a row of three leaves five columns.
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  auto print_row = [&](const std::vector<std::string>& row) {
    std::string line = "|";
    for (std::size_t c = 0; c < widths.size(); ++c) {
      // A short row is filled up with empty cells. The padding below cannot wrap, since each width
      // is the maximum over its column.
      const std::string cell = c < row.size() ? row[c] : "";
      line += " " + cell + std::string(widths[c] - cell.size(), ' ') + " |";
    }
    std::fprintf(out, "%s\n", line.c_str());
  };
  // The constructor stores the header, so there is a front row even when nothing was added.
  print_row(rows_.front());
  std::string rule = "|";
  // The two extra dashes cover the space on either side of a cell.
  for (const std::size_t w : widths) rule += std::string(w + 2, '-') + "|";
  std::fprintf(out, "%s\n", rule.c_str());
  for (std::size_t r = 1; r < rows_.size(); ++r) print_row(rows_[r]);
}

std::string Fixed(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  return buffer;
}

std::string Excerpt(std::string_view text) {
  std::string shown = "\"";
  for (const char c : text.substr(0, ExcerptBytes)) {
    // Without the cast, a negative char would print as \xFFFFFFE0 rather than \xE0.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '"' && c != '\\') {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += hex;
    }
  }
  if (text.size() > ExcerptBytes) shown += "...";
  return shown + "\"";
}

}  // namespace morvane::bench
