// The grabber tests' entry: downloads to 127.0.0.1 never go through a proxy
// that the environment may name.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
