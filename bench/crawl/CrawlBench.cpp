// The crawl beside wget --recursive and wget2 --recursive --max-threads=8,
// in one run: the corpus served from memory on 127.0.0.1 (a root index
// links to one index a package, which links to its pages; the pages link to
// each other as they always did), crawled to depth 2 by wget, by wget2 with
// eight threads, by morvane2-grab --crawl --jobs 1, by --jobs 8, and by
// --jobs 8 keeping a --state (a new one each time; six extractions a page:
// the own pattern is one a person would type). Pages a second and CPU
// milliseconds a page of each client, beside what the six extractions alone
// cost on the same pages in this process; then, round by round, --jobs 8
// against wget2 and --state against --jobs 8 without it.
// On a shared machine one crawl says little: --rounds runs the three in
// turn that many times (each round in another order) and gives the median
// of each figure, the ratio to wget taken within each round; --cpus runs
// every client on the same processors (a list as taskset reads it);
// --before crawls with another build of morvane2-grab too, in the same
// rounds, for a change's figures before and after.
//
//   morvane_crawl_bench PATH-OF-morvane2-grab [--rounds N] [--cpus LIST] [--before PATH]
//                       [CORPUS-FOLDER]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/text/Charset.h"
#include "app/page/PageExtraction.h"
#include "app/crawl/Run.h"
#include "bench/Corpus.h"
#include "bench/crawl/ChildRun.h"
#include "bench/crawl/StaticServer.h"

namespace {

using namespace morvane;
using bench::RunChild;
using bench::TChildRun;

constexpr const char* OwnPattern = "<title>(.*?)</title>";
constexpr const char* WgetAgent = "wget-bench";
constexpr const char* Wget2Agent = "wget2-bench";
constexpr int Depth = 2;
constexpr int Rounds = 3;  // of the extractions alone; the median is kept

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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
  double Rate() const { return static_cast<double>(pages) / run.wall; }
  double PerPage(double seconds) const {
    return seconds * 1000 / static_cast<double>(std::max<std::size_t>(pages, 1));
  }
};

// One round's figures of one client, or the medians over the rounds.
struct TFigures {
  std::size_t pages = 0, requests = 0;
  double seconds = 0, rate = 0, vs_wget = 0, user_ms = 0, system_ms = 0;
};

