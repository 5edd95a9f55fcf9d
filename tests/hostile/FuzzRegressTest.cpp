// Every input kept in fuzz/regress/<target>/ runs through the harness of its
// fuzz target, with the same checks as under the fuzzer; a fault aborts the
// test with the case described on standard error. The parsers' targets come
// in with the grabber.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/Harness.h"
#ifdef MORVANE_PARSER_HARNESS
#include "fuzz/ParserHarness.h"
#endif

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FuzzRegress : public testing::TestWithParam<const char*> {};

TEST_P(FuzzRegress, KeptInputsPass) {
  const fs::path folder = fs::path(MORVANE_FUZZ_REGRESS_DIR) / GetParam();
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no kept inputs in " << folder;
  fuzz::THarness harness = fuzz::HarnessNamed(GetParam());
#ifdef MORVANE_PARSER_HARNESS
  if (!harness) harness = fuzz::ParserHarnessNamed(GetParam());
#endif
  ASSERT_NE(harness, nullptr);
  int replayed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().string());
    const std::vector<std::uint8_t> bytes = ReadBytes(entry.path());
    harness(bytes);
    ++replayed;
  }
  if (replayed == 0) GTEST_SKIP() << "no kept inputs in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegress, testing::Values("compile", "match", "program"));
#ifdef MORVANE_PARSER_HARNESS
INSTANTIATE_TEST_SUITE_P(Parsers, FuzzRegress,
                         testing::Values("links", "robots", "address", "charset", "sitemap"));
#endif

}  // namespace
}  // namespace morvane
