// The reference search; see Reference.h. A recursive reading of the program
// as its format says, by its own reading of the nodes, one call per choice,
// with the rule the engine adds for passes of a complex repeat that consume
// nothing: such a pass ends the repetition (a mark per pass end holds where
// its last pass began).
#include "tests/match/Reference.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace morvane::test {

namespace {

// The byte program as its format describes it, read here by code of the
// reference's own, so that a fault in the engine's readers of it shows as a
// difference. A node is an opcode, a 32-bit little-endian offset of the next
// node (0: none), then its operand; byte 0 holds the magic number, the first
// node is at byte 1.
using NodeRef = std::int32_t;
constexpr NodeRef NoNode = -1;
constexpr NodeRef FirstNode = 1;
// One opcode byte and the four bytes of the next offset.
constexpr std::int32_t NodeHeader = 5;
constexpr std::int32_t OperandAt = NodeHeader;
constexpr std::int32_t MinAt = NodeHeader;          // count and loop nodes
constexpr std::int32_t MaxAt = NodeHeader + 4;
// Count and loop nodes agree on minimum and maximum and differ after them: at byte 13 a loop node
// holds the offset of its body, while a count node holds the whole operand node that it repeats.
constexpr std::int32_t BackOffsetAt = NodeHeader + 8;  // loop nodes
constexpr std::int32_t CountOperandAt = NodeHeader + 8;
enum : std::uint8_t {
  opEnd = 0, opInputStart = 1, opInputEnd = 2, opAnyChar = 3, opAlt = 6, opJumpBack = 7, opLiteral = 8,
  opEmpty = 9, opStar = 10, opPlus = 11, opDigit = 12, opNonDigit = 13, opCount = 18, opComment = 19,
  opLiteralCI = 20, opLoopEntry = 23, opLoop = 24, opOneOf3 = 25, opNoneOf3 = 26, opCharSet = 27, opBackRef = 28,
  opBackRefCI = 29, opStarLazy = 30, opPlusLazy = 31, opCountLazy = 32, opLoopLazy = 33, opLineStart = 34,
  opLineEnd = 35, opAnyNotBreak = 36, opWordEdge = 37, opNotWordEdge = 38, opOpenBase = 39, opCloseBase = 54,
};
constexpr std::int32_t Unbounded = 2147483647;  // the maximum of '*' and '+'

// Group g opens with opcode opOpenBase + g and closes with opCloseBase + g, for g from 1 to 14.
// That makes 40 to 53 and 55 to 68; the two bases themselves are not opcodes.
bool IsOpen(std::uint8_t op) { return op > opOpenBase && op <= opOpenBase + 14; }
bool IsClose(std::uint8_t op) { return op > opCloseBase && op <= opCloseBase + 14; }
bool IsOpcode(std::uint8_t op) {
  if (IsOpen(op) || IsClose(op)) return true;
  switch (op) {
    case opEnd: case opInputStart: case opInputEnd: case opAnyChar: case opAlt: case opJumpBack: case opLiteral:
    case opEmpty: case opStar: case opPlus: case opDigit: case opNonDigit: case opCount: case opComment:
    case opLiteralCI: case opLoopEntry: case opLoop: case opOneOf3: case opNoneOf3: case opCharSet: case opBackRef:
    case opBackRefCI: case opStarLazy: case opPlusLazy: case opCountLazy: case opLoopLazy: case opLineStart:
    case opLineEnd: case opAnyNotBreak: case opWordEdge: case opNotWordEdge:
      return true;
    default:
      return false;
  }
}
// The nodes at which a pass of a complex repeat ends. Each gets a mark in the constructor, and
// only these may be passed to Mark.
bool IsPassEnd(std::uint8_t op) { return op == opJumpBack || op == opLoop || op == opLoopLazy; }

std::int32_t Int32At(const std::uint8_t* p) {
  // The bytes are widened to unsigned first, because shifting a high byte by 24 would not fit a
  // signed int. The final cast brings back negative offsets: FB FF FF FF reads as -5.
  std::uint32_t value = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                        std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(value);
}

NodeRef NextOf(const std::uint8_t* code, NodeRef node) {
  std::int32_t offset = Int32At(code + node + 1);
  // Offsets count from the start of the node itself, not from its end, and may be negative to lead
  // back.
  return offset == 0 ? NoNode : node + offset;
}

// Bytes of the node at `node`, operand nodes of a repeat included.
std::int32_t SizeOf(const std::uint8_t* code, NodeRef node) {
  switch (code[node]) {
    case opLiteral: case opLiteralCI:
      // The text ends at its zero byte, which belongs to the node: "abc" takes 5 + 3 + 1 = 9
      // bytes.
      return NodeHeader + static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char*>(code + node + OperandAt))) + 1;
    case opOneOf3: case opNoneOf3: return NodeHeader + 3;
    case opCharSet: return NodeHeader + 32;
    case opBackRef: case opBackRefCI: return NodeHeader + 1;
    // The operand is a complete node with a header of its own, so its size is added: a star over a
    // character set takes 5 + 37 = 42 bytes.
    case opStar: case opPlus: case opStarLazy: case opPlusLazy: return NodeHeader + SizeOf(code, node + OperandAt);
    case opCount: case opCountLazy: return CountOperandAt + SizeOf(code, node + CountOperandAt);
    case opLoop: case opLoopLazy: return NodeHeader + 12;
    default: return NodeHeader;
  }
}

