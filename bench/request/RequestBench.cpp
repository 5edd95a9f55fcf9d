// The whole Start request over the corpus's UTF-8 pages, as the window runs
// it (a fresh engine object per extraction, the page decoded and every box
// written), timed in CPU milliseconds per round.
//
// bench/request/before-after builds this file against an earlier commit too,
// so that both requests are timed side by side in one run; the two shims
// below are the only places where the request's seam differs between them.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/text/Charset.h"
#include "app/page/StartRequest.h"
#include "app/main.h"

#if __has_include("app/text/PageText.h")
#define MORVANE_REQUEST_SHARES_PAGES 1  // the page goes by shared bytes
#endif

namespace {

using namespace morvane;

// A window that keeps nothing but the page: the request's own work is timed.
class TQuietView : public TRequestView {
 public:
  std::string AddressText() override { return "-"; }
  std::string PatternText(int edit) override {
    switch (edit) {
      case EmailEdit:
        return std::string(EmailPattern);
      case LinksEdit:
        return std::string(DefaultLinkPattern);
      case ScriptsEdit:
        return std::string(ScriptPattern);
      case DescriptionEdit:
        return std::string(DescriptionPattern);
      case KeywordsEdit:
        return std::string(KeywordsPattern);
    }
    return "<title>(.*?)</title>";  // the own pattern: one a person would type
  }
  std::string GroupNumberText() override { return "1"; }
  void SetResultText(int, std::string_view utf8) override { shown_bytes += utf8.size(); }
  void SetStartEnabled(bool) override {}
  void ClearReasons() override {}
  void ShowOwnPatternError(const TOwnPatternError&) override {}
  void ShowDownloadError(const TReason&) override {}
#ifdef MORVANE_REQUEST_SHARES_PAGES
  std::string CharsetChoice() override { return ""; }
  void SetPageText(TPageBytes bytes, std::string_view) override { page_ = std::move(bytes); }
  TPageBytes PageText() override { return page_; }
  std::string PageContentType() override { return "text/html"; }
  void ShowPageCharset(std::string_view) override {}
  void SetSourceText(std::shared_ptr<const std::string> utf8) override {
    shown_bytes += utf8->size();
  }
  void SetResultList(int, std::vector<std::string>) override {}
  void ShowPageFacts(const TPageFacts&) override {}
  void ShowAddressRefused(std::string_view) override {}

 private:
  TPageBytes page_;
#else
  void SetPageText(std::string_view bytes) override { page_ = bytes; }
  std::string PageText() override { return page_; }

 private:
  std::string page_;
#endif
 public:
  std::size_t shown_bytes = 0;
};

class TMemorySource : public TPageSource {
 public:
  explicit TMemorySource(const std::string& page) : page_(page) {}
  TFetchedPage Fetch(std::string_view) override {
    TFetchedPage fetched;
    fetched.ok = true;
    fetched.body = page_;
    fetched.content_type = "text/html";
    return fetched;
  }

 private:
  const std::string& page_;
};

double CpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

std::vector<std::string> Utf8Pages(const std::string& folder) {
  std::ifstream manifest(folder + "/MANIFEST.tsv");
  std::vector<std::string> pages;
  std::string line;
  std::getline(manifest, line);  // the header
  while (std::getline(manifest, line)) {
    std::ifstream file(folder + "/" + line.substr(0, line.find('\t')), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::string page = bytes.str();
    if (IsValidUtf8(page)) pages.push_back(std::move(page));
  }
  return pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::vector<std::string> pages = Utf8Pages(argv[1]);
  std::size_t bytes = 0;
  for (const std::string& page : pages) bytes += page.size();

  std::vector<double> round_ms;
  std::size_t shown = 0;
  for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
    const double start = CpuMs();
    for (const std::string& page : pages) {
      TQuietView view;
      TMemorySource source(page);
      RunStartRequest(view, source, AddressCheck::Skipped);
      shown += view.shown_bytes;
    }
    if (round > 0) round_ms.push_back(CpuMs() - start);
  }
  std::sort(round_ms.begin(), round_ms.end());
  const double median = round_ms[round_ms.size() / 2];
  std::printf(
      "%zu UTF-8 pages, %.1f MB: median %.1f CPU ms a round of %d (%.1f to %.1f), "
      "%.1f us a page; %zu bytes shown a round\n",
      pages.size(), bytes / 1e6, median, rounds, round_ms.front(), round_ms.back(),
      median * 1e3 / static_cast<double>(pages.size()), shown / (rounds + 1));
  return 0;
}
