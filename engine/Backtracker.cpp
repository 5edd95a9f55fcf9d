// The backtracking matcher over the byte program. See Backtracker.h for the
// frame discipline; node layouts are in Program.h.
#include "engine/Backtracker.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/Errors.h"
#include "engine/Scan.h"

namespace morvane {

using namespace prog;

namespace {

std::int32_t Encode(std::int32_t kind, std::int32_t slot) { return ~((kind << 24) | slot); }

}  // namespace

void TBacktracker::Bind(const TBacktrackInput& input, TGroupSlots groups) {
  input_ = &input;
  groups_ = groups.data();
  code_ = input.program.data();
  subject_ = input_->subject.bytes;
  end_ = input_->subject.size;
  index_ = input_->index;
  anchors_.Set(subject_, end_, input_->line_breaks, input_->word_chars, input_->paired);
  marks_.resize(static_cast<std::size_t>(index_->PassEnds()));
  std::fill(marks_.begin(), marks_.end(), UnsetSlot);
  if (memo_input_ != input_->subject.number || memo_index_ != input_->program_number) {
    memos_.assign(static_cast<std::size_t>(index_->Repeats()), TScanMemo{});
    runs_.assign(static_cast<std::size_t>(index_->Repeats()), TRunMemo{});
    memo_input_ = input_->subject.number;
    memo_index_ = input_->program_number;
  }
  budgeted_ = input_->search_budget > 0;
  own_limit_ = budgeted_ ? input_->search_budget : input_->match_limit;
  if (own_limit_ <= 0) own_limit_ = std::numeric_limits<std::int64_t>::max() / 4;
  own_used_ = 0;
  meter_ = input_->meter != nullptr ? input_->meter : &unmetered_;
  run_ = steps_left_ = 0;
  gave_up_ = false;  // a search that gave up leaves nothing to the next
  max_frames_ = input_->memory_limit / sizeof(Frame);
  stack_.Clear(max_frames_);
}

void TBacktracker::Raise(std::int32_t code) {
  input_->raise(code);
  throw TSearchAbandoned{};
}

// Past the bound on frames: an error, or with a budget the end of the
// attempt at the next visit (the frame is still pushed, so that the stack may
// pass its bound by at most the frames of one visit).
void TBacktracker::OutOfFrames() {
  if (!budgeted_) Raise(err::BacktrackStackExhausted);
  gave_up_ = true;
  run_ -= steps_left_ + 1;  // the next visit ends the run, which keeps its count
  steps_left_ = -1;
}

void TBacktracker::StartRun() {
  run_ = steps_left_ = std::min({own_limit_ - own_used_, attempt_end_ - own_used_, meter_->UntilLook()});
}

void TBacktracker::EndRun() {
  std::int64_t used = run_ - steps_left_;
  run_ = steps_left_ = 0;
  own_used_ += used;
  meter_->Spend(used);
}

// A run is over: the meter raises past its limit or when cancelled, the own
// bound as it always has; else the next run.
bool TBacktracker::RunOut() {
  EndRun();
  if (own_used_ > own_limit_ || own_used_ > attempt_end_ || gave_up_) {
    if (!budgeted_) Raise(err::MatchLimitExceeded);
    gave_up_ = true;
    return false;
  }
  StartRun();
  return true;
}

TAttempt TBacktracker::Search(TCandidateWalk& candidates) {
  if (!candidates.Possible()) return TAttempt::Failed;
  for (std::optional<TCandidate> at = candidates.First(); at; at = candidates.Next(candidates.After(*at))) {
    TAttempt outcome = TryAt(at->start, at->node, at->pos);
    if (outcome != TAttempt::Failed) return outcome;
  }
  return TAttempt::Failed;
}

TAttempt TBacktracker::TryAt(std::int32_t start, NodeRef node, std::int32_t pos) {
  pos_ = pos;
  depth_ = 0;
  if (!budgeted_) own_used_ = 0;
  attempt_end_ = budgeted_ && input_->attempt_budget > 0 ? own_used_ + input_->attempt_budget
                                                          : std::numeric_limits<std::int64_t>::max() / 4;
  StartRun();
  bool matched = Run(node);
  EndRun();
  if (gave_up_) return TAttempt::GaveUp;
  if (!matched) return TAttempt::Failed;
  groups_[0] = start;
  groups_[1] = pos_;
  stack_.Clear(max_frames_);  // the choice points of a match are never taken
  return TAttempt::Matched;
}

// ---- The frame stack ----

// The slow way of Push: a new chunk when this one is full, and the bound.
void TBacktracker::TFrameStack::Grow(TBacktracker& owner) {
  if (limit_ == end_) {
    std::size_t next = begin_ == nullptr ? 0 : chunk_ + 1;
    if (next == chunks_.size()) chunks_.push_back(std::make_unique_for_overwrite<Frame[]>(ChunkFrames));
    Enter(next);
  }
  if (top_ != limit_) return;
  owner.OutOfFrames();
  limit_ = end_;  // an attempt that gives up may finish its visit in this chunk
  if (top_ == limit_) Grow(owner);
}

void TBacktracker::TFrameStack::Enter(std::size_t chunk) {
  chunk_ = chunk;
  begin_ = top_ = chunks_[chunk].get();
  end_ = begin_ + ChunkFrames;
  std::size_t below = chunk * ChunkFrames;  // frames in the chunks under this one
  limit_ = bound_ <= below ? begin_ : begin_ + std::min(ChunkFrames, bound_ - below);
}

TBacktracker::Frame& TBacktracker::TFrameStack::Top() {
  if (top_ == begin_) {  // step down into the full chunk below
    Enter(chunk_ - 1);
    top_ = end_;
  }
  return top_[-1];
}

void TBacktracker::TFrameStack::Clear(std::size_t bound) {
  bound_ = bound;
  if (chunks_.empty()) {
    chunk_ = 0;
    begin_ = top_ = end_ = limit_ = nullptr;
    return;
  }
  Enter(0);
}

void TBacktracker::Set(UndoKind kind, std::int32_t slot, std::int32_t& field, std::int32_t value) {
  stack_.Push(Frame{Encode(kind, slot), field, 0}, *this);
  field = value;
}

// ---- The main loop ----

bool TBacktracker::Run(NodeRef node) {
  for (;;) {
    if (node == NoNode) Raise(err::CorruptedPointers);
    if (--steps_left_ < 0 && !RunOut()) return false;
    const std::uint8_t* n = code_ + node;
    std::uint8_t op = n[0];
    switch (op) {
      case opEnd:
        return true;
      case opAlt:
        node = EnterAlternatives(node);
        break;
      case opStar: case opPlus: case opCount:
      case opStarLazy: case opPlusLazy: case opCountLazy:
        node = Repeat(node);
        break;
      case opLoopEntry:
        node = LoopEntry(node);
        break;
      case opLoop: case opLoopLazy:
        node = Loop(node);
        break;
      case opJumpBack:
        node = JumpBack(node);
        break;
      default:
        if (IsOpen(op)) {
          std::int32_t slot = 2 * (op - opOpenBase);
          Set(UndoGroup, slot, groups_[slot], pos_);
          node = Next(node);
        } else if (IsClose(op)) {
          std::int32_t slot = 2 * (op - opCloseBase) + 1;
          Set(UndoGroup, slot, groups_[slot], pos_);
          node = Next(node);
        } else if (Test(n)) {
          node = Next(node);
          if (node == NoNode) Raise(err::CorruptedPointers);
        } else {
          node = Fail;
        }
        break;
    }
    if (node == Fail) {
      node = Backtrack();
      if (node == Fail) return false;
    }
  }
}

// Enters the first alternative, from `alt` on along its chain, that can
// begin with the byte at pos_, and leaves a choice point at the next such
// alternative if there is one. A choice of one alternative is entered without
// a choice point.
NodeRef TBacktracker::EnterAlternatives(NodeRef alt) {
  std::int32_t place = index_->ChainPlace(alt);
  if (place < 0) return EnterLongChain(alt);
  constexpr std::int32_t Most = TProgramIndex::MostChained;
  std::int32_t chain = place / Most, from = place % Most;
  // The chain's alternatives from alt on that may begin here, as bits from 0.
  unsigned open = index_->ChainBits(chain, subject_[pos_]) >> from;
  if (open == 0) return Fail;
  const NodeRef* alts = index_->ChainAlts(place);
  NodeRef first = alts[__builtin_ctz(open)];
  open &= open - 1;
  if (open != 0) stack_.Push(Frame{alts[__builtin_ctz(open)], pos_, 0}, *this);
  return first + NodeHeader;
}

// EnterAlternatives for a chain too long for the table: along the chain.
NodeRef TBacktracker::EnterLongChain(NodeRef alt) {
  unsigned char c = subject_[pos_];
  NodeRef next = Next(alt);
  if (next == NoNode || code_[next] != opAlt) {  // one alternative, or the last of a chain
    return index_->MayBegin(alt, c) ? alt + NodeHeader : Fail;
  }
  while (!index_->MayBegin(alt, c)) {
    alt = Next(alt);
    if (alt == NoNode || code_[alt] != opAlt) return Fail;
  }
  for (NodeRef other = Next(alt); other != NoNode && code_[other] == opAlt; other = Next(other)) {
    if (index_->MayBegin(other, c)) {
      stack_.Push(Frame{other, pos_, 0}, *this);
      break;
    }
  }
  return alt + NodeHeader;
}

// Pops frames until a choice point yields a node to go on with; Fail when
// the stack is empty (the attempt has failed). Undo frames put back values.
NodeRef TBacktracker::Backtrack() {
  while (!stack_.Empty()) {
    Frame& frame = stack_.Top();
    if (frame.node < 0) {
      std::int32_t code = ~frame.node;
      std::int32_t slot = code & 0xFFFFFF;
      switch (code >> 24) {
        case UndoGroup: groups_[slot] = frame.a; break;
        case UndoDepth: depth_ = frame.a; break;
        case UndoCount: counts_[slot] = frame.a; break;
        case UndoMark: marks_[slot] = frame.a; break;
      }
      stack_.Pop();
      continue;
    }
    if (--steps_left_ < 0 && !RunOut()) return Fail;  // the budget is spent
    NodeRef next = Resume(frame);
    if (next != Fail) return next;
  }
  return Fail;
}

// Takes the next option of the choice point on top of the stack, popping it
// when that is its last; Fail when it had none left.
NodeRef TBacktracker::Resume(Frame& frame) {
  NodeRef node = frame.node;
  switch (code_[node]) {
    case opAlt:  // the next alternative of the chain that can begin here
      pos_ = frame.a;
      stack_.Pop();
      return EnterAlternatives(node);
    case opLoop: {  // the extra pass failed: leave the loop
      pos_ = frame.a;
      stack_.Pop();
      return LoopLeave(node);
    }
    case opLoopLazy: {  // leaving failed: make another pass
      pos_ = frame.a;
      stack_.Pop();
      return LoopPass(node);
    }
    default: {  // a simple repeat: the next count
      bool greedy = IsGreedyRepeat(code_[node]);
      std::int32_t lo = frame.a;
      std::int32_t hi = frame.b;
      std::int32_t unit = RepeatUnit(RepeatOperand(code_, node));
      stack_.Pop();
      if (greedy) {
        hi -= unit;
      } else {
        lo += unit;
      }
      if (lo > hi) return Fail;
      return NextRepeatCount(node, lo, hi, greedy);
    }
  }
}

// ---- Test nodes ----

inline bool TBacktracker::Test(const std::uint8_t* n) {
  unsigned char c = subject_[pos_];
  bool more = pos_ < end_;  // c is a character, not the terminating zero
  auto consume = [this] {
    ++pos_;
    return true;
  };
  switch (n[0]) {
    case opInputStart: return pos_ == 0;
    case opInputEnd: return !more;
    case opAnyChar: return more && consume();
    case opAnyNotBreak:
      if (!more || InSet(*input_->line_breaks, c)) return false;
      if (anchors_.AtPair(pos_)) return false;
      return consume();
    case opDigit: return c >= '0' && c <= '9' && consume();
    case opNonDigit: return more && !(c >= '0' && c <= '9') && consume();
    case opOneOf3:
      return more && (c == n[OperandAt] || c == n[OperandAt + 1] || c == n[OperandAt + 2]) && consume();
    case opNoneOf3:
      return more && c != n[OperandAt] && c != n[OperandAt + 1] && c != n[OperandAt + 2] && consume();
    case opCharSet: return more && InSet(n + OperandAt, c) && consume();
    case opLiteral:
    case opLiteralCI: {
      auto node = static_cast<NodeRef>(n - code_);
      std::int32_t length = index_->TextLength(node);
      if (const TProgramIndex::TWord* word = index_->WordOf(node)) return MatchWord(*word, length);
      return MatchLiteral(n + OperandAt, n[0] == opLiteralCI ? index_->PartnersOf(node) : nullptr, length);
    }
    case opBackRef: return MatchBackRef(n[OperandAt], false);
    case opBackRefCI: return MatchBackRef(n[OperandAt], true);
    case opLineStart: return anchors_.LineStart(pos_);
    case opLineEnd: return anchors_.LineEnd(pos_);
    case opWordEdge: return anchors_.WordEdge(pos_);
    case opNotWordEdge: return !anchors_.WordEdge(pos_);
    case opEmpty: case opComment: return true;
    default: Raise(err::MemoryCorruption);
  }
}

// A literal's text holds no zero byte, so it never matches the terminating
// zero; the length test first keeps every comparison inside the subject.
// A text of 1 to 8 bytes as one word.
bool TBacktracker::MatchWord(const TProgramIndex::TWord& word, std::int32_t length) {
  std::int32_t left = end_ - pos_;
  if (length > left) return false;
  std::uint64_t bytes = 0;
  if (left >= 8) {
    std::memcpy(&bytes, subject_ + pos_, 8);
  } else {
    std::uint8_t near_end[8] = {};
    std::memcpy(near_end, subject_ + pos_, static_cast<std::size_t>(length));
    std::memcpy(&bytes, near_end, 8);
  }
  if (((bytes & word.keep) | word.fold) != word.value) return false;
  pos_ += length;
  return true;
}

bool TBacktracker::MatchLiteral(const std::uint8_t* text, const std::uint8_t* partners, std::int32_t length) {
  if (length == 0) return pos_ == end_;  // an empty text matches only at the end
  if (length > end_ - pos_) return false;
  const unsigned char* s = subject_ + pos_;
  if (partners == nullptr) {
    if (s[0] != text[0] || std::memcmp(s + 1, text + 1, static_cast<std::size_t>(length - 1)) != 0) {
      return false;
    }
  } else {
    for (std::int32_t i = 0; i < length; ++i) {
      if (s[i] != text[i] && s[i] != partners[i]) return false;
    }
  }
  pos_ += length;
  return true;
}

bool TBacktracker::GroupSet(int group) const {
  return group < GroupCount && groups_[2 * group] != UnsetSlot && groups_[2 * group + 1] != UnsetSlot;
}

// The length of a set group's text (0 when its end lies before its start).
std::int32_t TBacktracker::GroupLength(int group) const {
  return std::max(0, groups_[2 * group + 1] - groups_[2 * group]);
}

bool TBacktracker::MatchBackRef(int group, bool ignore_case) {
  if (!GroupSet(group)) return false;
  std::int32_t length = GroupLength(group);
  if (length > end_ - pos_) return false;
  const unsigned char* g = subject_ + groups_[2 * group];
  const unsigned char* s = subject_ + pos_;
  const TCaseTable& flip = *input_->flip;
  std::int32_t same = 0;
  while (same < length && (s[same] == g[same] || (ignore_case && flip[g[same]] == s[same]))) ++same;
  Charge(same);  // a long group's text is compared at one visit
  if (same < length) return false;
  pos_ += length;
  return true;
}

// ---- Simple repeats ----

bool TBacktracker::TextAt(std::int32_t at, std::string_view text) const {
  return static_cast<std::size_t>(end_ - at) >= text.size() &&
         std::memcmp(subject_ + at, text.data(), text.size()) == 0;
}

bool TBacktracker::Allows(const TFollow& follow, std::int32_t at) const {
  if (follow.kind == TFollow::Text) return TextAt(at, follow.text);
  return follow.kind == TFollow::Anything || follow.Allows(subject_[at]);
}

// Characters per repetition: 1, or the length of a back reference's text.
std::int32_t TBacktracker::RepeatUnit(NodeRef operand) const {
  std::uint8_t op = code_[operand];
  if (!IsBackRef(op)) return 1;
  int group = code_[operand + OperandAt];
  return GroupSet(group) ? GroupLength(group) : 0;
}

NodeRef TBacktracker::Repeat(NodeRef node) {
  auto [min, max, greedy] = RepeatBounds(code_, node);
  NodeRef operand = RepeatOperand(code_, node);
  std::int32_t start = pos_;
  std::int32_t n = CountRun(node, operand, max);
  if (n < min) return Fail;
  std::int32_t unit = RepeatUnit(operand);
  if (unit == 0) {
    // A back reference to an empty text repeats without consuming: every
    // count ends at `start`, so the one attempt there stands for all of them.
    return NextRepeatCount(node, start, start, greedy);
  }
  std::int64_t lo = start + std::int64_t{min} * unit;
  std::int64_t hi = start + std::int64_t{n} * unit;
  return NextRepeatCount(node, static_cast<std::int32_t>(lo), static_cast<std::int32_t>(hi), greedy);
}

// Tries the counts that end in [lo, hi], from hi down when greedy, from lo up
// when lazy: goes on after the repeat at the first end where what must follow
// it can stand (see ProgramIndex.h), leaving a choice point for the ends not
// yet tried.
NodeRef TBacktracker::NextRepeatCount(NodeRef node, std::int32_t lo, std::int32_t hi, bool greedy) {
  const TFollow& follow = index_->FollowOf(node);
  if (index_->RunOf(node).end_only) {
    // Every end before hi stands on a byte of the class, which the follow
    // never allows: hi is the one end to try, and no choice is left.
    if (!Allows(follow, hi)) return Fail;
    pos_ = hi;
    return Next(node);
  }
  if (follow.kind != TFollow::Anything) {
    std::int32_t unit = std::max(1, RepeatUnit(RepeatOperand(code_, node)));
    if (unit == 1) {
      std::int32_t at = AllowedEnd(node, follow, lo, hi, greedy);
      if (at < 0) return Fail;
      (greedy ? hi : lo) = at;
    } else if (greedy) {
      while (hi >= lo && !Allows(follow, hi)) hi -= unit;
    } else {
      while (lo <= hi && !Allows(follow, lo)) lo += unit;
    }
    if (lo > hi) return Fail;
  }
  if (lo < hi) stack_.Push(Frame{node, lo, hi}, *this);
  pos_ = greedy ? hi : lo;
  return Next(node);
}

// The end a repeat goes on at: the last (greedy) or first (lazy) place in
// [lo, hi] that the follow allows, or -1. Attempts from many starts often ask
// about the same run with the same far end (".*?" before a text that never
// comes): the last answer per repeat is kept, so a run is scanned once.
std::int32_t TBacktracker::AllowedEnd(NodeRef node, const TFollow& follow, std::int32_t lo, std::int32_t hi, bool greedy) {
  TScanMemo& memo = memos_[static_cast<std::size_t>(index_->RepeatNumber(node))];
  if (memo.hi == hi && lo >= memo.lo) {
    if (greedy) return memo.found >= lo ? memo.found : -1;
    if (memo.found < 0 || lo <= memo.found) return memo.found;
  }
  std::int32_t found = greedy ? LastAllowed(follow, lo, hi) : FirstAllowed(follow, lo, hi);
  memo = TScanMemo{lo, hi, found};
  Charge(found < 0 ? hi - lo : greedy ? hi - found : found - lo);
  return found;
}

// The first and the last place in [lo, hi] that the follow allows, or -1.
std::int32_t TBacktracker::FirstAllowed(const TFollow& follow, std::int32_t lo, std::int32_t hi) const {
  const unsigned char* from = subject_ + lo;
  const unsigned char* to = subject_ + hi + 1;
  const unsigned char* hit = to;
  switch (follow.kind) {
    case TFollow::Text: {
      std::size_t window = std::min<std::size_t>(static_cast<std::size_t>(end_ - lo),
                                                 static_cast<std::size_t>(hi - lo) + follow.text.size());
      const auto* text = reinterpret_cast<const unsigned char*>(follow.text.data());
      const unsigned char* found = scan::FindText(from, from + window, text, follow.text.size());
      return found == from + window ? -1 : static_cast<std::int32_t>(found - subject_);
    }
    case TFollow::Bytes: hit = scan::FindAnyOf(from, to, follow.bytes, follow.byte_count); break;
    case TFollow::Set: hit = scan::FindInSet(from, to, follow.set); break;
    case TFollow::Anything: return lo;
  }
  return hit == to ? -1 : static_cast<std::int32_t>(hit - subject_);
}

std::int32_t TBacktracker::LastAllowed(const TFollow& follow, std::int32_t lo, std::int32_t hi) const {
  if (follow.kind == TFollow::Text) {
    while (hi >= lo) {
      const void* hit = memrchr(subject_ + lo, static_cast<unsigned char>(follow.text[0]),
                                static_cast<std::size_t>(hi - lo + 1));
      if (hit == nullptr) return -1;
      auto at = static_cast<std::int32_t>(static_cast<const unsigned char*>(hit) - subject_);
      if (TextAt(at, follow.text)) return at;
      hi = at - 1;
    }
    return -1;
  }
  for (; hi >= lo; --hi) {
    if (Allows(follow, hi)) return hi;
  }
  return -1;
}

// How many times the operand of repeat `node` repeats at pos_, at most max.
// A class operand's run is counted to its end once and kept per repeat: many
// attempts start inside one run ("<script" a thousand times before one '>'),
// and each would count the rest of the run again.
std::int32_t TBacktracker::CountRun(NodeRef node, NodeRef operand, std::int32_t max) {
  std::uint8_t op = code_[operand];
  auto repeat = static_cast<std::size_t>(index_->RepeatNumber(node));
  const TProgramIndex::TRun& run = index_->RunOf(node);
  if (!run.of_class) return CountBackRefs(operand, max);
  TRunMemo& memo = runs_[repeat];
  if (pos_ < memo.from || pos_ > memo.end) {
    memo.from = pos_;
    std::size_t rest = static_cast<std::size_t>(end_ - pos_);
    memo.end = pos_ + static_cast<std::int32_t>(op == opAnyChar ? rest
                                                               : scan::RunInClass(subject_ + pos_, rest,
                                                                                  run.bytes));
    if (op != opAnyChar) Charge(memo.end - pos_);
  }
  return std::min(memo.end - pos_, max);
}

// How many times a back reference repeats at pos_, at most max. Any other
// operand that is no class has no business in a simple repeat.
std::int32_t TBacktracker::CountBackRefs(NodeRef operand, std::int32_t max) {
  const std::uint8_t* n = code_ + operand;
  if (!IsBackRef(n[0])) Raise(err::RepeatInappropriate);
  std::int32_t unit = RepeatUnit(operand);
  if (unit == 0) {
    // Unset group: no repetition. Empty text: as many as wanted, all empty.
    return GroupSet(n[OperandAt]) ? max : 0;
  }
  std::int32_t saved = pos_;
  std::int32_t count = 0;
  while (count < max && MatchBackRef(n[OperandAt], n[0] == opBackRefCI)) ++count;
  pos_ = saved;
  return count;
}

// ---- Complex repeats ----
//
// Passes that consume nothing. The compiler lets "*", "+" and braces repeat a
// complex operand only when it always consumes, but a back reference to an
// empty group consumes nothing, so a pass can end where it began. Rule: such a
// pass ends the repetition. The loop makes no further pass and goes on with
// the rest of the pattern, keeping the captures of that pass; a counted loop
// does so even below its minimum, since every further pass would be the same
// empty pass. Each loop node and opJumpBack has a mark holding the position
// at which its last pass began (undone like all state), which is how an empty
// pass is seen. Positions never decrease along a path, so a mark left by an
// earlier pass of the same node can only equal the current position when the
// pass since then was empty.

std::int32_t TBacktracker::MarkOf(NodeRef node) {
  std::int32_t mark = index_->PassEndNumber(node);
  if (mark < 0) Raise(err::MemoryCorruption);
  return mark;
}

NodeRef TBacktracker::LoopEntry(NodeRef node) {
  std::int32_t level = depth_ + 1;
  if (level > MaxLoopDepth) Raise(err::LoopStackExceeded);
  Set(UndoDepth, 0, depth_, level);
  Set(UndoCount, level, counts_[level], 0);
  return Next(node);  // the loop node
}

NodeRef TBacktracker::Loop(NodeRef node) {
  std::int32_t level = depth_;
  if (level <= 0) Raise(err::LoopWithoutEntry);
  std::int32_t min = ReadInt(code_ + node + MinAt);
  std::int32_t max = ReadInt(code_ + node + MaxAt);
  std::int32_t passes = counts_[level];
  if (passes > 0 && marks_[MarkOf(node)] == pos_) return LoopLeave(node);  // an empty pass
  if (passes < min) return LoopPass(node);
  if (passes >= max) return LoopLeave(node);
  stack_.Push(Frame{node, pos_, 0}, *this);  // the other way, taken by Resume
  return code_[node] == opLoop ? LoopPass(node) : LoopLeave(node);
}

NodeRef TBacktracker::LoopPass(NodeRef node) {
  std::int32_t level = depth_;
  Set(UndoCount, level, counts_[level], counts_[level] + 1);
  std::int32_t mark = MarkOf(node);
  Set(UndoMark, mark, marks_[mark], pos_);
  return node + ReadInt(code_ + node + BackOffsetAt);  // the body's first node
}

NodeRef TBacktracker::LoopLeave(NodeRef node) {
  Set(UndoDepth, 0, depth_, depth_ - 1);
  return Next(node);
}

// opJumpBack closes a pass of the greedy "*" and "+" shapes:
//   star: A1 [X -> J -> A1] -> A2 [E] -> E   (J leads back to the opAlt A1)
//   plus: X -> A2 [J -> X] -> A3 [E] -> E    (J leads back into X, J = A2 + 5)
// After an empty pass it goes to the exit E instead of back.
NodeRef TBacktracker::JumpBack(NodeRef node) {
  NodeRef target = Next(node);
  std::int32_t mark = MarkOf(node);
  if (marks_[mark] != pos_) {
    Set(UndoMark, mark, marks_[mark], pos_);
    return target;
  }
  NodeRef choice = code_[target] == opAlt ? target : node - NodeHeader;
  NodeRef exit = Next(choice);
  if (exit == NoNode || code_[exit] != opAlt) return Fail;
  return exit + NodeHeader;
}

}  // namespace morvane
