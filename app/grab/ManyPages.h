// morvane2-grab --batch and --crawl: the run, its records written whole as
// pages finish, the summary, the progress line, Ctrl+C, the exit status.
#pragma once

#include <optional>
#include <string>

#include "app/grab/GrabOptions.h"

namespace morvane {

// Exit statuses of the many-pages modes beside 0 and the usage error's 2.
inline constexpr int SomePageFailedStatus = 4;
inline constexpr int InterruptedStatus = 130;  // 128 + SIGINT, as shells report it
// --records --expect: an address of the plan has no record.
inline constexpr int MissingRecordStatus = 3;

// Two files of the run that are one (by device and inode, through links;
// files yet to be made by their folder and name), so that an output would
// overwrite an input or another output: why, or nullopt. For every mode,
// before anything is read or written; the cookie jar may be the cookie file,
// which is read whole first and replaced whole last.
std::optional<std::string> SameFileClash(const TGrabOptions& options);

// Runs options.many; the exit status. A list that cannot be read is a usage
// error (2), with its reason on stderr. SameFileClash is the caller's.
int RunManyPages(const TGrabOptions& options);

}  // namespace morvane
