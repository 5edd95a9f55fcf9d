// The fuzz harnesses: what each target does with one input, and what counts
// as a fault. The libFuzzer targets (FuzzMain.cpp) and the replay of kept
// inputs in the test suite (tests/hostile) run the same functions.
//
//   FuzzCompile: the input's settings and pattern (FuzzCase.h) are compiled;
//     a compile error from the error table is an answer, anything else that
//     escapes, and every sanitizer report, is a fault.
//   FuzzMatch: pattern and subject are searched with Exec and ExecNext to the
//     end under a low MatchLimit and BacktrackMemoryLimit; every match must lie
//     inside the subject, groups must agree with their texts, successive
//     matches must move on, and the search must find the same with its hints
//     defeated, behind a leading comment, with extended mode switched where
//     the pattern has nothing extended mode skips, and on an object that had
//     other settings before; and the Backtracking, Linear and Automatic
//     search paths must give the same answers (PathCompare.h).
//   FuzzProgram: every program the compiler writes must pass CheckProgram,
//     agree with its hints, and come out byte for byte the same when compiled
//     again. The compiler's own check that its two passes agree runs in every
//     build without NDEBUG, which is how the targets are built.
#pragma once

#include <cstdint>
#include <string_view>

#include "fuzz/FuzzCase.h"

namespace morvane::fuzz {

void FuzzCompile(Bytes input);
void FuzzMatch(Bytes input);
void FuzzProgram(Bytes input);

// The harness of a target by its name ("compile", "match", "program"), or
// nullptr.
using THarness = void (*)(Bytes);
THarness HarnessNamed(std::string_view name);

// Whether an EPattern code is an answer that hostile input may get, rather
// than a sign of a broken engine.
bool IsExpectedCompileError(std::int32_t code);
bool IsExpectedSearchError(std::int32_t code);

// Reports a fault with the case that caused it and stops the process, so that
// the fuzzer keeps the input and a replaying test fails.
[[noreturn]] void Fail(const TFuzzCase& c, std::string_view what);

}  // namespace morvane::fuzz
