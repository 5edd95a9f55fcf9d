// What morvane2-grab prints: the seven boxes as text under their tab
// captions, or as one JSON object.
#pragma once

#include <string>

#include "app/grab/GrabView.h"

namespace morvane {

// The JSON object: email, url, javascript, description, keywords, own and
// source hold each box's text or null where the box kept its text; message
// holds what box 1 shows in place of results, own_error the own pattern's
// failure, each or null.
std::string JsonReport(const TGrabView& view);

// Each box under its tab caption, in the order of the tabs.
std::string TextReport(const TGrabView& view);

}  // namespace morvane
