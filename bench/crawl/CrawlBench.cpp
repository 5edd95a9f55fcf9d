// The crawl beside wget --recursive, in one run: the corpus served from
// memory on 127.0.0.1 (a root index links to one index a package, which
// links to its pages; the pages link to each other as they always did),
// crawled to depth 2 by wget, by morvane2-grab --crawl --jobs 1 and by
// --jobs 8 (six extractions a page: the own pattern is one a person would
// type). Pages a second and CPU milliseconds a page of each client, beside
// what the six extractions alone cost on the same pages in this process.
//
//   morvane_crawl_bench PATH-OF-morvane2-grab [CORPUS-FOLDER]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/Charset.h"
#include "app/PageExtraction.h"
#include "app/crawl/Run.h"
#include "bench/Corpus.h"
#include "bench/crawl/StaticServer.h"

extern char** environ;

namespace {

using namespace morvane;
using TClock = std::chrono::steady_clock;

constexpr const char* OwnPattern = "<title>(.*?)</title>";
constexpr const char* WgetAgent = "wget-bench";
constexpr int Depth = 2;
constexpr int Rounds = 3;  // of the extractions alone; the median is kept

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The site: every corpus page at its own path, and the indexes.
std::map<std::string, std::string> Site(const bench::TCorpus& corpus) {
  std::map<std::string, std::string> site;
  std::map<std::string, std::string> package_links;
  for (const bench::TPage& page : corpus.Pages()) {
    site["/" + page.path] = page.text;
    const std::string package = page.path.substr(0, page.path.find('/'));
    package_links[package] += "<li><a href=\"/" + page.path + "\">" + page.path + "</a>\n";
  }
  std::string root = "<html><body><h1>Corpus</h1><ul>\n";
  for (const auto& [package, links] : package_links) {
    site["/index/" + package + ".html"] = "<html><body><ul>\n" + links + "</ul></body></html>\n";
    root += "<li><a href=\"/index/" + package + ".html\">" + package + "</a>\n";
  }
  site["/"] = root + "</ul></body></html>\n";
  return site;
}

struct TChildRun {
  double wall = 0;    // seconds
  double user = 0;    // CPU seconds of the child, in user space
  double system = 0;  // and in the kernel
  int status = -1;
};

TChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TChildRun run;
  const TClock::time_point started = TClock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.wall = std::chrono::duration<double>(TClock::now() - started).count();
  run.user = Seconds(usage.ru_utime);
  run.system = Seconds(usage.ru_stime);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// CPU milliseconds a page of the six extractions alone, over pages decoded
// beforehand, with objects kept as a crawl's worker keeps them.
double ExtractionMsPerPage(const std::vector<TPageText>& pages) {
  TExtractionPatterns patterns = DefaultPatterns();
  patterns.own = OwnPattern;
  std::vector<double> rounds;
  std::size_t found = 0;
  for (int round = 0; round < Rounds; ++round) {
    TPageExtractor extractor(patterns, TPatternObjects::Kept);
    const double started = CpuSeconds();
    for (const TPageText& page : pages) {
      found += extractor.Emails(page).size() + extractor.Links(page).size() + extractor.Scripts(page).size();
      found += extractor.Description(page).has_value() + extractor.Keywords(page).has_value() +
               extractor.Own(page).has_value();
    }
    rounds.push_back((CpuSeconds() - started) * 1000 / static_cast<double>(pages.size()));
  }
  std::sort(rounds.begin(), rounds.end());
  std::fprintf(stderr, "(%zu results)\n", found);
  return rounds[rounds.size() / 2];
}

struct TRow {
  std::string name;
  TChildRun run;
  std::size_t pages = 0;
  std::size_t requests = 0;
};

void Print(const std::vector<TRow>& rows, double extraction_ms) {
  const TRow& wget = rows.front();
  const double wget_rate = static_cast<double>(wget.pages) / wget.run.wall;
  std::printf(
      "\n| client | pages | requests | seconds | pages/s | vs wget | CPU ms/page (user + system) | CPU / six "
      "extractions |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const TRow& row : rows) {
    const double rate = static_cast<double>(row.pages) / row.run.wall;
    const double per_page = 1000 / static_cast<double>(std::max<std::size_t>(row.pages, 1));
    const double cpu_ms = (row.run.user + row.run.system) * per_page;
    std::printf("| %s | %zu | %zu | %.2f | %.0f | %.2f | %.3f (%.3f + %.3f) | %.1f |\n", row.name.c_str(),
                row.pages, row.requests, row.run.wall, rate, rate / wget_rate, cpu_ms, row.run.user * per_page,
                row.run.system * per_page, cpu_ms / extraction_ms);
  }
  std::printf("\nthe six extractions alone: %.3f CPU ms a page (median of %d rounds, one thread)\n",
              extraction_ms, Rounds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH-OF-morvane2-grab [CORPUS-FOLDER]\n", argv[0]);
    return 2;
  }
  const std::string grab = argv[1];
  const bench::TCorpus corpus = bench::TCorpus::Load(argc > 2 ? argv[2] : MORVANE_CORPUS_DIR);
  bench::TStaticServer server(Site(corpus));
  const std::string start = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  std::printf("%zu corpus pages (%zu bytes), served on %s\n", corpus.Pages().size(), corpus.TotalBytes(),
              start.c_str());

  std::vector<TPageText> decoded;
  for (const bench::TPage& page : corpus.Pages())
    decoded.push_back(TPageText::Decode(std::make_shared<const std::string>(page.text),
                                        PageCharset(page.text, "text/html")));
  const double extraction_ms = ExtractionMsPerPage(decoded);

  const std::filesystem::path downloads = std::filesystem::temp_directory_path() / "morvane-crawl-bench";
  std::vector<TRow> rows;
  const auto measure = [&](std::string name, const std::string& agent, std::vector<std::string> args) {
    server.Reset();
    TRow row{std::move(name), RunChild(args), 0, 0};
    row.pages = server.Served(agent).size();
    row.requests = server.Requests(agent);
    if (row.run.status != 0) std::fprintf(stderr, "%s exited %d\n", row.name.c_str(), row.run.status);
    rows.push_back(row);
    return server.Served(agent);
  };
  const std::set<std::string> by_wget =
      measure("wget --recursive --level=2", WgetAgent,
              {"wget", "--recursive", "--level=" + std::to_string(Depth), "--delete-after", "--quiet",
               "--user-agent=" + std::string(WgetAgent), "--directory-prefix=" + downloads.string(), start});
  std::filesystem::remove_all(downloads);
  const std::string agent = std::filesystem::path(grab).filename().string();
  std::set<std::string> by_grab;
  for (const char* jobs : {"1", "8"})
    by_grab = measure(std::string("morvane2-grab --crawl --jobs ") + jobs, agent,
                      {grab, "--crawl", start, "--depth", std::to_string(Depth), "--max-pages", "1000000",
                       "--jobs", jobs, "--per-host", jobs, "--delay", "0", "--own", OwnPattern, "--quiet",
                       "--output", "/dev/null"});
  std::size_t only_wget = 0, only_grab = 0;
  for (const std::string& path : by_wget) only_wget += !by_grab.count(path);
  for (const std::string& path : by_grab) only_grab += !by_wget.count(path);
  Print(rows, extraction_ms);
  std::printf("pages only wget fetched: %zu; only morvane2-grab: %zu (robots.txt aside, a 404 for both)\n",
              only_wget, only_grab);
  return 0;
}
