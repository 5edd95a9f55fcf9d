// The steps morvane2-spread runs on its own machine around the jobs it
// gives to other machines. None requests a page; the next level of a crawl
// reads robots.txt.
//
// - The jobs (--batch FILE --split N): FILE's lines as the batch reads them,
//   each address once (the first spelling kept, as one process keeps it),
//   grouped by site (SiteOf) in the order the sites first come, whole sites
//   put together until a job holds N addresses; the lines that are no address
//   make a site of their own, so that a job still writes their records. Each
//   job starts with the line "# job", which a batch skips as a comment and
//   GNU parallel splits on. A site is in one job only, so its politeness
//   holds however many machines run the jobs.
// - The next level of a crawl (--crawl ADDRESS --next-level RECORDS): with
//   no records, the address the crawl starts from, as its record names it;
//   else the links of the deepest records that the crawl would follow: within
//   the scope, the depth and --max-pages (counted over RECORDS), not seen in
//   RECORDS (their addresses and where they were redirected), as robots.txt
//   allows, each once, in the order the records give them.
// - The records (--records FILE [--expect PLAN]): FILE's JSON Lines written
//   as --format, --output and --summary ask; with a plan, every address of
//   its jobs must have a record: each missing one is named on stderr (exit
//   3), a second record of an address is dropped.
#pragma once

#include "app/grab/GrabOptions.h"
#include "app/OutputFile.h"

namespace morvane {

// Each returns the exit status.
int WriteJobs(const TGrabOptions& options, int list_fd, TOutputFile& out);
int WriteNextLevel(const TGrabOptions& options, TOutputFile& out);
int WriteRecords(const TGrabOptions& options, int records_fd, TOutputFile& out);

}  // namespace morvane
