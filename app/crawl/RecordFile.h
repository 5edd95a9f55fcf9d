// The files records are saved in: which form a file name asks for, and the
// name a save suggests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/text/UtcTime.h"

namespace morvane {

enum class RecordFormat { JsonLines, Csv };

// ".jsonl" or ".csv".
std::string_view RecordFileExtension(RecordFormat format);

// The form a file name's extension asks for (.jsonl, .ndjson and .json are
// JSON Lines, .csv is CSV, in any case); nullopt for another or none.
std::optional<RecordFormat> FormatOfFileName(std::string_view path);

// Where a save goes and in which form: the one its typed extension asks for;
// without an extension, chosen's, with chosen's extension added; with
// another extension, chosen's, the name as typed.
struct TRecordFile {
  std::string path;
  RecordFormat format;
};
TRecordFile RecordFileFor(std::string path, RecordFormat chosen);

// "example.org-2024-05-01.jsonl": the start's host and the day (local time)
// of moment; "crawl-..." when the start names no host.
std::string SuggestedRecordFileName(std::string_view start, TWallClock::time_point moment,
                                    RecordFormat format);

}  // namespace morvane
