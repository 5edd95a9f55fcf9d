// Rendering a finished request for a person or for a script.
#include "app/grab/GrabReport.h"

#include <array>
#include <nlohmann/json.hpp>

namespace morvane {

namespace {

struct TTab {
  int box;
  std::string_view caption;  // as on the window's tab
  std::string_view key;      // as in the JSON object
};

// In the order of the window's tabs.
constexpr std::array<TTab, 7> Tabs = {{
    {EmailBox, "Email", "email"},
    {LinksBox, "URL", "url"},
    {ScriptsBox, "JavaScript", "javascript"},
    {DescriptionBox, "Описание", "description"},
    {KeywordsBox, "Кейворды", "keywords"},
    {OwnBox, "Своё", "own"},
    {SourceBox, "Исходник", "source"},
}};

nlohmann::ordered_json OrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string JsonReport(const TGrabView& view) {
  nlohmann::ordered_json report = nlohmann::ordered_json::object();
  for (const TTab& tab : Tabs) report[std::string(tab.key)] = OrNull(view.Result(tab.box));
  report["message"] = OrNull(view.Message());
  report["own_error"] = OrNull(view.OwnError());
  report["charset"] = OrNull(view.Charset());
  // Box texts are decoded UTF-8 already; replace keeps a stray byte from
  // ending the output.
  return report.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string TextReport(const TGrabView& view) {
  std::string report;
  for (const TTab& tab : Tabs) {
    report += "=== ";
    report += tab.caption;
    report += " ===\n";
    const std::optional<std::string> text = view.Result(tab.box);
    if (!text || text->empty()) continue;
    report += *text;
    if (!text->ends_with('\n')) report += '\n';
  }
  return report;
}

}  // namespace morvane
