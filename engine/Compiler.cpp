// The pattern compiler: two passes of one recursive-descent parser that write
// the byte program of Program.h. See Compiler.h for the grammar and the passes.
#include "engine/Compiler.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/Errors.h"
#include "engine/ProgramCheck.h"

namespace morvane {

namespace {

using prog::NodeRef;
using prog::NoNode;
using prog::NodeHeader;
using prog::SizingMarker;

// Opening parentheses a pattern may have: groups 1..14, as group slots allow.
constexpr int MaxCapturingGroups = 14;
// Digits of a number in braces, leading zeros included; eight nines still fit
// below UnboundedCount, so every count that can be written is representable.
constexpr std::ptrdiff_t MaxCountDigits = 8;
// Next offsets and pattern positions are signed 32-bit, which bounds both the
// program and the pattern text.
constexpr std::int64_t MaxProgramSize = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t MaxPatternLength = std::numeric_limits<std::int32_t>::max() - 1;
// A set of at most this many members is listed in three bytes instead of a map.
constexpr int MaxListedMembers = 3;
constexpr std::int32_t ListedOperandSize = 3;
constexpr std::int32_t MapOperandSize = 32;

// The characters that end a literal run.
constexpr std::string_view MetaChars = "^$.[()|?+*\\{";
constexpr std::string_view Digits = "0123456789";

// Thrown when a replaced RaiseError returns instead of raising: the
// compilation must still stop where the error was found.
struct TCompileAbort {};

// Code page 1251: а..я are 224..255 with ё at 184, А..Я are 192..223 with Ё at
// 168; each alphabet is its 32 contiguous letters with ё (Ё) after е (Е).
constexpr std::array<char, 33> RussianAlphabet(int first, int yo) {
  std::array<char, 33> letters{};
  constexpr int LettersBeforeYo = 6;  // а б в г д е
  int out = 0;
  for (int code = first; code < first + 32; ++code) {
    letters[out++] = static_cast<char>(code);
    if (code == first + LettersBeforeYo - 1) letters[out++] = static_cast<char>(yo);
  }
  return letters;
}
constexpr auto RussianLowerLetters = RussianAlphabet(224, 184);
constexpr auto RussianUpperLetters = RussianAlphabet(192, 168);
constexpr std::string_view RussianLower{RussianLowerLetters.data(), RussianLowerLetters.size()};
constexpr std::string_view RussianUpper{RussianUpperLetters.data(), RussianUpperLetters.size()};

constexpr unsigned char CodeOf(char c) { return static_cast<unsigned char>(c); }

bool IsQuantifierChar(unsigned char c) { return c == '*' || c == '+' || c == '?' || c == '{'; }
bool EndsAlternative(unsigned char c) { return c == 0 || c == '|' || c == ')'; }
// What extended mode skips; form feed and vertical tab are not among them.
bool IsExtendedSpace(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsLineBreakChar(unsigned char c) { return c == '\r' || c == '\n'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// Escapes that stand for a class inside a set, and so cannot end a range.
bool IsClassLetter(unsigned char c) {
  return c == 'd' || c == 's' || c == 'w' || c == 'D' || c == 'S' || c == 'W';
}

}  // namespace

class TCompiler {
 public:
  TCompiler(const TCompileSettings& settings, const char*& parse_pos, const std::function<void(std::int32_t)>& raise)
      : settings_(settings), pos_(parse_pos), raise_(raise) {}

  std::optional<TCompiled> Compile(const char* text);

 private:
  using NodeRef = prog::NodeRef;

  // The set under construction; sets do not nest, so one is enough.
  struct TSetState {
    std::array<std::uint8_t, 32> bits{};  // members so far, bit c%8 of byte c/8
    int count = 0;                        // distinct members
    unsigned char low = 255;              // lowest member
    unsigned char high = 0;               // highest member
    bool folding = false;                 // each member brings its case partner
    NodeRef operand = prog::NoNode;       // where the operand goes
    unsigned char last_single = 0;        // start of a range that may follow
    bool may_start_range = false;         // a following '-' forms a range
  };

  // Passes.
  int RunPass(const char* text);
  void CheckEmittedProgram() const;

  // Node primitives (they count in the sizing pass, write in the emitting one).
  bool Sizing() const { return emit_pos_ == prog::SizingMarker; }
  std::uint8_t* Code() { return program_.data(); }
  void Grow(std::int64_t bytes);
  std::uint8_t* Reserve(std::int32_t bytes);
  void PutByte(std::uint8_t b);
  void PutBytes(const char* bytes, std::int32_t count);
  void PutInt(std::int32_t value);
  NodeRef PutNode(std::uint8_t op);
  void InsertNodeBefore(std::uint8_t op, NodeRef operand, std::int32_t size);
  void LinkChainEnd(NodeRef node, NodeRef target);
  void LinkOperandEnd(NodeRef node, NodeRef target);
  NodeRef Next(NodeRef node);

  // Structure: choices, sequences, quantifiers.
  NodeRef ParseReg(bool grouped, int& flags);
  NodeRef ParseSequence(int& flags);
  NodeRef ParseQuantified(int& flags);
  bool ParseBraces(std::int32_t& min, std::int32_t& max);
  std::int32_t ParseRepeatCount(const char* first, const char* last);
  void ApplyStar(NodeRef atom, bool simple, bool lazy, std::int32_t min);
  void ApplyOption(NodeRef atom, bool simple, bool lazy);
  void WrapSimpleRepeat(NodeRef atom, std::int32_t min, std::int32_t max, bool lazy);
  void WrapComplexRepeat(NodeRef atom, std::int32_t min, std::int32_t max, bool lazy);
  void BuildStarShape(NodeRef atom);
  void BuildPlusShape(NodeRef atom);
  void BuildOptionShape(NodeRef atom);

  // Atoms.
  NodeRef ParseAtom(int& flags);
  NodeRef ParseLineAnchor(std::uint8_t line_op, std::uint8_t input_op);
  NodeRef ParseLiteralRun(int& flags);
  NodeRef ParseExtendedGap();
  NodeRef ParseEscape(int& flags);
  NodeRef ParseClassEscape(std::string_view members, bool negated, int& flags);
  NodeRef ParseParenthesis(int& flags);
  NodeRef ParseCommentGroup();
  NodeRef ParseModifierGroup();
  NodeRef PutLiteralChar(unsigned char c, int& flags);
  unsigned char DecodeEscape();
  unsigned char DecodeHexEscape();
  int HexDigitValue(unsigned char c);
  std::int32_t FindMetaChar(const char* p) const;
  std::uint8_t LiteralOp() const;

  // Bracket sets.
  NodeRef ParseBracketSet(int& flags);
  void ParseSetRange();
  void ParseSetEscape();
  bool AddRussianAlphabet(unsigned char start, unsigned char end);
  NodeRef BeginRange(bool negated, bool folding);
  void AddRangeChar(unsigned char c);
  void EmitRangeC(unsigned char c);
  void AddRangeSingle(unsigned char c);
  void AddRangeText(std::string_view text);
  void AddRangeClass(std::string_view members);
  void FinishRange();

  // The text cursor.
  unsigned char Peek(std::ptrdiff_t ahead = 0) const {
    return static_cast<unsigned char>(pos_[ahead]);
  }
  bool ModifierOn(std::uint32_t bit) const { return (parsing_bits_ & bit) != 0; }
  [[noreturn]] void Fail(std::int32_t code) const;

  const TCompileSettings& settings_;
  const char*& pos_;            // the pattern's parse position, so errors know where
  const std::function<void(std::int32_t)>& raise_;
  std::vector<std::uint8_t> program_;
  std::uint32_t parsing_bits_ = 0;
  int group_count_ = 1;         // number of the next capturing group
  std::int64_t program_size_ = 0;
  NodeRef emit_pos_ = prog::SizingMarker;
  TSetState set_;
};


// ---------------------------------------------------------------------------
// Passes

std::optional<TCompiled> TCompiler::Compile(const char* text) {
  pos_ = nullptr;
  try {
    if (text == nullptr) Fail(err::NullArgument);
    if (std::strlen(text) > MaxPatternLength) Fail(err::RegexpTooBig);
    emit_pos_ = SizingMarker;
    program_size_ = 0;
    RunPass(text);

    program_.assign(static_cast<std::size_t>(program_size_), 0);
    emit_pos_ = 0;
    const int flags = RunPass(text);
    CheckEmittedProgram();
    return TCompiled{std::move(program_), flags};
  } catch (const TCompileAbort&) {
    return std::nullopt;
  }
}

// One pass over the whole text; returns the flags of the whole pattern.
int TCompiler::RunPass(const char* text) {
  parsing_bits_ = settings_.modifiers;
  pos_ = text;
  group_count_ = 1;
  PutByte(prog::ProgramMagic);
  int flags = 0;
  ParseReg(false, flags);
  return flags;
}

// The passes must agree byte for byte; a disagreement is a compiler fault,
// never a property of the pattern.
void TCompiler::CheckEmittedProgram() const {
  if (emit_pos_ != program_size_ || program_.size() < 1 + 2 * NodeHeader ||
      program_[program_.size() - NodeHeader] != prog::opEnd) {
    assert(!"the passes disagree");
    Fail(err::InternalUrp);
  }
#ifndef NDEBUG
  std::string why;
  assert(CheckProgram(program_, &why) && "compiled program is malformed");
#endif
}

// ---------------------------------------------------------------------------
// Node primitives

void TCompiler::Grow(std::int64_t bytes) {
  if (program_size_ + bytes > MaxProgramSize) Fail(err::RegexpTooBig);
  program_size_ += bytes;
}

// Room for bytes at emit_pos_ in the emitting pass. The sizing pass counted
// exactly, so running out means the passes disagree.
std::uint8_t* TCompiler::Reserve(std::int32_t bytes) {
  if (emit_pos_ < 0 || emit_pos_ + static_cast<std::int64_t>(bytes) > program_size_) {
    assert(!"the emitting pass writes past the sized program");
    Fail(err::InternalUrp);
  }
  return Code() + emit_pos_;
}

void TCompiler::PutByte(std::uint8_t b) {
  if (Sizing()) return Grow(1);
  *Reserve(1) = b;
  emit_pos_ += 1;
}

void TCompiler::PutBytes(const char* bytes, std::int32_t count) {
  if (Sizing()) return Grow(count);
  std::memcpy(Reserve(count), bytes, static_cast<std::size_t>(count));
  emit_pos_ += count;
}

void TCompiler::PutInt(std::int32_t value) {
  if (Sizing()) return Grow(4);
  prog::WriteInt(Reserve(4), value);
  emit_pos_ += 4;
}

prog::NodeRef TCompiler::PutNode(std::uint8_t op) {
  if (Sizing()) {
    Grow(NodeHeader);
    return SizingMarker;
  }
  std::uint8_t* node = Reserve(NodeHeader);
  node[0] = op;
  prog::WriteInt(node + 1, 0);
  const NodeRef at = emit_pos_;
  emit_pos_ += NodeHeader;
  return at;
}

// Moves the code from operand up to emit_pos_ up by size bytes and puts a new
// node of that size where it began. Links inside the moved code are relative
// and nothing outside points into it yet, so nothing needs fixing.
void TCompiler::InsertNodeBefore(std::uint8_t op, NodeRef operand, std::int32_t size) {
  if (Sizing()) return Grow(size);
  Reserve(size);
  std::uint8_t* code = Code();
  std::memmove(code + operand + size, code + operand, static_cast<std::size_t>(emit_pos_ - operand));
  code[operand] = op;
  std::memset(code + operand + 1, 0, static_cast<std::size_t>(size - 1));
  emit_pos_ += size;
}

// Points the last node of the chain that starts at node to target.
void TCompiler::LinkChainEnd(NodeRef node, NodeRef target) {
  if (node < 0) return;  // sizing pass
  std::uint8_t* code = Code();
  for (NodeRef next = prog::NextNode(code, node); next != NoNode; next = prog::NextNode(code, node)) {
    node = next;
  }
  prog::WriteInt(code + node + 1, target - node);
}

// Points the last node of an opAlt's alternative to target.
void TCompiler::LinkOperandEnd(NodeRef node, NodeRef target) {
  if (node < 0 || Code()[node] != prog::opAlt) return;
  LinkChainEnd(node + NodeHeader, target);
}

prog::NodeRef TCompiler::Next(NodeRef node) {
  return node < 0 ? NoNode : prog::NextNode(Code(), node);
}

void TCompiler::Fail(std::int32_t code) const {
  raise_(code);
  throw TCompileAbort{};
}

// ---------------------------------------------------------------------------
// Structure: choices, sequences, quantifiers

// A choice: the whole pattern (ended by opEnd) or the inside of a group (from
// after its '(' to after its ')', between opOpen and opClose).
prog::NodeRef TCompiler::ParseReg(bool grouped, int& flags) {
  flags = FlagNonEmpty;
  const std::uint32_t saved_bits = parsing_bits_;
  int group = 0;
  NodeRef head = NoNode;
  if (grouped) {
    if (group_count_ > MaxCapturingGroups) Fail(err::TooManyGroups);
    group = group_count_++;
    head = PutNode(prog::OpOpen(group));
  }

  auto merge = [&flags](int alternative_flags) {
    if (!(alternative_flags & FlagNonEmpty)) flags &= ~FlagNonEmpty;
    flags |= alternative_flags & FlagStarStart;
  };
  int alternative_flags = 0;
  const NodeRef first = ParseSequence(alternative_flags);
  if (head == NoNode) {
    head = first;
  } else {
    LinkChainEnd(head, first);
  }
  merge(alternative_flags);
  // Appending from the latest alternative keeps long choices linear.
  NodeRef latest = first;
  while (Peek() == '|') {
    ++pos_;
    const NodeRef next = ParseSequence(alternative_flags);
    LinkChainEnd(latest, next);
    latest = next;
    merge(alternative_flags);
  }

  const NodeRef ender = PutNode(grouped ? prog::OpClose(group) : std::uint8_t{prog::opEnd});
  LinkChainEnd(latest, ender);
  for (NodeRef node = head; node != NoNode; node = Next(node)) LinkOperandEnd(node, ender);

  if (grouped) {
    if (Peek() != ')') Fail(err::UnmatchedOpen);
    ++pos_;
  } else if (Peek() != 0) {
    Fail(err::UnmatchedClose);  // an alternative ends only at the end, '|' or ')'
  }
  parsing_bits_ = saved_bits;
  return head;
}

// One alternative: its opAlt, then its pieces linked one to the next.
prog::NodeRef TCompiler::ParseSequence(int& flags) {
  flags = 0;
  const NodeRef head = PutNode(prog::opAlt);
  NodeRef previous = NoNode;
  bool first_piece = true;
  while (!EndsAlternative(Peek())) {
    int piece_flags = 0;
    const NodeRef piece = ParseQuantified(piece_flags);
    flags |= piece_flags & FlagNonEmpty;
    if (first_piece) {
      flags |= piece_flags & FlagStarStart;
    } else {
      LinkChainEnd(previous, piece);
    }
    previous = piece;
    first_piece = false;
  }
  if (first_piece) PutNode(prog::opEmpty);
  return head;
}

// One atom and the quantifier that may follow it.
prog::NodeRef TCompiler::ParseQuantified(int& flags) {
  int atom_flags = 0;
  const NodeRef atom = ParseAtom(atom_flags);
  const unsigned char quantifier = Peek();
  flags = atom_flags;
  if (!IsQuantifierChar(quantifier)) return atom;
  // Checked before braces are read, so also for a '{' that is no count.
  if (!(atom_flags & FlagNonEmpty) && quantifier != '?') Fail(err::OperandCouldBeEmpty);

  std::int32_t min = 0;
  std::int32_t max = prog::UnboundedCount;
  if (quantifier == '{' && !ParseBraces(min, max)) return atom;  // a literal '{' follows
  // pos_ stands on '*', '+', '?' or the closing '}'.
  const bool suffix = Peek(1) == '?';
  const bool lazy = suffix || !ModifierOn(ModGreedy);
  const bool simple = (atom_flags & FlagSimple) != 0;
  switch (quantifier) {
    case '*':
      flags = FlagStarStart;
      ApplyStar(atom, simple, lazy, 0);
      break;
    case '+':
      flags = FlagNonEmpty | FlagStarStart;
      ApplyStar(atom, simple, lazy, 1);
      break;
    case '?':
      flags = 0;
      ApplyOption(atom, simple, lazy);
      break;
    default:
      flags = min > 0 ? FlagNonEmpty | FlagStarStart : (max > 0 ? FlagStarStart : 0);
      if (simple) {
        WrapSimpleRepeat(atom, min, max, lazy);
      } else {
        WrapComplexRepeat(atom, min, max, lazy);
      }
  }
  pos_ += suffix ? 2 : 1;
  if (IsQuantifierChar(Peek())) Fail(err::NestedQuantifier);
  return atom;
}

// '*' (min 0) and '+' (min 1).
void TCompiler::ApplyStar(NodeRef atom, bool simple, bool lazy, std::int32_t min) {
  if (simple) {
    const std::uint8_t op = min == 0 ? (lazy ? prog::opStarLazy : prog::opStar)
                                     : (lazy ? prog::opPlusLazy : prog::opPlus);
    InsertNodeBefore(op, atom, NodeHeader);
  } else if (lazy) {
    WrapComplexRepeat(atom, min, prog::UnboundedCount, true);
  } else if (min == 0) {
    BuildStarShape(atom);
  } else {
    BuildPlusShape(atom);
  }
}

void TCompiler::ApplyOption(NodeRef atom, bool simple, bool lazy) {
  if (!lazy) {
    BuildOptionShape(atom);
  } else if (simple) {
    WrapSimpleRepeat(atom, 0, 1, true);
  } else {
    WrapComplexRepeat(atom, 0, 1, true);
  }
}

// Braces at pos_: '{n}', '{n,}' or '{n,m}'. True with pos_ on the closing '}';
// false with pos_ back on the '{' when the braces are no count.
bool TCompiler::ParseBraces(std::int32_t& min, std::int32_t& max) {
  const char* saved = pos_;
  ++pos_;
  const char* min_digits = pos_;
  while (IsDigit(Peek())) ++pos_;
  if (pos_ == min_digits || (Peek() != '}' && Peek() != ',')) {
    pos_ = saved;
    return false;
  }
  min = ParseRepeatCount(min_digits, pos_ - 1);  // before the rest is read
  max = min;
  if (Peek() == ',') {
    ++pos_;
    const char* max_digits = pos_;
    while (IsDigit(Peek())) ++pos_;
    if (Peek() != '}') {
      pos_ = saved;
      return false;
    }
    max = pos_ == max_digits ? prog::UnboundedCount : ParseRepeatCount(max_digits, pos_ - 1);
  }
  if (max < min) Fail(err::BracesMinAboveMax);
  return true;
}

// The decimal value of the digits first..last (inclusive).
std::int32_t TCompiler::ParseRepeatCount(const char* first, const char* last) {
  if (last - first + 1 > MaxCountDigits) Fail(err::BracesArgumentTooBig);
  std::int64_t value = 0;
  for (const char* p = first; p <= last; ++p) value = value * 10 + (*p - '0');
  if (value > prog::UnboundedCount) Fail(err::BracesArgumentTooBig);
  return static_cast<std::int32_t>(value);
}

// A count node in front of a simple atom, which becomes its operand node.
void TCompiler::WrapSimpleRepeat(NodeRef atom, std::int32_t min, std::int32_t max, bool lazy) {
  InsertNodeBefore(lazy ? prog::opCountLazy : prog::opCount, atom, prog::CountOperandAt);
  if (Sizing()) return;
  prog::WriteInt(Code() + atom + prog::MinAt, min);
  prog::WriteInt(Code() + atom + prog::MaxAt, max);
}

// opLoopEntry, the atom as the loop body, then the loop node:
//   entry -> loop;  body ... -> loop;  loop -back-> body, loop -> follower.
void TCompiler::WrapComplexRepeat(NodeRef atom, std::int32_t min, std::int32_t max, bool lazy) {
  InsertNodeBefore(prog::opLoopEntry, atom, NodeHeader);
  const NodeRef loop = PutNode(lazy ? prog::opLoopLazy : prog::opLoop);
  const NodeRef body = atom + NodeHeader;
  PutInt(min);
  PutInt(max);
  PutInt(Sizing() ? 0 : body - loop);
  LinkChainEnd(atom, loop);
  if (!Sizing()) LinkChainEnd(body, loop);
}

// Greedy '*' on a complex atom X:  A1 [X -> J -> A1] -> A2 [E] -> E.
void TCompiler::BuildStarShape(NodeRef atom) {
  InsertNodeBefore(prog::opAlt, atom, NodeHeader);
  const NodeRef jump = PutNode(prog::opJumpBack);
  LinkOperandEnd(atom, jump);
  LinkOperandEnd(atom, atom);
  LinkChainEnd(atom, PutNode(prog::opAlt));
  LinkChainEnd(atom, PutNode(prog::opEmpty));
}

// Greedy '+' on a complex atom X:  X -> A2 [J -> X] -> A3 [E] -> E.
void TCompiler::BuildPlusShape(NodeRef atom) {
  const NodeRef second = PutNode(prog::opAlt);
  LinkChainEnd(atom, second);
  LinkChainEnd(PutNode(prog::opJumpBack), atom);
  LinkChainEnd(second, PutNode(prog::opAlt));
  LinkChainEnd(atom, PutNode(prog::opEmpty));
}

// Greedy '?' on any atom X:  A1 [X -> E] -> A2 [E] -> E.
void TCompiler::BuildOptionShape(NodeRef atom) {
  InsertNodeBefore(prog::opAlt, atom, NodeHeader);
  LinkChainEnd(atom, PutNode(prog::opAlt));
  const NodeRef empty = PutNode(prog::opEmpty);
  LinkChainEnd(atom, empty);
  LinkOperandEnd(atom, empty);
}

// ---------------------------------------------------------------------------
// Atoms

prog::NodeRef TCompiler::ParseAtom(int& flags) {
  flags = 0;
  const unsigned char c = Peek();
  ++pos_;
  switch (c) {
    case '^':
      return ParseLineAnchor(prog::opLineStart, prog::opInputStart);
    case '$':
      return ParseLineAnchor(prog::opLineEnd, prog::opInputEnd);
    case '.':
      if (ModifierOn(ModDotAll)) {
        flags = FlagNonEmpty | FlagSimple;
        return PutNode(prog::opAnyChar);
      }
      flags = FlagNonEmpty;  // not simple: it tests a pair, not one character
      return PutNode(prog::opAnyNotBreak);
    case '[':
      return ParseBracketSet(flags);
    case '\\':
      return ParseEscape(flags);
    case '(':
      return ParseParenthesis(flags);
    case '*':
    case '+':
    case '?':
      Fail(err::QuantifierFollowsNothing);
    case ')':
    case '|':
    case '\0':
      Fail(err::InternalUrp);  // ParseSequence never starts an atom here
    default:
      --pos_;
      return ParseLiteralRun(flags);
  }
}

// '^' or '$': the line form in multi-line mode when there is something that
// separates lines, the input form otherwise.
prog::NodeRef TCompiler::ParseLineAnchor(std::uint8_t line_op, std::uint8_t input_op) {
  const bool lines = ModifierOn(ModMultiLine) && (!settings_.line_breaks.empty() || settings_.paired_set);
  return PutNode(lines ? line_op : input_op);
}

// Literal characters up to the next metacharacter, as one node. The last one
// is left for the next atom when a quantifier follows, so that the quantifier
// applies to it alone.
prog::NodeRef TCompiler::ParseLiteralRun(int& flags) {
  const bool extended = ModifierOn(ModExtended);
  if (extended && (IsExtendedSpace(Peek()) || Peek() == '#')) return ParseExtendedGap();

  std::int32_t length = FindMetaChar(pos_);
  if (length == 0 && Peek() == '{') length = FindMetaChar(pos_ + 1) + 1;  // '{' opens no count here
  if (length == 0) Fail(err::InternalDisaster);
  if (length > 1 && IsQuantifierChar(Peek(length))) --length;
  flags = FlagNonEmpty | (length == 1 ? FlagSimple : 0);

  const NodeRef node = PutNode(LiteralOp());
  if (extended) {
    // White space uses up steps of the run without being copied.
    for (std::int32_t step = 0; step < length; ++step, ++pos_) {
      const unsigned char c = Peek();
      if (c == '#') break;  // the comment is the next atom
      if (!IsExtendedSpace(c)) PutByte(c);
    }
  } else {
    PutBytes(pos_, length);
    pos_ += length;
  }
  PutByte(0);
  return node;
}

// Extended mode: a run of white space, or '#' to the end of the line.
prog::NodeRef TCompiler::ParseExtendedGap() {
  if (Peek() == '#') {
    while (Peek() != 0 && !IsLineBreakChar(Peek())) ++pos_;
    while (IsLineBreakChar(Peek())) ++pos_;
  } else {
    while (IsExtendedSpace(Peek())) ++pos_;
  }
  return PutNode(prog::opComment);
}

// A backslash escape outside a set; pos_ stands after the backslash.
prog::NodeRef TCompiler::ParseEscape(int& flags) {
  const unsigned char c = Peek();
  NodeRef node = NoNode;
  switch (c) {
    case '\0': Fail(err::TrailingBackslash);
    case 'd': node = PutNode(prog::opDigit); flags = FlagNonEmpty | FlagSimple; break;
    case 'D': node = PutNode(prog::opNonDigit); flags = FlagNonEmpty | FlagSimple; break;
    case 's': node = ParseClassEscape(settings_.space_chars, false, flags); break;
    case 'S': node = ParseClassEscape(settings_.space_chars, true, flags); break;
    case 'w': node = ParseClassEscape(settings_.word_chars, false, flags); break;
    case 'W': node = ParseClassEscape(settings_.word_chars, true, flags); break;
    case 'b': node = PutNode(prog::opWordEdge); break;
    case 'B': node = PutNode(prog::opNotWordEdge); break;
    case 'A': node = PutNode(prog::opInputStart); break;
    case 'Z': node = PutNode(prog::opInputEnd); break;
    default:
      if (c >= '1' && c <= '9') {
        node = PutNode(ModifierOn(ModCaseless) ? prog::opBackRefCI : prog::opBackRef);
        PutByte(static_cast<std::uint8_t>(c - '0'));
        flags = FlagNonEmpty | FlagSimple;
      } else {
        node = PutLiteralChar(DecodeEscape(), flags);
      }
  }
  ++pos_;
  return node;
}

// \s \S \w \W: a set of exactly the list's characters (or all others); these
// never fold case.
prog::NodeRef TCompiler::ParseClassEscape(std::string_view members, bool negated, int& flags) {
  const NodeRef node = BeginRange(negated, false);
  AddRangeText(members);
  FinishRange();
  flags = FlagNonEmpty | FlagSimple;
  return node;
}

// After '(': a comment group, an inline modifier group or a capturing group.
prog::NodeRef TCompiler::ParseParenthesis(int& flags) {
  if (Peek() == '?' && Peek(1) == '#') return ParseCommentGroup();
  if (Peek() == '?') return ParseModifierGroup();
  int group_flags = 0;
  const NodeRef node = ParseReg(true, group_flags);
  flags = group_flags & (FlagNonEmpty | FlagStarStart);
  return node;
}

// '(?#...)': nothing inside is read; it ends at the first ')'.
prog::NodeRef TCompiler::ParseCommentGroup() {
  pos_ += 2;
  while (Peek() != 0 && Peek() != ')') ++pos_;
  if (Peek() == 0) Fail(err::UnclosedComment);
  ++pos_;
  return PutNode(prog::opComment);
}

// '(?letters)': changes the modifiers from here to the end of the enclosing group.
prog::NodeRef TCompiler::ParseModifierGroup() {
  const char* letters = pos_ + 1;
  const char* close = letters;
  while (*close != 0 && *close != ')') ++close;
  if (*close == 0 ||
      !ApplyModifierLetters(std::string_view(letters, static_cast<std::size_t>(close - letters)),
                                      parsing_bits_)) {
    pos_ = close;
    Fail(err::UnrecognizedModifier);
  }
  pos_ = close + 1;
  return PutNode(prog::opComment);
}

// A one-character literal. The zero character gives an empty text: the node
// is then a bare terminating zero, so that nodes stay gapless.
prog::NodeRef TCompiler::PutLiteralChar(unsigned char c, int& flags) {
  const NodeRef node = PutNode(LiteralOp());
  if (c != 0) PutByte(c);
  PutByte(0);
  flags |= FlagNonEmpty | FlagSimple;
  return node;
}

// The character an escape letter stands for; pos_ stands on the letter and is
// left on the escape's last character.
unsigned char TCompiler::DecodeEscape() {
  switch (Peek()) {
    case 't': return '\t';
    case 'n': return '\n';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'a': return '\a';
    case 'e': return 27;
    case 'x': return DecodeHexEscape();
    default: return Peek();
  }
}

// \xHH or \x{H...}; pos_ stands on the x.
unsigned char TCompiler::DecodeHexEscape() {
  constexpr int BracedLimit = 16;  // one more digit would pass 255
  ++pos_;
  if (Peek() == 0) Fail(err::NoHexCode);
  if (Peek() == '{') {
    int value = 0;
    for (;;) {
      ++pos_;
      const unsigned char c = Peek();
      if (c == 0) Fail(err::NoHexCode);
      if (c == '}') return static_cast<unsigned char>(value);
      if (value >= BracedLimit) Fail(err::HexCodeTooBig);
      value = value * 16 + HexDigitValue(c);
    }
  }
  const int high = HexDigitValue(Peek());
  ++pos_;
  if (Peek() == 0) Fail(err::NoHexCode);
  return static_cast<unsigned char>(high * 16 + HexDigitValue(Peek()));
}

int TCompiler::HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  Fail(err::BadHexDigit);
}

// Characters from p up to the first metacharacter or the end of the text.
std::int32_t TCompiler::FindMetaChar(const char* p) const {
  static constexpr auto ends_run = [] {
    std::array<bool, 256> table{};
    table[0] = true;
    for (char c : MetaChars) table[CodeOf(c)] = true;
    return table;
  }();
  const char* q = p;
  while (!ends_run[CodeOf(*q)]) ++q;
  return static_cast<std::int32_t>(q - p);
}

std::uint8_t TCompiler::LiteralOp() const {
  return ModifierOn(ModCaseless) ? prog::opLiteralCI : prog::opLiteral;
}

// ---------------------------------------------------------------------------
// Bracket sets

// '[...]'; pos_ stands after the '['.
prog::NodeRef TCompiler::ParseBracketSet(int& flags) {
  const bool negated = Peek() == '^';
  if (negated) ++pos_;
  const NodeRef node = BeginRange(negated, ModifierOn(ModCaseless));
  set_.may_start_range = false;
  if (Peek() == ']') {  // a ']' right after '[' or '[^' is a member
    AddRangeSingle(']');
    ++pos_;
  }
  while (Peek() != 0 && Peek() != ']') {
    if (Peek() == '-' && Peek(1) != 0 && Peek(1) != ']' && set_.may_start_range) {
      ParseSetRange();
    } else if (Peek() == '\\') {
      ParseSetEscape();
    } else {
      AddRangeSingle(Peek());
      ++pos_;
    }
  }
  if (Peek() == 0) Fail(err::UnmatchedBracket);
  FinishRange();
  ++pos_;
  flags = FlagNonEmpty | FlagSimple;
  return node;
}

// A range from the last single member; pos_ stands on the '-'.
void TCompiler::ParseSetRange() {
  ++pos_;
  unsigned char end = Peek();
  if (end == '\\') {
    const unsigned char letter = Peek(1);
    if (IsClassLetter(letter)) {  // '-' before a class escape is a member
      EmitRangeC('-');
      return;
    }
    ++pos_;
    if (letter == 0) Fail(err::InvalidRange);
    end = DecodeEscape();
  }
  const unsigned char start = set_.last_single;
  if (!(ModifierOn(ModRussian) && AddRussianAlphabet(start, end))) {
    if (end < start) Fail(err::InvalidRange);
    EmitRangeC(end);
    for (int c = start + 1; c < end; ++c) EmitRangeC(static_cast<unsigned char>(c));
  }
  set_.may_start_range = false;  // a '-' right after a range is a member
  ++pos_;
}

// Under modifier r, а-я, А-Я and а-Я stand for whole alphabets, ё and Ё included.
bool TCompiler::AddRussianAlphabet(unsigned char start, unsigned char end) {
  const unsigned char lower_first = CodeOf(RussianLower.front());
  const unsigned char lower_last = CodeOf(RussianLower.back());
  const unsigned char upper_first = CodeOf(RussianUpper.front());
  const unsigned char upper_last = CodeOf(RussianUpper.back());
  if (start == lower_first && end == lower_last) {
    AddRangeText(RussianLower);
  } else if (start == upper_first && end == upper_last) {
    AddRangeText(RussianUpper);
  } else if (start == lower_first && end == upper_last) {
    AddRangeText(RussianLower);
    AddRangeText(RussianUpper);
  } else {
    return false;
  }
  return true;
}

// A backslash inside a set; pos_ stands on it and ends after the escape.
void TCompiler::ParseSetEscape() {
  ++pos_;
  switch (Peek()) {
    case '\0': Fail(err::SetTrailingBackslash);
    case 'd': AddRangeClass(Digits); break;
    case 's': AddRangeClass(settings_.space_chars); break;
    case 'w': AddRangeClass(settings_.word_chars); break;
    default: AddRangeSingle(DecodeEscape());
  }
  ++pos_;
}

// A class starts no range, also when its list is empty.
void TCompiler::AddRangeClass(std::string_view members) {
  AddRangeText(members);
  set_.may_start_range = false;
}

prog::NodeRef TCompiler::BeginRange(bool negated, bool folding) {
  const NodeRef node = PutNode(negated ? prog::opNoneOf3 : prog::opOneOf3);
  set_ = TSetState{};
  set_.folding = folding;
  set_.operand = emit_pos_;
  return node;
}

// The zero character is stored like any member: no set node ever matches it,
// since a subject ends at its first zero, and it may start a range as in
// [\x00-\x1f].
void TCompiler::AddRangeChar(unsigned char c) {
  std::uint8_t& byte = set_.bits[c >> 3];
  const auto bit = static_cast<std::uint8_t>(1u << (c & 7));
  if (byte & bit) return;
  byte |= bit;
  ++set_.count;
  if (c < set_.low) set_.low = c;
  if (c > set_.high) set_.high = c;
}

void TCompiler::EmitRangeC(unsigned char c) {
  set_.may_start_range = false;
  AddRangeChar(c);
  if (set_.folding) AddRangeChar((*settings_.flip)[c]);
}

void TCompiler::AddRangeSingle(unsigned char c) {
  set_.last_single = c;
  EmitRangeC(c);
  set_.may_start_range = true;
}

void TCompiler::AddRangeText(std::string_view text) {
  for (char c : text) EmitRangeC(CodeOf(c));
}

// Writes the operand: up to three members listed (padded with the highest),
// more as a 256-bit map, complemented for a negated set. A set without
// members (only possible through an empty class list) lists three zero bytes:
// as opOneOf3 it matches no character, as opNoneOf3 every character, since
// set nodes never match the subject's terminating zero.
void TCompiler::FinishRange() {
  if (set_.count <= MaxListedMembers) {
    if (Sizing()) return Grow(ListedOperandSize);
    std::uint8_t* out = Reserve(ListedOperandSize);
    int written = 0;
    for (int c = set_.low; c <= set_.high; ++c) {
      if (set_.bits[c >> 3] & (1u << (c & 7))) out[written++] = static_cast<std::uint8_t>(c);
    }
    while (written < ListedOperandSize) out[written++] = set_.high;
    emit_pos_ += ListedOperandSize;
    return;
  }
  if (Sizing()) return Grow(MapOperandSize);
  std::uint8_t* out = Reserve(MapOperandSize);
  std::uint8_t& op = Code()[set_.operand - NodeHeader];
  if (op == prog::opNoneOf3) {
    for (auto& byte : set_.bits) byte = static_cast<std::uint8_t>(~byte);
  }
  op = prog::opCharSet;
  std::memcpy(out, set_.bits.data(), set_.bits.size());
  emit_pos_ += MapOperandSize;
}

std::optional<TCompiled> CompileProgram(const char* text, const TCompileSettings& settings, const char*& parse_pos,
                                        const std::function<void(std::int32_t)>& raise) {
  return TCompiler(settings, parse_pos, raise).Compile(text);
}

}  // namespace morvane
