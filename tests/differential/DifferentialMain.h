// The main of a differential test program: with `--long CASES SEED` a long
// run of that many generated cases (its status: 0 when nothing differed),
// otherwise the test suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace morvane::differential {

inline int DifferentialMain(int argc, char** argv, int (*long_run)(long cases, std::uint64_t seed)) {
  if (argc == 4 && std::string(argv[1]) == "--long") return long_run(std::atol(argv[2]), std::strtoull(argv[3], nullptr, 10));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace morvane::differential
