// What morvane2-grab prints: the seven boxes as text under their tab
// captions, or as one JSON object (see RequestRecord.h).
#pragma once

#include <ostream>

#include "app/page/RequestRecord.h"

namespace morvane {

// Each box under its tab caption, in the order of the tabs, every line
// ended with LF, as text on this system is: the page's own line ends in
// the source (CR LF, CR) too.
void WriteTextReport(const TRequestRecord& record, std::ostream& out);

}  // namespace morvane
