// The libFuzzer entry of one target; MORVANE_FUZZ_HARNESS names its harness.
#include "fuzz/Harness.h"
#include "fuzz/ParserHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvane::fuzz::MORVANE_FUZZ_HARNESS(morvane::fuzz::Bytes(data, size));
  return 0;
}
