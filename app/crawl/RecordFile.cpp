/*
 * Settles the form and the name of a file that records go to. A path's extension is looked at
 * first: a known one decides the form whatever was chosen, and a missing one is filled in from the
 * chosen form. Suggested names are built separately, from a host and a local date, and end in the
 * same extensions.
 */
#include "app/crawl/RecordFile.h"

#include <ctime>

#include "app/fetch/Address.h"
#include "app/text/AsciiCase.h"

namespace morvane {

namespace {

// After the last '/', from the last '.' that does not open the name.
std::string_view ExtensionOf(std::string_view path) {
  // Cutting at the last slash first keeps a directory's dot out of it: "a.b/c" has no extension.
  // Neither has ".csv", whose only dot opens the name.
  const std::size_t name = path.find_last_of('/');
  const std::string_view file = name == std::string_view::npos ? path : path.substr(name + 1);
  const std::size_t dot = file.find_last_of('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view() : file.substr(dot);
}

// Characters a host may give that have no place in a file name.
std::string FileNamePart(std::string_view host) {
  std::string part;
  for (char c : host) part += (c == ':' || c == '[' || c == ']' || c == '/') ? '_' : c;
  return part;
}

}  // namespace

std::string_view RecordFileExtension(RecordFormat format) {
  return format == RecordFormat::Csv ? ".csv" : ".jsonl";
}

std::optional<RecordFormat> FormatOfFileName(std::string_view path) {
  const std::string extension = AsciiLowered(ExtensionOf(path));
  if (extension == ".csv") return RecordFormat::Csv;
  if (extension == ".jsonl" || extension == ".ndjson" || extension == ".json")
    return RecordFormat::JsonLines;
  return std::nullopt;
}

TRecordFile RecordFileFor(std::string path, RecordFormat chosen) {
  if (const std::optional<RecordFormat> typed = FormatOfFileName(path)) return {path, *typed};
  if (ExtensionOf(path).empty()) path += RecordFileExtension(chosen);
  return {std::move(path), chosen};
}

std::string SuggestedRecordFileName(std::string_view start, TWallClock::time_point moment,
                                    RecordFormat format) {
  const std::time_t seconds = TWallClock::to_time_t(moment);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  // The 8 spare bytes leave room for a year of more than four digits.
  char day[sizeof "YYYY-MM-DD" + 8];
  const std::size_t length = std::strftime(day, sizeof day, "%Y-%m-%d", &parts);
  const std::string host = FileNamePart(HostOf(start));
  return (host.empty() ? std::string("crawl") : host) + "-" + std::string(day, length) +
         std::string(RecordFileExtension(format));
}

}  // namespace morvane
