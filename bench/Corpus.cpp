// Loading the page corpus: manifest first, a folder walk otherwise.
#include "bench/Corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace morvane::bench {

namespace {

namespace fs = std::filesystem;

// Turns a corpus folder into an in-memory TCorpus. Load takes relative paths from either
// ManifestPaths or WalkedPaths and passes each through ReadWhole, so pages keep the order of that
// list. An exception from a helper leaves Load before it returns, so a caller never gets a partly
// filled corpus.
constexpr std::string_view ManifestName = "MANIFEST.tsv";

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open page " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read page " + file.string());
  return std::move(text).str();
}

std::vector<std::string> ManifestPaths(const fs::path& manifest) {
  std::ifstream in(manifest, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + manifest.string());
  std::vector<std::string> paths;
  std::string line;
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    // Without a tab, find gives npos and substr takes the whole line; a leading tab gives an empty
    // path, skipped below.
    const std::string path = line.substr(0, line.find('\t'));
    if (!path.empty()) paths.push_back(path);
  }
  return paths;
}

std::vector<std::string> WalkedPaths(const fs::path& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".html")
      paths.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  // Directory iteration order is unspecified; sorting makes page order repeatable.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

TCorpus TCorpus::Load(const std::string& folder) {
  const fs::path root(folder);
  if (!fs::is_directory(root)) throw std::runtime_error("no corpus folder " + folder);
  const fs::path manifest = root / ManifestName;
  const std::vector<std::string> paths =
      fs::exists(manifest) ? ManifestPaths(manifest) : WalkedPaths(root);

  TCorpus corpus;
  corpus.pages_.reserve(paths.size());
  for (const std::string& path : paths) {
    std::string text = ReadWhole(root / path);
    // With no zero byte, find gives npos, the largest size, so min keeps the full length; a zero
    // at index 2 of 5 bytes leaves 2.
    text.resize(std::min(text.find('\0'), text.size()));
    // Counted after the cut, and before text is moved from.
    corpus.total_bytes_ += text.size();
    corpus.pages_.push_back({path, std::move(text)});
  }
  return corpus;
}

}  // namespace morvane::bench