TFigures FiguresOf(const TRow& row, const TRow& wget) {
  return {row.pages,    row.requests,         row.run.wall, row.Rate(), row.Rate() / wget.Rate(),
          row.PerPage(row.run.user), row.PerPage(row.run.system)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TFigures Medians(const std::vector<TFigures>& rounds) {
  const auto median = [&](double TFigures::*field) {
    std::vector<double> values;
    for (const TFigures& round : rounds) values.push_back(round.*field);
    return Median(values);
  };
  TFigures figures = rounds.front();
  figures.seconds = median(&TFigures::seconds);
  figures.rate = median(&TFigures::rate);
  figures.vs_wget = median(&TFigures::vs_wget);
  figures.user_ms = median(&TFigures::user_ms);
  figures.system_ms = median(&TFigures::system_ms);
  return figures;
}

void PrintTable(const std::vector<std::string>& names, const std::vector<TFigures>& figures,
                double extraction_ms) {
  std::printf(
      "| client | pages | requests | seconds | pages/s | vs wget | CPU ms/page (user + system) | CPU / six "
      "extractions |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const TFigures& f = figures[i];
    const double cpu_ms = f.user_ms + f.system_ms;
    std::printf("| %s | %zu | %zu | %.2f | %.0f | %.2f | %.3f (%.3f + %.3f) | %.1f |\n", names[i].c_str(),
                f.pages, f.requests, f.seconds, f.rate, f.vs_wget, cpu_ms, f.user_ms, f.system_ms,
                cpu_ms / extraction_ms);
  }
}

struct TOptions {
  std::string grab;
  std::string before;  // "" = none
  int rounds = 1;
  std::string cpus;  // "" = wherever the system puts them
  std::string corpus = MORVANE_CORPUS_DIR;
};

bool ReadOptions(int argc, char** argv, TOptions& options) {
  if (argc < 2) return false;
  options.grab = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--rounds" || arg == "--cpus" || arg == "--before") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--cpus") options.cpus = value;
      else if (arg == "--before") options.before = value;
      else options.rounds = std::max(1, std::atoi(value.c_str()));
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      options.corpus = arg;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ReadOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s PATH-OF-morvane2-grab [--rounds N] [--cpus LIST] [--before PATH] [CORPUS-FOLDER]\n",
                 argv[0]);
    return 2;
  }
  const bench::TCorpus corpus = bench::TCorpus::Load(options.corpus);
  bench::TStaticServer server(Site(corpus));
  const std::string start = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  std::printf("%zu corpus pages (%zu bytes), served on %s\n", corpus.Pages().size(), corpus.TotalBytes(),
              start.c_str());
  if (!options.cpus.empty()) std::printf("every client on processors %s\n", options.cpus.c_str());

  std::vector<TPageText> decoded;
  for (const bench::TPage& page : corpus.Pages())
    decoded.push_back(TPageText::Decode(std::make_shared<const std::string>(page.text),
                                        PageCharset(page.text, "text/html")));
  const double extraction_ms = ExtractionMsPerPage(decoded);

  struct TClient {
    std::string name;
    std::string agent;
    std::vector<std::string> args;
  };
  const std::filesystem::path downloads = std::filesystem::temp_directory_path() / "morvane-crawl-bench";
  const std::filesystem::path state = std::filesystem::temp_directory_path() / "morvane-crawl-bench.state";
  const auto wget = [&](const std::string& program, const std::string& agent, std::vector<std::string> more) {
    std::vector<std::string> args = {program, "--recursive", "--level=" + std::to_string(Depth), "--delete-after",
                                     "--quiet", "--user-agent=" + agent, "--directory-prefix=" + downloads.string()};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(start);
    return args;
  };
  std::vector<TClient> clients = {
      {"wget --recursive --level=2", WgetAgent, wget("wget", WgetAgent, {})},
      {"wget2 --recursive --level=2 --max-threads=8", Wget2Agent, wget("wget2", Wget2Agent, {"--max-threads=8"})}};
  std::vector<std::pair<std::string, std::string>> grabs;  // label, program
  if (!options.before.empty()) grabs.emplace_back("(before) ", options.before);
  grabs.emplace_back("", options.grab);
  const auto grab_args = [&](const std::string& grab, const char* jobs, std::vector<std::string> more) {
    std::vector<std::string> args = {grab,   "--crawl",    start,     "--depth", std::to_string(Depth),
                                     "--max-pages", "1000000", "--jobs", jobs,      "--per-host",
                                     jobs,   "--delay",    "0",       "--own",   OwnPattern,
                                     "--quiet", "--output", "/dev/null"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  for (const auto& [label, grab] : grabs) {
    for (const char* jobs : {"1", "8"})
      // Builds of other times name themselves otherwise: any agent counts.
      clients.push_back({"morvane2-grab " + label + "--crawl --jobs " + std::string(jobs), "",
                         grab_args(grab, jobs, {})});
  }
  // Kept in a state: the last client, so that its figures end the table.
  clients.push_back({"morvane2-grab --crawl --jobs 8 --state", "", grab_args(options.grab, "8", {"--state", state.string()})});
  const std::size_t wget2_client = 1, jobs8_client = clients.size() - 2, state_client = clients.size() - 1;
  if (!options.cpus.empty())
    for (TClient& client : clients) client.args.insert(client.args.begin(), {"taskset", "--cpu-list", options.cpus});

  std::vector<std::string> names;
  for (const TClient& client : clients) names.push_back(client.name);
  std::vector<std::vector<TFigures>> by_client(clients.size());
  std::vector<std::set<std::string>> served(clients.size());
  std::vector<double> jobs8_vs_wget2, state_vs_jobs8;  // pages a second, round by round
  for (int round = 0; round < options.rounds; ++round) {
    std::vector<TRow> rows(clients.size());
    for (std::size_t turn = 0; turn < clients.size(); ++turn) {
      const std::size_t i = (turn + static_cast<std::size_t>(round)) % clients.size();
      server.Reset();
      std::filesystem::remove(state);  // a crawl from nothing, as the others
      rows[i] = {clients[i].name, RunChild(clients[i].args), 0, 0};
      served[i] = server.Served(clients[i].agent);
      rows[i].pages = served[i].size();
      rows[i].requests = server.Requests(clients[i].agent);
      if (rows[i].run.status != 0) std::fprintf(stderr, "%s exited %d\n", rows[i].name.c_str(), rows[i].run.status);
      std::filesystem::remove_all(downloads);
    }
    std::vector<TFigures> figures;
    for (std::size_t i = 0; i < clients.size(); ++i) {
      figures.push_back(FiguresOf(rows[i], rows.front()));
      by_client[i].push_back(figures.back());
    }
    jobs8_vs_wget2.push_back(rows[jobs8_client].Rate() / rows[wget2_client].Rate());
    state_vs_jobs8.push_back(rows[state_client].Rate() / rows[jobs8_client].Rate());
    std::printf("\nround %d of %d\n", round + 1, options.rounds);
    PrintTable(names, figures, extraction_ms);
    std::printf("--jobs 8 / wget2: %.2f; --state / --jobs 8: %.3f\n", jobs8_vs_wget2.back(),
                state_vs_jobs8.back());
  }
  std::filesystem::remove(state);
  if (options.rounds > 1) {
    std::vector<TFigures> medians;
    for (const std::vector<TFigures>& rounds : by_client) medians.push_back(Medians(rounds));
    std::printf("\nmedians of %d rounds\n", options.rounds);
    PrintTable(names, medians, extraction_ms);
    std::printf("medians of the rounds' ratios: --jobs 8 / wget2 %.2f, --state / --jobs 8 %.3f\n",
                Median(jobs8_vs_wget2), Median(state_vs_jobs8));
  }
  std::printf("\nthe six extractions alone: %.3f CPU ms a page (median of %d rounds, one thread)\n",
              extraction_ms, Rounds);
  std::size_t only_wget = 0, only_grab = 0;
  for (const std::string& path : served.front()) only_wget += !served.back().count(path);
  for (const std::string& path : served.back()) only_grab += !served.front().count(path);
  std::printf("pages only wget fetched: %zu; only morvane2-grab: %zu (robots.txt aside, a 404 for both)\n",
              only_wget, only_grab);
  return 0;
}
