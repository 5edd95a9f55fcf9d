// Where the banner and the link labels lead, and what Label8..Label10 say.
// Every address and caption of the window's links is kept here and nowhere
// else, so moving a site means changing one line.
#pragma once

#include <string_view>

namespace morvane {

// The publisher's three sites; the root page of each ends in a slash.
inline constexpr std::string_view MainSiteAddress = "http://www.example.com/";
inline constexpr std::string_view SecondSiteAddress = "http://www.example.net/";
inline constexpr std::string_view ThirdSiteAddress = "http://www.example.org/";

// The forum thread for suggestions and updates, on the main site's host.
inline constexpr std::string_view ForumThreadAddress =
    "http://www.example.com/forum/showthread.php?p=26909";

// Captions of the three site labels, each naming the site it opens. They are
// short because Label10 has only the room up to the result tabs.
inline constexpr std::string_view SecondSiteCaption = "example.net";  // Label8
inline constexpr std::string_view MainSiteCaption = "example.com";    // Label9
inline constexpr std::string_view ThirdSiteCaption = "example.org";   // Label10

}  // namespace morvane
