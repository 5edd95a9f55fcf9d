// The summary file of the many-pages modes, written as every file is (see
// app/OutputFile.h): whole, or the old one left as it was.
#pragma once

#include <string>

#include "app/crawl/Record.h"

namespace morvane {

// Writes the summary to path; false when it could not be (the cause on
// stderr).
bool WriteSummary(const std::string& path, const TSummary& summary);

}  // namespace morvane
