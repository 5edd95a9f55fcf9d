// Peak memory of morvane2-grab on pages made to be heavy: a page of 15,000
// distinct links of 4 KB each (60 MB decoded, about 120 KB gzip-compressed
// on the wire), served from memory on 127.0.0.1. Each workload runs the
// program as a child and reads its peak resident set from the kernel at its
// exit, beside the bound the run is held to: --jobs x 4 x the page bound
// (--max-page-bytes), plus the program's own constant, which the first row
// (a page of a few bytes) shows.
//
//   morvane_memory_bench PATH-OF-morvane2-grab [--before PATH] [--only NAME]
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/fetch/Download.h"
#include "app/crawl/Downloader.h"
#include "bench/crawl/ChildRun.h"
#include "bench/crawl/StaticServer.h"

namespace {

using namespace morvane;
using bench::TStaticServer;

constexpr std::size_t LinkBytes = 4096;
constexpr std::size_t FatLinks = 15'000;   // 60 MB
constexpr std::size_t TenMegabyteLinks = 2'500;
constexpr int TenMegabytePages = 100;
constexpr double MiB = 1024.0 * 1024.0;

// The gzip form of the text that make writes piece by piece, compressed as
// it comes, so that the bench never holds the plain page.
std::string Gzipped(const std::function<bool(std::string&)>& next_piece) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string out, piece;
  char buffer[64 * 1024];
  bool more = true;
  while (more) {
    piece.clear();
    more = next_piece(piece);
    stream.next_in = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_in = static_cast<uInt>(piece.size());
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, more ? Z_NO_FLUSH : Z_FINISH);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

// A page of count links, each about LinkBytes long and each its own: the
// link to "/p/<name>-<i>-aaaa...".
std::string LinkPage(const std::string& name, std::size_t count) {
  const std::string padding(LinkBytes - 40 - name.size(), 'a');
  std::size_t i = 0;
  return Gzipped([&](std::string& piece) {
    piece = "<html><body>\n";
    for (std::size_t end = std::min(count, i + 256); i < end; ++i)
      piece += "<a href=\"/p/" + name + "-" + std::to_string(i) + "-" + padding + "\">x</a>\n";
    return i < count;
  });
}

struct TWorkload {
  std::string name;
  std::vector<std::string> args;  // after the program
  std::string input;              // standard input, for --batch -
  long jobs = 1;                  // for the bound
  std::size_t largest_page = 0;   // decoded bytes of the largest page; 0 = too small to count
};

std::string PrintMiB(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bytes) / MiB);
  return text;
}

// Runs the program with input on standard input through a file.
bench::TChildRun RunWith(const std::string& grab, const TWorkload& workload) {
  std::vector<std::string> args = {grab};
  args.insert(args.end(), workload.args.begin(), workload.args.end());
  if (workload.input.empty()) return bench::RunChild(args);
  char list[] = "/tmp/morvane-memory-bench-XXXXXX";
  const int fd = mkstemp(list);
  if (fd < 0) return {};
  const ssize_t written = write(fd, workload.input.data(), workload.input.size());
  close(fd);
  if (written != static_cast<ssize_t>(workload.input.size())) return {};
  for (std::string& arg : args)
    if (arg == "-") arg = list;
  bench::TChildRun run = bench::RunChild(args);
  unlink(list);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PATH-OF-morvane2-grab [--before PATH] [--only NAME]\n", argv[0]);
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> grabs;
  std::string only;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--before") grabs.emplace_back("before", argv[i + 1]);
    if (arg == "--only") only = argv[i + 1];
  }
  grabs.emplace_back("this tree", argv[1]);

  const std::string fat = LinkPage("fat", FatLinks);
  const std::string ten = LinkPage("ten", TenMegabyteLinks);
  const std::size_t fat_bytes = FatLinks * LinkBytes, ten_bytes = TenMegabyteLinks * LinkBytes;
  // Every other path is a fat page of links of its own: the fat site.
  TStaticServer server({{"/small", "<a href=\"/x\">x</a>"}, {"/robots.txt", ""}},
                       [&](const std::string& path) -> std::optional<TStaticServer::TMadePage> {
                         if (path.starts_with("/fat")) return TStaticServer::TMadePage{fat, "gzip"};
                         if (path.starts_with("/ten")) return TStaticServer::TMadePage{ten, "gzip"};
                         if (!path.starts_with("/p/") && path != "/site") return std::nullopt;
                         const std::string name = std::to_string(std::hash<std::string>()(path) % 1'000'000'000);
                         return TStaticServer::TMadePage{LinkPage(name, FatLinks), "gzip"};
                       });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  std::printf("a fat page: %zu links of %zu bytes, %.1f MB decoded, %zu bytes gzip-compressed; served on %s\n",
              FatLinks, LinkBytes, static_cast<double>(fat_bytes) / 1e6, fat.size(), base.c_str());

  const TDownloadLimits limits;
  const std::vector<std::string> quiet = {"--quiet", "--output", "/dev/null"};
  const auto many = [&](std::vector<std::string> args) {
    args.insert(args.end(), quiet.begin(), quiet.end());
    return args;
  };
  std::string four, hundred;
  for (int i = 0; i < 4; ++i) four += base + "/fat" + std::to_string(i) + "\n";
  for (int i = 0; i < TenMegabytePages; ++i) hundred += base + "/ten" + std::to_string(i) + "\n";
  const std::vector<TWorkload> workloads = {
      {"a small page, --batch", many({"--batch", "-"}), base + "/small\n", limits.jobs, 0},
      {"the fat page, --json", {"--json", base + "/fat"}, "", 1, fat_bytes},
      {"the fat page, --batch", many({"--batch", "-"}), base + "/fat\n", limits.jobs, fat_bytes},
      {"four fat pages at once, --batch", many({"--batch", "-"}), four, limits.jobs, fat_bytes},
      {"100 pages of 10 MB, --batch --jobs 1", many({"--batch", "-", "--jobs", "1"}), hundred, 1, ten_bytes},
      {"the fat site, --crawl with its defaults", many({"--crawl", base + "/site"}), "", limits.jobs, fat_bytes},
  };
  const TFetchSettings fetch;
  std::printf("page bound (--max-page-bytes): %s MiB\n\n", PrintMiB(fetch.max_page_bytes).c_str());
  std::printf("| workload | build | peak MiB | peak / largest page | bound: jobs x 4 x page bound, MiB | exit | seconds |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const TWorkload& workload : workloads) {
    if (!only.empty() && workload.name.find(only) == std::string::npos) continue;
    for (const auto& [label, grab] : grabs) {
      const bench::TChildRun run = RunWith(grab, workload);
      char ratio[32] = "—";
      if (workload.largest_page > 0)
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      static_cast<double>(run.peak_bytes) / static_cast<double>(workload.largest_page));
      std::printf("| %s | %s | %s | %s | %s | %d | %.1f |\n", workload.name.c_str(), label.c_str(),
                  PrintMiB(run.peak_bytes).c_str(), ratio,
                  PrintMiB(static_cast<std::size_t>(workload.jobs) * 4 * fetch.max_page_bytes).c_str(),
                  run.status, run.wall);
      std::fflush(stdout);
    }
  }
  return 0;
}
