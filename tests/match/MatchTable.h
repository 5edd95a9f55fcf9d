// Table rows for black-box match tests and the loops that check them.
//
// A MatchCase is one search from the start of a subject: the pattern, the
// modifier letters applied over the defaults (as ApplyModifierLetters reads
// them, so "-g" turns greediness off), the subject, and the expected match as
// 1-based offset and length, with the groups 1.. that the row cares about.
// A SequenceCase is every match that Exec and then ExecNext find, in order.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Pattern.h"

namespace morvane::test {

using namespace std::string_view_literals;

// Offset of a row that must find nothing, and of a group that took no part.
constexpr std::int32_t NoMatch = -1;

// What ExecNext raises when no match is known.
constexpr std::string_view ExecNextMessage = "TPattern(exec): ExecNext Without Exec[Pos]";

struct Group {
  std::int32_t offset;    // 1-based, or NoMatch for an unset group
  std::string_view text;  // the captured text; its size is the length
};

// A group that did not take part in the match.
constexpr Group Unset{NoMatch, ""};

struct MatchCase {
  std::string_view pattern;
  std::string_view modifiers;
  std::string_view subject;
  std::int32_t offset;  // NoMatch: the search returns false
  std::int32_t length;
  std::vector<Group> groups = {};  // groups 1, 2, ... in order
};

struct Span {
  std::int32_t offset;
  std::int32_t length;
  bool operator==(const Span&) const = default;
};

// How failure messages show a span: (offset,length).
void PrintTo(const Span& span, std::ostream* os);

struct SequenceCase {
  std::string_view pattern;
  std::string_view modifiers;
  std::string_view subject;
  std::vector<Span> matches;  // every match, left to right
};

// The bytes of a text with every byte outside printable ASCII as \xHH, for
// failure messages that stay readable with Cyrillic and control bytes.
std::string Printable(std::string_view text);

// Switches the modifier letters on a new object's defaults; fails the test
// when the letters are refused.
void ApplyModifiers(TPattern& pattern, std::string_view letters);

// Checks the results of the last search of pattern against the row.
void ExpectResult(const TPattern& pattern, const MatchCase& row, bool found);

// Prepares an object beyond the row's modifiers: character lists, separators,
// a case inversion.
using Setup = std::function<void(TPattern&)>;

// A fresh object with the row's modifiers, then setup, then the row's pattern,
// Exec on its subject, and the checks above, on each search path (Linear
// must raise 1018 instead where LinearTime is false). An engine error fails
// the row with its message. Without a setup the reference search
// (Reference.h) must give the row's answer as well.
void ExpectMatch(const MatchCase& row, const Setup& setup = {});

// Every match of Exec followed by ExecNext until the result is false.
std::vector<Span> AllMatches(TPattern& pattern, std::string_view subject);

// Runs AllMatches on a fresh object on each search path and compares, and
// the reference search must find the same; then ExecNext must raise 1007,
// since the last search found nothing.
void ExpectSequence(const SequenceCase& row);

// Every match of Exec and ExecNext on a fresh object, every group of each,
// on each search path, must be what the reference search finds: for rows where a shortcut of the
// search or of the matchers must not change the answer. setup may set the
// object's lists and separator; the case inversion stays the default.
void ExpectAsReference(std::string_view pattern, std::string_view modifiers, std::string_view subject,
                       const Setup& setup = {});

// Runs body and fails the test unless it raises EPattern with this code and
// message; PatternPosition must be position.
void ExpectError(const std::function<void()>& body, std::int32_t code,
                 std::string_view message, std::int32_t position = 0);

}  // namespace morvane::test
