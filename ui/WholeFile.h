// Writing a file the person chose: all of it or, on any failure, nothing, so
// that a file which was there before is never left half overwritten.
#pragma once

#include <QString>

#include <functional>
#include <ostream>

namespace morvane {

// Writes into the file at path what write puts on the stream, replacing the
// file only once all of it has been written. Returns "" or, when the file
// could not be written, why not.
QString WriteWholeFile(const QString& path, const std::function<void(std::ostream&)>& write);

}  // namespace morvane
