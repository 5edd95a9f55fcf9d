// Compiles arbitrary bytes under arbitrary settings.
#include "fuzz/Harness.h"

namespace morvane::fuzz {

void FuzzCompile(Bytes input) {
  TFuzzCase c = ReadCase(input, /*with_subject=*/false);
  TPattern pattern;
  try {
    ApplySettings(c, pattern);
    if (pattern.Expression().empty()) return;  // no pattern at all: 1003, tested elsewhere
    pattern.CompileExpression();
  } catch (const EPattern& e) {
    if (!IsExpectedCompileError(e.Code())) Fail(c, e.what());
    if (!pattern.Program().empty()) Fail(c, "a failed compilation left a program");
    // Parsing stops at the latest on the terminating zero of the stored copy.
    auto stored = static_cast<std::int32_t>(pattern.Expression().size());
    if (e.PatternPosition() < 0 || e.PatternPosition() > stored) {
      Fail(c, "error position outside the pattern: " + std::string(e.what()));
    }
    std::string message = pattern.ErrorText(e.Code()) + " (pos " +
                          std::to_string(e.PatternPosition()) + ")";
    if (message != e.what()) Fail(c, "message without its position: " + std::string(e.what()));
    return;
  } catch (const std::exception& e) {
    Fail(c, std::string("unexpected exception: ") + e.what());
  }
  if (pattern.Program().empty()) Fail(c, "compiled without error but left no program");
}

}  // namespace morvane::fuzz