// One bit per byte value, lowest bit first: 'a' is 97, so it is bit 1 of byte 12.
bool InByteSet(const std::uint8_t* set, unsigned char c) { return (set[c / 8] >> (c % 8)) & 1; }

constexpr int MaxLoopDepth = 10;
constexpr int MaxCallDepth = 4'000;  // past it the reference gives up rather than overflow the stack
constexpr std::int32_t Unset = -1;

// Carries an error code out of any depth of calls up to Search, which turns it into a result of
// kind Error.
struct TError {
  std::int32_t code;
};
// Thrown when the calls nest too deep or the step budget is spent; Search reports it as GaveUp,
// which is neither a match nor a mismatch.
struct TGiveUp {};

// Matches by continuation: a call to Match succeeds only if everything from its node to the end of
// the program matches, so each choice is judged by all that follows it. Position, groups, loop
// counters and marks are one shared state, saved before a choice and put back when it fails. The
// program is read through a pointer, so the pattern must outlive the object and keep its program
// unchanged.
class TReference {
 public:
  TReference(const TPattern& pattern, const TReferenceOptions& options)
      : code_(pattern.Program().data()), program_size_(pattern.Program().size()), subject_(pattern.InputString()),
        end_(static_cast<std::int32_t>(subject_.size())), word_(pattern.WordCharList()),
        breaks_(pattern.LineBreakList()), pair_(pattern.LinePairedSeparator()), flip_(options.flip),
        steps_left_(options.budget), mark_of_(program_size_, -1) {
    // A mark for every node that ends a pass, numbered in program order.
    for (NodeRef node = FirstNode; node < static_cast<NodeRef>(program_size_); node += SizeOf(code_, node)) {
      // Walks the program by node size, which steps over the operands of simple repeats. Numbering
      // just the pass ends keeps marks_ short, and that matters because each Save copies it.
      if (!IsPassEnd(code_[node])) continue;
      mark_of_[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(marks_.size());
      marks_.push_back(Unset);
    }
  }

  TReferenceResult Search(std::int32_t start) {
    TReferenceResult result;
    try {
      // The position after the last character is tried as well, since a pattern can match empty
      // there: "ab" gives the starts 0, 1 and 2.
      for (std::int32_t p = start; p <= end_; ++p) {
        // Each start begins afresh, so a failed top-level Match need not clean up. The loop
        // counters are not reset because a loop entry zeroes its own, and the step budget runs on
        // across all starts.
        groups_.fill(Unset);
        std::fill(marks_.begin(), marks_.end(), Unset);
        pos_ = p;
        depth_ = 0;
        if (!Match(FirstNode, 0)) continue;
        result.kind = TReferenceResult::Match;
        // Filled in only after success. While matching, group 0 counts as unset, since group nodes
        // write the slots from 2 up.
        groups_[0] = p;
        groups_[1] = pos_;
        for (int g = 0; g < 15; ++g) {
          std::int32_t s = groups_[2 * g], e = groups_[2 * g + 1];
          if (s != Unset) result.match[g].offset = s + 1;
          // A group that was opened and not closed reports an offset without a length.
          if (s != Unset && e != Unset) result.match[g].length = e - s;
        }
        return result;
      }
    } catch (const TError& error) {
      result.kind = TReferenceResult::Error;
      result.error = error.code;
    } catch (const TGiveUp&) {
      result.kind = TReferenceResult::GaveUp;
    }
    return result;
  }

 private:
  // Past the end this gives 0, which a subject may also contain, so callers must compare with end_
  // before taking the byte as a character. The position must not be negative.
  unsigned char At(std::int32_t p) const { return p < end_ ? static_cast<unsigned char>(subject_[p]) : 0; }
  unsigned char Flip(unsigned char c) const { return flip_ ? flip_(c) : TPattern::FlipCase(c); }
  NodeRef Next(NodeRef node) const { return NextOf(code_, node); }
  std::int32_t& Mark(NodeRef node) { return marks_[static_cast<std::size_t>(mark_of_[static_cast<std::size_t>(node)])]; }
  std::int32_t Int(NodeRef at) const { return Int32At(code_ + at); }
  const char* Text(NodeRef node) const { return reinterpret_cast<const char*>(code_ + node + OperandAt); }
  bool IsWord(unsigned char c) const { return word_.find(static_cast<char>(c)) != std::string::npos; }
  bool IsBreak(unsigned char c) const { return breaks_.find(static_cast<char>(c)) != std::string::npos; }
  bool AtPair(std::int32_t at) const {
    // A separator that is not exactly two bytes long never pairs. A first half at the very end of
    // the subject fails, because the byte after it reads as 0.
    return pair_.size() == 2 && at < end_ && At(at) == static_cast<unsigned char>(pair_[0]) &&
           At(at + 1) == static_cast<unsigned char>(pair_[1]);
  }

  // The state that a failed call must leave as it found it.
  struct TState {
    std::int32_t pos;
    std::array<std::int32_t, 30> groups;
    int depth;
    std::array<std::int32_t, MaxLoopDepth + 1> counts;
    std::vector<std::int32_t> marks;
  };
  // Copies the complete state, marks included. An undo that missed the counters or marks would let
  // a failed branch change how later passes are counted.
  TState Save() const { return {pos_, groups_, depth_, counts_, marks_}; }
  void Restore(const TState& s) {
    pos_ = s.pos;
    groups_ = s.groups;
    depth_ = s.depth;
    counts_ = s.counts;
    marks_ = s.marks;
  }
  // Whether the program from node matches at pos_; a failure leaves the state as it was.
  bool Try(NodeRef node, int calls) {
    TState saved = Save();
    if (Match(node, calls + 1)) return true;
    Restore(saved);
    return false;
  }

  // Follows a chain of nodes in the loop and calls itself just where there is a choice, so long
  // plain patterns need no stack. After a false return the state is whatever the failed path left;
  // callers that go on must restore it, as Try does.
  bool Match(NodeRef node, int calls) {
    if (calls > MaxCallDepth) throw TGiveUp{};
    for (;;) {
      if (node == NoNode) throw TError{1002};
      // Each node visited costs a step, and steps are not given back on restore, so backtracking
      // uses up the budget.
      if (--steps_left_ < 0) throw TGiveUp{};
      std::uint8_t op = code_[node];
      if (!IsOpcode(op)) throw TError{1001};
      NodeRef next = Next(node);
      if (IsOpen(op) || IsClose(op)) {
        // Group g keeps its start in slot 2g and its end in slot 2g + 1: opcode 41 writes slot 4
        // and opcode 56 slot 5. A later pass overwrites the slots, so the last pass is the one
        // reported.
        groups_[IsOpen(op) ? 2 * (op - opOpenBase) : 2 * (op - opCloseBase) + 1] = pos_;
        node = next;
        continue;
      }
      switch (op) {
        case opEnd: return true;
        case opAlt:
          // With nothing to choose between, the body directly behind the header continues in this
          // same call, which saves call depth.
          if (next == NoNode || code_[next] != opAlt) {  // one alternative
            node += NodeHeader;
            continue;
          }
          // Alternatives are tried in program order and the first that carries through to the end
          // wins, even if a later one would match more text.
          for (NodeRef alt = node; alt != NoNode && code_[alt] == opAlt; alt = Next(alt))
            if (Try(alt + NodeHeader, calls)) return true;
          return false;
        case opStar: case opPlus: case opCount: case opStarLazy: case opPlusLazy: case opCountLazy:
          return Repeat(node, calls);
        case opLoopEntry: {
          // Checked before the counter is written: from depth 10 an eleventh entry raises 1014,
          // and counts_ has no slot for it. Slot 0 stays unused because levels start at 1.
          if (depth_ + 1 > MaxLoopDepth) throw TError{1014};
          ++depth_;
          counts_[static_cast<std::size_t>(depth_)] = 0;
          node = next;
          continue;
        }
        case opLoop: case opLoopLazy: return Loop(node, calls);
        case opJumpBack: {
          // The mark holds where the previous pass ended, which is where this one began. A first
          // pass finds Unset and so goes round again even when it was empty; an empty pass after
          // it finds its own position and leaves.
          if (Mark(node) != pos_) {
            Mark(node) = pos_;
            node = next;
            continue;
          }
          // an empty pass: out through the choice's last alternative
          NodeRef choice = code_[next] == opAlt ? next : node - NodeHeader;
          // Either the jump leads straight to the choice, or the jump node is itself the body of
          // the choice's first alternative and the choice lies one header before it. In both cases
          // the alternative chained after the choice is the way out; without one this path fails.
          NodeRef exit = Next(choice);
          if (exit == NoNode || code_[exit] != opAlt) return false;
          node = exit + NodeHeader;
          continue;
        }
        default:
          if (!Test(node)) return false;
          if (next == NoNode) throw TError{1002};
          node = next;
      }
    }
  }

  // Checks one node at pos_. The position moves only when the node matches; a false result leaves
  // it untouched.
  bool Test(NodeRef node) {
    const std::uint8_t* n = code_ + node;
    unsigned char c = At(pos_);
    bool more = pos_ < end_;
    auto consume = [this] {
      ++pos_;
      return true;
    };
    switch (n[0]) {
      case opInputStart: return pos_ == 0;
      case opInputEnd: return !more;
      case opAnyChar: return more && consume();
      case opAnyNotBreak: return more && !IsBreak(c) && !AtPair(pos_) && consume();
      case opDigit: case opNonDigit: case opOneOf3: case opNoneOf3: case opCharSet:
        return more && InClass(node, c) && consume();
      case opLiteral: case opLiteralCI: {
        std::size_t length = std::strlen(Text(node));
        // A literal without text matches at the end of the subject and nowhere else.
        if (length == 0) return !more;
        for (std::size_t i = 0; i < length; ++i) {
          auto t = static_cast<unsigned char>(Text(node)[i]);
          unsigned char s = At(pos_ + static_cast<std::int32_t>(i));
          if (pos_ + static_cast<std::int32_t>(i) >= end_) return false;
          // The pattern's byte is flipped, not the subject's, which matters if a caller's flip
          // function does not map both ways.
          if (s != t && !(n[0] == opLiteralCI && Flip(t) == s)) return false;
        }
        pos_ += static_cast<std::int32_t>(length);
        return true;
      }
      case opBackRef: case opBackRefCI: return BackRef(n[OperandAt], n[0] == opBackRefCI);
      case opLineStart:
        if (pos_ == 0) return true;
        // The pair is looked at before single breaks, since its halves may also be in the break
        // list. With the pair CR LF in "a\r\nb", position 3 is a line start, while position 2,
        // between the halves, is refused by the next test.
        if (pos_ >= 2 && AtPair(pos_ - 2)) return true;
        if (AtPair(pos_ - 1)) return false;
        return IsBreak(At(pos_ - 1));
      case opLineEnd:
        if (!more) return true;
        if (AtPair(pos_)) return true;
        // The mirror of the line start: in "a\r\nb" position 1 is a line end, and position 2 is
        // not, even if LF is a break by itself.
        if (pos_ > 0 && AtPair(pos_ - 1)) return false;
        return IsBreak(c);
      case opWordEdge: case opNotWordEdge: {
        // Outside the subject counts as not a word character, so "ab" has edges at 0 and 2, and an
        // empty subject has none.
        bool edge = (pos_ > 0 && IsWord(At(pos_ - 1))) != (more && IsWord(c));
        return edge == (n[0] == opWordEdge);
      }
      case opEmpty: case opComment: return true;
      default: throw TError{1001};
    }
  }

  // A one-character node's class, for the test nodes and the repeat operands.
  bool InClass(NodeRef node, unsigned char c) const {
    const std::uint8_t* n = code_ + node;
    switch (n[0]) {
      case opAnyChar: return true;
      // Only the first byte of a literal counts here, because a simple repeat treats its operand
      // as one character per repetition. The caller must have checked that a character is there at
      // all.
      case opLiteral: return c == n[OperandAt];
      case opLiteralCI: return c == n[OperandAt] || c == Flip(n[OperandAt]);
      case opDigit: return c >= '0' && c <= '9';
      case opNonDigit: return !(c >= '0' && c <= '9');
      case opOneOf3: return c == n[OperandAt] || c == n[OperandAt + 1] || c == n[OperandAt + 2];
      case opNoneOf3: return c != n[OperandAt] && c != n[OperandAt + 1] && c != n[OperandAt + 2];
      case opCharSet: return InByteSet(n + OperandAt, c);
      default: throw TError{1000};
    }
  }

  // Both ends are needed, so a reference from inside a group's own first pass finds it unset.
  bool GroupSet(int g) const { return g < 15 && groups_[2 * g] != Unset && groups_[2 * g + 1] != Unset; }
  // In a later pass the start is already new while the end is still the old one. A group that
  // ended at 1 and reopens at 2 would give -1, which is read as empty.
  std::int32_t GroupLength(int g) const { return std::max(0, groups_[2 * g + 1] - groups_[2 * g]); }

  // The group's text at pos_, moving past it.
  bool BackRef(int g, bool ignore_case) {
    // A reference to an unset group fails, whereas one to a group that captured nothing succeeds
    // without moving.
    if (!GroupSet(g)) return false;
    std::int32_t length = GroupLength(g);
    for (std::int32_t i = 0; i < length; ++i) {
      if (pos_ + i >= end_) return false;
      unsigned char t = At(groups_[2 * g] + i), s = At(pos_ + i);
      if (s != t && !(ignore_case && Flip(t) == s)) return false;
    }
    pos_ += length;
    return true;
  }

  // A simple repeat: counts the run, then tries the counts in order.
  bool Repeat(NodeRef node, int calls) {
    struct {
      std::int32_t min, max;
      // The starting values are those of a star; plus and the count nodes change what differs.
      bool greedy;
    } bounds{0, Unbounded, true};
    NodeRef operand = node + OperandAt;
    switch (code_[node]) {
      case opPlus: case opPlusLazy: bounds.min = 1; break;
      case opCount: case opCountLazy:
        bounds.min = Int(node + MinAt);
        bounds.max = Int(node + MaxAt);
        operand = node + CountOperandAt;
        break;
      default: break;
    }
    bounds.greedy = code_[node] == opStar || code_[node] == opPlus || code_[node] == opCount;
    NodeRef next = Next(node);
    std::int32_t start = pos_;
    std::int32_t n = 0;
    std::int32_t unit = 1;
    std::uint8_t op = code_[operand];
    if (op == opBackRef || op == opBackRefCI) {
      int g = code_[operand + OperandAt];
      if (!GroupSet(g)) {
        // With n left at 0 the repeat still succeeds when its minimum is 0, and fails otherwise.
        unit = 0;  // no repetition at all
      } else if (GroupLength(g) == 0) {
        unit = 0;
        // Taking the maximum satisfies any minimum without looping, so \1{99999999} on an empty
        // group costs a single attempt.
        n = bounds.max;  // as many as wanted, all empty
      } else {
        unit = GroupLength(g);
        while (n < bounds.max && BackRef(g, op == opBackRefCI)) ++n;
        // BackRef moved the position while counting; each attempt below sets its own from start.
        pos_ = start;
      }
    } else {
      while (n < bounds.max && start + n < end_ && InClass(operand, At(start + n))) ++n;
    }
    if (n < bounds.min) return false;
    if (unit == 0) return Try(next, calls);  // every count ends at start: one attempt
    // Runs through the counts from n down to the minimum, or upwards when lazy. For {2,3} over
    // "aaaa" the run is capped at 3, so greedy tries 3 and then 2, and lazy 2 and then 3.
    for (std::int32_t i = 0; i <= n - bounds.min; ++i) {
      std::int32_t k = bounds.greedy ? n - i : bounds.min + i;
      pos_ = start + k * unit;
      if (Try(next, calls)) return true;
    }
    pos_ = start;
    return false;
  }

  // Decides at a loop node whether to make another pass or to go on behind the loop. The counter
  // holds the passes begun since the loop was entered. For (a){2,3} on "aaaa" two passes are
  // forced, the third is tried before leaving, and at 3 the loop must leave.
  bool Loop(NodeRef node, int calls) {
    int level = depth_;
    // A loop node reached without an entry has no counter to work with.
    if (level <= 0) throw TError{1015};
    std::int32_t min = Int(node + MinAt), max = Int(node + MaxAt);
    std::int32_t passes = counts_[static_cast<std::size_t>(level)];
    auto pass = [&] {
      // Saved before the counter and the mark change, so a pass that fails takes both back and
      // leaving can then be tried with the old count.
      TState saved = Save();
      ++counts_[static_cast<std::size_t>(level)];
      Mark(node) = pos_;
      if (Match(node + Int(node + BackOffsetAt), calls + 1)) return true;
      Restore(saved);
      return false;
    };
    auto leave = [&] {
      TState saved = Save();
      // Steps out one level, so nodes behind the loop see the enclosing loop's counter again. If
      // they fail, the restore brings this level back for another pass.
      depth_ = level - 1;
      if (Match(Next(node), calls + 1)) return true;
      Restore(saved);
      return false;
    };
    // The count is tested first because the mark may stem from an earlier run through the same
    // loop that ended at this very position. The test comes before the minimum, so an empty pass
    // ends the loop even if passes are still owed.
    if (passes > 0 && Mark(node) == pos_) return leave();  // an empty pass
    if (passes < min) return pass();
    if (passes >= max) return leave();
    if (code_[node] == opLoop) return pass() || leave();
    // Lazy loops use the same two steps in the other order, so they take a further pass only when
    // everything behind the loop has failed.
    return leave() || pass();
  }

  // The constructor relies on this order of declaration: end_ is computed from subject_, and
  // mark_of_ is sized by program_size_.
  const std::uint8_t* code_;
  std::size_t program_size_;
  std::string subject_;
  std::int32_t end_;
  std::string word_;
  std::string breaks_;
  std::string pair_;
  TPattern::CaseFlipFn flip_;
  std::int64_t steps_left_;

  std::int32_t pos_ = 0;
  std::array<std::int32_t, 30> groups_{};
  int depth_ = 0;
  std::array<std::int32_t, MaxLoopDepth + 1> counts_{};
  std::vector<std::int32_t> mark_of_;  // by node: the number of its mark
  std::vector<std::int32_t> marks_;    // where the last pass through each pass end began
};

}  // namespace

