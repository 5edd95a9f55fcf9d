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

// A box's text with its CR LF line ends as LF, and a line end after it.
void WriteLines(std::string_view text, std::ostream& out) {
  for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos;
       text.remove_prefix(end + 2))
    out << text.substr(0, end) << '\n';
  if (!text.empty()) out << text << '\n';
}

}  // namespace

void WriteTextReport(const TRequestRecord& record, std::ostream& out) {
  for (const TTab& tab : ResultTabs) {
    WriteCaption(tab.caption, out);
    if (record.boxes[tab.box]) WriteLines(*record.boxes[tab.box], out);
  }
  WriteCaption("Исходник", out);
  if (record.source && !record.source->empty()) {
    out << *record.source;
    if (!record.source->ends_with('\n')) out << '\n';
  }
}

}  // namespace morvane
