// What morvane2-grab prints: the seven boxes as text under their tab
// captions, or as one JSON object (see RequestRecord.h).
#pragma once

#include <ostream>

#include "app/RequestRecord.h"

namespace morvane {

// Each box under its tab caption, in the order of the tabs. The lines the
// grabber makes end with LF, as text on this system does; the source keeps
// the page's own line ends.
void WriteTextReport(const TRequestRecord& record, std::ostream& out);

}  // namespace morvane
