// Checks the structure of every program the compiler writes, its hints, and
// that compiling again gives the same bytes.
#include <algorithm>
#include <vector>

#include "engine/Dump.h"
#include "engine/Program.h"
#include "engine/ProgramCheck.h"
#include "fuzz/Harness.h"

namespace morvane::fuzz {

namespace {

// Byte 6 holds the first node of the only top-level alternative, when there is
// only one; the hints are read from there.
constexpr std::size_t FirstPieceAt = prog::FirstNode + prog::NodeHeader;

bool InSet(const std::array<std::uint8_t, 32>& set, unsigned char c) {
  return (set[c >> 3] >> (c & 7)) & 1;
}

void CheckHints(const TFuzzCase& c, const TPattern& p) {
  auto code = p.Program();
  std::string must = p.MustText();
  if (static_cast<std::int32_t>(must.size()) != p.MustLength()) Fail(c, "MustLength is not the length of MustText");
  if (!must.empty()) {
    std::string text = must + '\0';
    auto found = std::search(code.begin(), code.end(), text.begin(), text.end(),
                             [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (found == code.end()) Fail(c, "MustText is no literal text of the program");
  }
  if (p.StartChar() != 0) {
    if (code[FirstPieceAt] != prog::opLiteral || code[FirstPieceAt + prog::OperandAt] != p.StartChar()) {
      Fail(c, "StartChar is not the first character of a leading literal");
    }
    if (!InSet(p.FirstChars(), p.StartChar())) Fail(c, "StartChar is missing from FirstChars");
  }
  if (p.Anchored() && code[FirstPieceAt] != prog::opInputStart) Fail(c, "Anchored without a leading opInputStart");
}

struct TCompiled {
  std::vector<std::uint8_t> code;
  unsigned char start_char;
  bool anchored;
  std::string must;
  std::array<std::uint8_t, 32> first_chars;
  bool operator==(const TCompiled&) const = default;
};

TCompiled Snapshot(const TPattern& p) {
  auto code = p.Program();
  return {{code.begin(), code.end()}, p.StartChar(), p.Anchored(), p.MustText(), p.FirstChars()};
}

// The checker and the dump promise to read no byte outside the buffer
// whatever it holds: one byte of the program, chosen by the input, is changed
// and the buffer cut short for them (ASan sees any stray read).
void CheckDamaged(Bytes input, std::vector<std::uint8_t> code) {
  std::size_t at = input.size() % code.size();
  code[at] = static_cast<std::uint8_t>(code[at] ^ (input.empty() ? 0xFF : input.back() | 1));
  std::string why;
  CheckProgram(code, &why);
  DumpProgram(code);
  std::vector<std::uint8_t> cut(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at));
  CheckProgram(cut, &why);
  DumpProgram(cut);
}

}  // namespace

void FuzzProgram(Bytes input) {
  TFuzzCase c = ReadCase(input, /*with_subject=*/false);
  TPattern p;
  try {
    ApplySettings(c, p);
    if (p.Expression().empty()) return;
    p.CompileExpression();
  } catch (const EPattern& e) {
    if (!IsExpectedCompileError(e.Code())) Fail(c, e.what());
    return;
  }
  std::string why;
  if (!CheckProgram(p.Program(), &why)) Fail(c, "CheckProgram refused the program: " + why);
  CheckHints(c, p);
  TCompiled first = Snapshot(p);
  p.DropProgram();
  p.CompileExpression();
  if (!(Snapshot(p) == first)) Fail(c, "compiling the same pattern again gave another program");
  TPattern fresh;
  ApplySettings(c, fresh);
  fresh.CompileExpression();
  if (!(Snapshot(fresh) == first)) Fail(c, "a fresh object compiled another program");
  if (DumpProgram(p.Program()).empty()) Fail(c, "an empty dump");
  CheckDamaged(input, first.code);
}

}  // namespace morvane::fuzz
