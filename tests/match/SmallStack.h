// Runs a piece of a test on a thread of its own with a small, fixed stack, so
// that a matcher whose stack use grows with the subject crashes there instead
// of passing on the roomy main stack.
#pragma once

#include <cstddef>
#include <functional>

namespace morvane::test {

// Small enough that any recursion per character of a long subject runs out,
// large enough for gtest's own assertions and message formatting.
constexpr std::size_t SmallStackBytes = 256 * 1024;

// Runs body on a new thread with stackBytes of stack and waits for it. An
// exception that leaves body is raised again on the calling thread.
void RunOnSmallStack(const std::function<void()>& body,
                     std::size_t stackBytes = SmallStackBytes);

}  // namespace morvane::test