TReferenceResult ReferenceSearch(TPattern& pattern, std::int32_t offset, const TReferenceOptions& options) {
  if (!pattern.EnsureProgram()) return {};
  auto length = static_cast<std::int32_t>(pattern.InputString().size());
  // Offsets are 1-based and must be at least 1. One past the last character is still searched, for
  // an empty match at the end: in "ab" offset 3 becomes start 2, and 4 returns the default result.
  if (offset > length + 1) return {};
  return TReference(pattern, options).Search(offset - 1);
}

// Collects results up to and including the first that is not a match, so the list is never empty
// and its last entry tells how the sequence ended.
std::vector<TReferenceResult> ReferenceSequence(TPattern& pattern, std::string_view subject,
                                                const TReferenceOptions& options) {
  pattern.SetInputString(subject);
  std::vector<TReferenceResult> results;
  for (std::int32_t offset = 1;;) {
    results.push_back(ReferenceSearch(pattern, offset, options));
    // Refers into the vector, so it may be used only until the next push_back, which can move the
    // elements.
    const TReferenceResult& last = results.back();
    if (last.kind != TReferenceResult::Match) return results;
    const TReferenceGroup& whole = last.match[0];
    // The next search starts where the match ended, and one further after an empty match, which
    // would otherwise be found again: (1,2) leads to 3 and (1,0) to 2.
    offset = whole.offset + whole.length + (whole.length == 0 ? 1 : 0);
  }
}

}  // namespace morvane::test
