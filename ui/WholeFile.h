// Writing a file the person chose, as editors save (see app/OutputFile.h): a
// regular file is replaced only once all of it has been written, so that a
// file which was there before is never left half overwritten.
#pragma once

#include <QString>

#include <functional>
#include <ostream>

namespace morvane {

// Writes into the file at path what write puts on the stream. Returns "" or,
// when the file could not be written, the sentence that says which file and
// why, in Russian («Не удалось записать /dev/full: на устройстве нет места»).
QString WriteWholeFile(const QString& path, const std::function<void(std::ostream&)>& write);

}  // namespace morvane
