/*
 * If the output file fails at once, write is never called; otherwise its text is flushed into the
 * file before the commit, and a failure at any stage becomes the returned sentence.
 */
#include "ui/WholeFile.h"

#include "app/OutputFile.h"

namespace morvane {

QString WriteWholeFile(const QString& path, const std::function<void(std::ostream&)>& write) {
  TOutputFile file(path.toStdString());
  if (!file.Failed()) {
    TOutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    file.Commit();
  }
  return file.Failed() ? QString::fromStdString(file.Failure().RussianText()) : QString();
}

}  // namespace morvane
