// morvane2-grab --crawl --render over a local site of pages that write
// themselves, with 1, 4 and 8 tabs, beside the same crawl without the
// browser: pages a second, CPU a page and the run's peak memory, the
// browser's processes counted.
//
//   morvane_render_bench PATH/morvane2-grab [--pages N] [--rounds R] [--tabs 1,4,8]
//                        [--before OTHER/morvane2-grab]
//
// --before renders with another build too, in the same rounds; each round
// runs the clients in another order, so that a change of the machine's load
// falls on all of them alike.
//
// The site is served from memory on 127.0.0.1 by this process (its CPU is
// counted for no client): an index links to every page, and each page's
// script writes its e-mail address, a list and a link, and fetches a small
// JSON file whose text it writes too (a request of its own, as pages built
// from an API make). Every client crawls to depth 1, so all reach every page.
//
// CPU: the client's own and that of every process under it, as the kernel
// gives it to a parent that waits for its child (wait4), which covers the
// browser and its renderers, since each is waited for by its parent. Peak
// memory: the highest sum of the proportional set sizes (PSS, each shared
// page divided among the processes that share it) of the client and every
// process under it, sampled every 50 ms.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/crawl/StaticServer.h"
#include "tests/grabber/ProcessTree.h"

extern char** environ;

namespace {

using namespace morvane;
using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto SampleEvery = 50ms;

std::string Page(int i, int pages) {
  std::string text;
  for (int p = 0; p < 12; ++p)
    text += "<p>Paragraph " + std::to_string(p) + " of page " + std::to_string(i) +
            ": some ordinary words that a page holds between its scripts and its links.</p>\n";
  const std::string next = "/p/" + std::to_string((i + 1) % pages);
  return "<!doctype html><html><head><title>Page " + std::to_string(i) +
         "</title><meta name=description content=\"served\"></head><body>"
         "<nav><a href=\"/\">home</a></nav><img src=\"/img/" + std::to_string(i) + ".png\">" + text +
         "<ul id=list></ul><div id=api></div><script>\n"
         "const list = document.getElementById('list');\n"
         "for (let n = 0; n < 30; ++n) { const li = document.createElement('li'); "
         "li.textContent = 'item ' + n; list.appendChild(li); }\n"
         "document.body.insertAdjacentHTML('beforeend', '<a href=\"" + next + "\">next</a> ' + "
         "['page" + std::to_string(i) + "', 'example.org'].join('@'));\n"
         "fetch('/data/" + std::to_string(i) + "').then(r => r.text()).then(t => "
         "{ document.getElementById('api').textContent = JSON.parse(t).said; });\n"
         "</script></body></html>\n";
}

std::map<std::string, std::string> Site(int pages) {
  std::map<std::string, std::string> site;
  std::string index = "<!doctype html><html><body>";
  for (int i = 0; i < pages; ++i) {
    const std::string path = "/p/" + std::to_string(i);
    index += "<a href=\"" + path + "\">" + std::to_string(i) + "</a>\n";
    site[path] = Page(i, pages);
    site["/data/" + std::to_string(i)] = "{\"said\": \"data of page " + std::to_string(i) + "\"}";
  }
  site["/"] = index + "</body></html>";
  return site;
}

std::size_t PssBytes(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.starts_with("Pss:")) return std::stoull(line.substr(4)) * 1024;
  return 0;
}

struct TRun {
  double wall = 0, cpu = 0;
  std::size_t peak = 0;
  int pages = 0;
  int status = -1;
};

TRun RunClient(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::string out = std::filesystem::temp_directory_path() / "morvane-render-bench.jsonl";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TRun run;
  const auto started = TClock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  std::atomic<bool> done{false};
  std::size_t peak = 0;
  std::thread sampler([&] {
    while (!done.load()) {
      std::size_t sum = 0;
      for (const pid_t member : test::ProcessTree(pid)) sum += PssBytes(member);
      peak = std::max(peak, sum);
      std::this_thread::sleep_for(SampleEvery);
    }
  });
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  done.store(true);
  sampler.join();
  run.wall = std::chrono::duration<double>(TClock::now() - started).count();
  run.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
  run.peak = peak;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream records(out);
  for (std::string line; std::getline(records, line);) ++run.pages;
  std::filesystem::remove(out);
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: %s PATH/morvane2-grab [--pages N] [--rounds R] [--tabs 1,4,8] [--before OTHER]\n",
                 argv[0]);
    return 2;
  }
  const std::string grab = argv[1];
  std::string before;
  int pages = 300, rounds = 3;
  std::vector<int> tabs = {1, 4, 8};
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--pages") pages = std::stoi(value);
    if (name == "--rounds") rounds = std::stoi(value);
    if (name == "--before") before = value;
    if (name == "--tabs") {
      tabs.clear();
      std::istringstream list(value);
      for (std::string tab; std::getline(list, tab, ',');) tabs.push_back(std::stoi(tab));
    }
  }
  bench::TStaticServer server(Site(pages));
  const std::string start = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  const auto crawl_by = [&](const std::string& program) {
    return std::vector<std::string>{program, "--crawl", start, "--depth", "1", "--max-pages",
                                    std::to_string(pages + 1), "--delay", "0", "--jobs", "8",
                                    "--per-host", "8", "--ignore-robots", "--quiet"};
  };
  const std::vector<std::string> crawl = crawl_by(grab);
  struct TClient {
    std::string name;
    std::vector<std::string> args;
    std::vector<double> rate, cpu, peak;
    int pages = 0;
  };
  std::vector<TClient> clients = {{"without --render", crawl, {}, {}, {}, 0}};
  for (const int tab : tabs) {
    for (const std::string& program : {grab, before}) {
      if (program.empty()) continue;
      std::vector<std::string> args = crawl_by(program);
      args.insert(args.end(), {"--render", "--render-tabs", std::to_string(tab)});
      clients.push_back({std::string(program == grab ? "" : "before: ") + "--render --render-tabs " +
                             std::to_string(tab),
                         args, {}, {}, {}, 0});
    }
  }
  for (int round = 0; round < rounds; ++round)
    for (std::size_t turn = 0; turn < clients.size(); ++turn) {
      TClient& client = clients[(turn + static_cast<std::size_t>(round)) % clients.size()];
      const TRun run = RunClient(client.args);
      if (run.status != 0 || run.pages == 0) {
        std::fprintf(stderr, "%s: exit %d, %d records\n", client.name.c_str(), run.status, run.pages);
        return 1;
      }
      client.pages = run.pages;
      client.rate.push_back(run.pages / run.wall);
      client.cpu.push_back(run.cpu * 1000 / run.pages);
      client.peak.push_back(static_cast<double>(run.peak) / (1 << 20));
    }
  std::printf("%d pages (%d rounds, medians), jobs 8\n\n", pages + 1, rounds);
  std::printf("| client | pages | pages/s | CPU ms a page | peak memory MiB |\n|---|---|---|---|---|\n");
  for (const TClient& client : clients)
    std::printf("| %s | %d | %.1f | %.1f | %.0f |\n", client.name.c_str(), client.pages,
                Median(client.rate), Median(client.cpu), Median(client.peak));
  return 0;
}
