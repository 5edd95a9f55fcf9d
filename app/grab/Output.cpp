#include "app/grab/Output.h"

#include <ostream>

#include "app/OutputFile.h"
#include "app/grab/GrabExit.h"

namespace morvane {

bool WriteSummary(const std::string& path, const TSummary& summary) {
  TOutputFile file(path);
  if (!file.Failed()) {
    TOutputFileBuffer buffer(file);
    std::ostream out(&buffer);
    summary.Write(out);
    out.flush();
    file.Commit();
  }
  if (file.Failed()) Complain(file.Failure().Text());
  return !file.Failed();
}

}  // namespace morvane
