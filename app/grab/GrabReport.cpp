// Rendering a finished request for a person.
#include "app/grab/GrabReport.h"

#include <array>
#include <string_view>

namespace morvane {

namespace {

struct TTab {
  int box;
  std::string_view caption;  // as on the window's tab
};

// In the order of the window's tabs, but for the source, which comes last.
constexpr std::array<TTab, 6> ResultTabs = {{
    {EmailBox, "Email"},
    {LinksBox, "URL"},
    {ScriptsBox, "JavaScript"},
    {DescriptionBox, "Описание"},
    {KeywordsBox, "Кейворды"},
    {OwnBox, "Своё"},
}};

void WriteCaption(std::string_view caption, std::ostream& out) {
  out << "=== " << caption << " ===\n";
}

// text with every line end (CR LF, CR or LF) as LF, and a line end after
// it where it has none of its own.
void WriteLines(std::string_view text, std::ostream& out) {
  while (!text.empty()) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      out << text << '\n';
      return;
    }
    out << text.substr(0, end) << '\n';
    const bool pair = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (pair ? 2 : 1));
  }
}

}  // namespace

void WriteTextReport(const TRequestRecord& record, std::ostream& out) {
  for (const TTab& tab : ResultTabs) {
    WriteCaption(tab.caption, out);
    if (record.boxes[tab.box]) WriteLines(*record.boxes[tab.box], out);
  }
  WriteCaption("Исходник", out);
  if (record.source) WriteLines(*record.source, out);
}

}  // namespace morvane
