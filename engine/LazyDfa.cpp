// The lazy DFA; see LazyDfa.h.
#include "engine/LazyDfa.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "engine/Analysis.h"
#include "engine/ReverseProgram.h"

namespace morvane {

using namespace prog;

namespace {

// The bits a DFA state keeps about the bytes just read ("near" the byte
// next to the position on the side already read, "far" the one before it;
// forward they lie before the position, backward after it).
enum TFlag : std::uint8_t {
  FlagEdge = 1,       // forward: the subject's start; backward: its end
  FlagNearWord = 2,
  FlagNearBreak = 4,
  FlagNearHead = 8,   // the paired separator's head
  FlagNearTail = 16,  // its tail
  FlagFarHead = 32,
  FlagFarTail = 64,
};

// What a byte is to the zero-width tests.
struct TByteFacts {
  bool word = false;
  bool brk = false;
  bool head = false;
  bool tail = false;
};

// The byte ahead of a position, as a transition reads it: `edge` is the
// subject's end forward (its terminating zero) and the place before its
// start backward.
struct TAhead {
  bool edge = false;
  TByteFacts facts;
};

// The partition of the bytes into classes that every set of the program and
// every zero-width test treats alike; the zero byte has a class of its own,
// the edge's.
struct TByteClasses {
  std::array<std::uint8_t, 256> of{};
  std::array<std::uint8_t, 256> example{};  // a byte of each class
  int count = 0;
};

class TClassBuilder {
 public:
  TClassBuilder() { label_.fill(0); }

  void Split(const TCharSet& set) {
    std::vector<int> renumber(2 * static_cast<std::size_t>(labels_), -1);
    int labels = 0;
    for (int c = 0; c < 256; ++c) {
      int& to = renumber[static_cast<std::size_t>(2 * label_[static_cast<std::size_t>(c)] + (InSet(set, static_cast<unsigned char>(c)) ? 1 : 0))];
      if (to < 0) to = labels++;
      label_[static_cast<std::size_t>(c)] = to;
    }
    labels_ = labels;
  }
  void SplitByte(unsigned char c) {
    TCharSet one{};
    AddToSet(one, c);
    Split(one);
  }

  TByteClasses Classes() const {
    TByteClasses out;
    out.count = labels_;
    for (int c = 255; c >= 0; --c) {
      out.of[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(label_[static_cast<std::size_t>(c)]);
      out.example[static_cast<std::size_t>(label_[static_cast<std::size_t>(c)])] = static_cast<std::uint8_t>(c);
    }
    return out;
  }

 private:
  std::array<int, 256> label_;
  int labels_ = 1;
};

// What the program's nodes ask of the DFA: the sets that split the bytes,
// and the zero-width tests in it.
struct TProgramNeeds {
  TByteClasses classes;
  bool input_start = false, input_end = false, line_start = false, line_end = false, word_edge = false;
  bool dot_pair = false;  // a '.' that must not split the paired separator
  bool deep_loops = false;
};

TProgramNeeds NeedsOf(const TDfaSettings& s) {
  TProgramNeeds needs;
  TClassBuilder classes;
  classes.SplitByte(0);
  classes.Split(*s.line_breaks);
  classes.Split(*s.word_chars);
  if (s.paired.set) {
    classes.SplitByte(s.paired.head);
    classes.SplitByte(s.paired.tail);
  }
  const std::uint8_t* code = s.program.data();
  auto size = static_cast<NodeRef>(s.program.size());
  std::vector<NodeRef> open_loops;
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code, node)) {
    while (!open_loops.empty() && open_loops.back() < node) open_loops.pop_back();
    std::uint8_t op = code[node];
    NodeRef operand = IsSimpleRepeat(op) ? RepeatOperand(code, node) : node;
    if (std::optional<TCharSet> set = IsSimpleOperand(code[operand]) ? OperandClass(code, operand, *s.flip) : std::nullopt)
      classes.Split(*set);
    switch (op) {
      case opLiteral: case opLiteralCI:
        for (const char* c = TextOf(code, node); *c != 0; ++c) {
          TCharSet set{};
          AddToSet(set, static_cast<unsigned char>(*c));
          if (op == opLiteralCI) AddToSet(set, (*s.flip)[static_cast<unsigned char>(*c)]);
          classes.Split(set);
        }
        if (code[node + OperandAt] == 0) needs.input_end = true;
        break;
      case opAnyNotBreak:
        needs.dot_pair = needs.dot_pair || (s.paired.set && !InSet(*s.line_breaks, s.paired.head));
        break;
      case opInputStart: needs.input_start = true; break;
      case opInputEnd: needs.input_end = true; break;
      case opLineStart: needs.line_start = true; break;
      case opLineEnd: needs.line_end = true; break;
      case opWordEdge: case opNotWordEdge: needs.word_edge = true; break;
      case opLoopEntry:
        if (open_loops.size() >= MaxLoopDepth) needs.deep_loops = true;
        open_loops.push_back(NextNode(code, node));
        break;
      default: break;
    }
  }
  needs.classes = classes.Classes();
  return needs;
}

// The flags each direction keeps, from the tests that read them.
std::uint8_t FlagsNeeded(const TProgramNeeds& needs, TDirection direction) {
  std::uint8_t flags = 0;
  if (direction == TDirection::Forward) {
    if (needs.input_start) flags |= FlagEdge;
    if (needs.line_start) flags |= FlagEdge | FlagFarHead | FlagNearTail | FlagNearHead | FlagNearBreak;
    if (needs.line_end) flags |= FlagNearHead;
  } else {
    if (needs.input_end) flags |= FlagEdge;
    if (needs.line_start) flags |= FlagNearTail;
    if (needs.line_end) flags |= FlagEdge | FlagNearHead | FlagFarTail | FlagNearTail | FlagNearBreak;
    if (needs.dot_pair) flags |= FlagNearHead | FlagFarTail;
  }
  if (needs.word_edge) flags |= FlagNearWord;
  // A far bit is the near one of the byte before: that one is kept too.
  if (flags & FlagFarHead) flags |= FlagNearHead;
  if (flags & FlagFarTail) flags |= FlagNearTail;
  return flags;
}

}  // namespace

// One direction's states and transitions. Forward it finds the end of the
// leftmost-first match; backward, from a match's end, its leftmost start.
class TDfaDirection {
 public:
  TDfaDirection(const TDfaSettings& settings, std::span<const std::uint8_t> program, TDirection direction,
                const TProgramNeeds& needs, bool idle_stops)
      : nfa_(TLinearSource{program, settings.flip, settings.line_breaks, settings.paired, direction}),
        direction_(direction),
        classes_(needs.classes),
        word_chars_(*settings.word_chars),
        line_breaks_(*settings.line_breaks),
        paired_(settings.paired),
        kept_flags_(FlagsNeeded(needs, direction)),
        idle_stops_(idle_stops) {
    stride_bits_ = 0;
    while ((1 << stride_bits_) < classes_.count) ++stride_bits_;
    Clear();
  }

  bool IdleStops() const { return idle_stops_; }

  // Forward: the end of the match that a search from `from` finds, -1 for
  // none, GaveUpAt when the cache thrashed. floor: where it last had nothing
  // alive before that end, so that the match begins there or later.
  std::int32_t FindEnd(const TSubject& subject, std::int32_t from, bool anchored, const TDfaCandidates& candidates,
                       TSearchMeter& meter, std::int32_t& floor);
  // Backward: the leftmost start from `from` on of a match that ends at `end`.
  std::int32_t FindStart(const TSubject& subject, std::int32_t end, std::int32_t from, TSearchMeter& meter);

  static constexpr std::int32_t GaveUpAt = -2;

 private:
  enum TStarts : std::uint8_t { NoStarts, StartOnce, StartEvery };
  struct TInfo {
    std::uint32_t kernel_at;
    std::uint32_t kernel_size;
    std::uint8_t flags;
    TStarts starts;
    bool matched;  // the closure that led here reached the end of the program
  };

  // A transition: the state's row (its number << stride_bits_) and tags.
  static constexpr std::uint32_t Unknown = 0xFFFFFFFFu;
  static constexpr std::uint32_t TagMatch = 1u << 30;  // a match ended before the byte just read
  static constexpr std::uint32_t TagDead = 1u << 29;   // nothing alive, no start to come
  static constexpr std::uint32_t TagIdle = 1u << 28;   // nothing alive, a start at every place
  static constexpr std::uint32_t TagFloor = TagIdle;
  static constexpr std::uint32_t RowMask = TagIdle - 1;

  void Clear();
  std::size_t Bytes() const;
  TByteFacts Facts(unsigned char c) const;
  TByteFacts EndFacts() const;
  std::uint8_t FlagsAt(const TSubject& subject, std::int32_t pos) const;
  std::uint8_t Shifted(std::uint8_t flags, unsigned char c) const;
  std::uint32_t StartRow(std::uint8_t flags, TStarts starts);
  std::uint32_t Transition(std::uint32_t row, unsigned char c, std::int32_t pos);
  static std::uint64_t Hash(std::uint8_t flags, TStarts starts, bool matched, std::span<const std::int32_t> kernel);
  std::uint32_t Intern(std::uint8_t flags, TStarts starts, bool matched, std::span<const std::int32_t> kernel);
  std::uint32_t Tagged(std::uint32_t state) const;
  std::uint32_t ClearKeeping(std::uint32_t row, std::int32_t pos);
  bool Close(std::int32_t id, std::uint8_t flags, const TAhead& ahead);
  static std::int32_t RunEnd(std::int32_t p, std::int32_t bound, const TSearchMeter& meter);
  bool Holds(TLinearState::Test test, std::uint8_t flags, const TAhead& ahead) const;
  void BeginSearch(std::int32_t pos);

  TLinearProgram nfa_;
  TDirection direction_;
  TByteClasses classes_;
  const TCharSet& word_chars_;
  const TCharSet& line_breaks_;
  TPairedSeparator paired_;
  std::uint8_t kept_flags_;
  bool idle_stops_;
  int stride_bits_ = 0;

  std::vector<TInfo> states_;
  std::vector<std::int32_t> kernels_;
  std::vector<std::uint32_t> table_;  // by state and class
  std::vector<std::int32_t> index_;   // open addressing over the states: their numbers, -1 free
  std::array<std::uint32_t, 2 * 128> start_rows_;  // by flags and whether a start comes at every place
  std::int32_t nfa_start_ = -1;

  // The work of a transition.
  std::vector<std::int32_t> pending_;
  std::vector<std::int32_t> leaves_;
  std::vector<std::int32_t> kernel_;
  std::vector<std::uint32_t> entered_;  // by linear state: the closure it was last entered in
  std::uint32_t closures_ = 0;
  std::int64_t looked_at_ = 0;  // linear states the transitions looked at, for the meter
  bool matched_ = false;
  std::vector<std::int32_t> saved_;

  // This search's clears, for giving up.
  int clears_ = 0;
  std::int32_t cleared_at_ = 0;
  std::size_t states_at_clear_ = 0;
  bool gave_up_ = false;
};

void TDfaDirection::Clear() {
  states_.clear();
  kernels_.clear();
  table_.clear();
  index_.assign(64, -1);
  start_rows_.fill(Unknown);
  nfa_.Clear();
  nfa_start_ = -1;
  entered_.clear();  // grows again with the linear-program states
}

std::size_t TDfaDirection::Bytes() const {
  return states_.size() * sizeof(TInfo) + kernels_.size() * sizeof(std::int32_t) +
         table_.size() * sizeof(std::uint32_t) + index_.size() * sizeof(std::int32_t) + nfa_.Bytes() +
         entered_.size() * sizeof(std::uint32_t);
}

TByteFacts TDfaDirection::Facts(unsigned char c) const {
  return TByteFacts{InSet(word_chars_, c), InSet(line_breaks_, c), paired_.set && c == paired_.head,
                    paired_.set && c == paired_.tail};
}

// The terminating zero: no character, but a pair whose tail is the zero
// byte ends on it.
TByteFacts TDfaDirection::EndFacts() const {
  return TByteFacts{false, false, paired_.set && paired_.head == 0, paired_.set && paired_.tail == 0};
}

std::uint8_t NearFlags(const TByteFacts& f) {
  return static_cast<std::uint8_t>((f.word ? FlagNearWord : 0) | (f.brk ? FlagNearBreak : 0) |
                                   (f.head ? FlagNearHead : 0) | (f.tail ? FlagNearTail : 0));
}

std::uint8_t FarFlags(const TByteFacts& f) {
  return static_cast<std::uint8_t>((f.head ? FlagFarHead : 0) | (f.tail ? FlagFarTail : 0));
}

// The flags of a search that begins at pos, from the bytes around it.
std::uint8_t TDfaDirection::FlagsAt(const TSubject& subject, std::int32_t pos) const {
  std::uint8_t flags = 0;
  auto facts = [&](std::int32_t at) { return at == subject.size ? EndFacts() : Facts(subject.bytes[at]); };
  if (direction_ == TDirection::Forward) {
    if (pos == 0) flags |= FlagEdge;
    if (pos >= 1) flags |= NearFlags(facts(pos - 1));
    if (pos >= 2) flags |= FarFlags(facts(pos - 2));
  } else {
    if (pos == subject.size) flags |= FlagEdge;
    flags |= NearFlags(facts(pos));
    if (pos + 1 <= subject.size) flags |= FarFlags(facts(pos + 1));
  }
  return flags & kept_flags_;
}

// The flags after byte c is read: c is near, what was near is far.
std::uint8_t TDfaDirection::Shifted(std::uint8_t flags, unsigned char c) const {
  std::uint8_t far = static_cast<std::uint8_t>(((flags & FlagNearHead) ? FlagFarHead : 0) |
                                               ((flags & FlagNearTail) ? FlagFarTail : 0));
  return static_cast<std::uint8_t>((NearFlags(Facts(c)) | far) & kept_flags_);
}

// The tests at a position, from the flags of the bytes read and the byte
// ahead, as TAnchorContext (Anchors.h) reads them from the subject. Each
// side reads only what it has: forward the pair before a '$' (head, then
// tail after it) would need the byte after next, and Takes leaves out the
// settings where it matters; backward, the pair before a '^'.
bool TDfaDirection::Holds(TLinearState::Test test, std::uint8_t flags, const TAhead& ahead) const {
  const TByteFacts& a = ahead.facts;
  bool edge = (flags & FlagEdge) != 0;
  bool near_word = (flags & FlagNearWord) != 0, near_break = (flags & FlagNearBreak) != 0;
  bool near_head = (flags & FlagNearHead) != 0, near_tail = (flags & FlagNearTail) != 0;
  if (direction_ == TDirection::Forward) {
    switch (test) {
      case TLinearState::InputStart: return edge;
      case TLinearState::InputEnd: return ahead.edge;
      case TLinearState::LineStart:
        return edge || ((flags & FlagFarHead) && near_tail) || (!(near_head && a.tail) && near_break);
      case TLinearState::LineEnd: return ahead.edge || (!(near_head && a.tail) && a.brk);
      case TLinearState::WordEdge: return near_word != a.word;
      case TLinearState::NotWordEdge: return near_word == a.word;
      case TLinearState::NoTailHere: return !a.tail;
      case TLinearState::NotAtPair: break;  // only backward
    }
  } else {
    switch (test) {
      case TLinearState::InputStart: return ahead.edge;
      case TLinearState::InputEnd: return edge;
      case TLinearState::LineStart: return ahead.edge || (!(a.head && near_tail) && a.brk);
      case TLinearState::LineEnd:
        return edge || (near_head && (flags & FlagFarTail)) || (!(a.head && near_tail) && near_break);
      case TLinearState::WordEdge: return near_word != a.word;
      case TLinearState::NotWordEdge: return near_word == a.word;
      case TLinearState::NotAtPair: return !(near_head && (flags & FlagFarTail));
      case TLinearState::NoTailHere: break;  // only forward
    }
  }
  assert(false && "a test this direction's states never hold");
  return false;
}

void TDfaDirection::BeginSearch(std::int32_t pos) {
  clears_ = 0;
  cleared_at_ = pos;
  states_at_clear_ = states_.size();
  gave_up_ = false;
}

std::uint32_t TDfaDirection::Tagged(std::uint32_t state) const {
  const TInfo& info = states_[state];
  std::uint32_t row = state << stride_bits_;
  if (info.matched) row |= TagMatch;
  if (info.kernel_size == 0 && info.starts == NoStarts) row |= TagDead;
  if (info.kernel_size == 0 && info.starts == StartEvery && idle_stops_) row |= TagIdle;
  return row;
}

// The hash of a state by its parts.
std::uint64_t TDfaDirection::Hash(std::uint8_t flags, TStarts starts, bool matched, std::span<const std::int32_t> kernel) {
  std::uint64_t h = (static_cast<std::uint64_t>(flags) << 8 | starts << 1 | (matched ? 1 : 0)) * 0x9E3779B97F4A7C15ull;
  for (std::int32_t id : kernel) h = (h ^ static_cast<std::uint32_t>(id)) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 29);
}

std::uint32_t TDfaDirection::Intern(std::uint8_t flags, TStarts starts, bool matched,
                                    std::span<const std::int32_t> kernel) {
  std::size_t mask = index_.size() - 1;
  std::size_t i = Hash(flags, starts, matched, kernel) & mask;
  for (; index_[i] >= 0; i = (i + 1) & mask) {
    const TInfo& info = states_[static_cast<std::size_t>(index_[i])];
    if (info.flags == flags && info.starts == starts && info.matched == matched && info.kernel_size == kernel.size() &&
        std::equal(kernel.begin(), kernel.end(), kernels_.begin() + info.kernel_at))
      return Tagged(static_cast<std::uint32_t>(index_[i]));
  }
  auto state = static_cast<std::uint32_t>(states_.size());
  states_.push_back(TInfo{static_cast<std::uint32_t>(kernels_.size()), static_cast<std::uint32_t>(kernel.size()), flags,
                          starts, matched});
  kernels_.insert(kernels_.end(), kernel.begin(), kernel.end());
  table_.resize(table_.size() + (std::size_t{1} << stride_bits_), Unknown);
  index_[i] = static_cast<std::int32_t>(state);
  if (2 * states_.size() > index_.size()) {  // at most half full
    std::vector<std::int32_t> grown(2 * index_.size(), -1);
    for (std::int32_t s : index_) {
      if (s < 0) continue;
      const TInfo& info = states_[static_cast<std::size_t>(s)];
      std::size_t j = Hash(info.flags, info.starts, info.matched, {kernels_.data() + info.kernel_at, info.kernel_size}) &
                      (grown.size() - 1);
      while (grown[j] >= 0) j = (j + 1) & (grown.size() - 1);
      grown[j] = s;
    }
    index_ = std::move(grown);
  }
  return Tagged(state);
}

std::uint32_t TDfaDirection::StartRow(std::uint8_t flags, TStarts starts) {
  std::uint32_t& row = start_rows_[static_cast<std::size_t>(flags) * 2 + (starts == StartEvery ? 1 : 0)];
  if (row == Unknown) row = Intern(flags, starts, false, {});
  return row;
}

// Empties the cache but for the state of `row`, which comes back under a
// new row; counts the clear, and gives up when they come too fast.
std::uint32_t TDfaDirection::ClearKeeping(std::uint32_t row, std::int32_t pos) {
  std::int64_t read = pos > cleared_at_ ? pos - cleared_at_ : cleared_at_ - pos;
  std::int64_t made = static_cast<std::int64_t>(states_.size() - std::min(states_.size(), states_at_clear_));
  if (++clears_ >= MinClearsToGiveUp && read < MinBytesPerState * made) gave_up_ = true;
  const TInfo info = states_[row >> stride_bits_];
  saved_.clear();
  std::vector<std::size_t> ends;
  for (std::uint32_t k = 0; k < info.kernel_size; ++k) {
    nfa_.AppendKey(kernels_[info.kernel_at + k], saved_);
    ends.push_back(saved_.size());
  }
  Clear();
  kernel_.clear();
  std::size_t from = 0;
  for (std::size_t end : ends) {
    kernel_.push_back(nfa_.Find({saved_.data() + from, end - from}));
    from = end;
  }
  std::uint32_t kept = Intern(info.flags, info.starts, info.matched, kernel_) & RowMask;
  cleared_at_ = pos;
  states_at_clear_ = states_.size();
  if (Bytes() > DfaCacheBytes) gave_up_ = true;  // one state alone fills the cache
  return kept;
}

// The closure of linear state id in the order of preference: the states
// that consume go to leaves_. True when forward it reached the end of the
// program, which stops every state after it.
bool TDfaDirection::Close(std::int32_t id, std::uint8_t flags, const TAhead& ahead) {
  pending_.clear();
  pending_.push_back(id);
  while (!pending_.empty()) {
    std::int32_t at = pending_.back();
    pending_.pop_back();
    auto slot = static_cast<std::size_t>(at);
    if (slot >= entered_.size()) entered_.resize(std::max(2 * entered_.size(), nfa_.Size()), 0);
    if (entered_[slot] == closures_) continue;
    entered_[slot] = closures_;
    ++looked_at_;
    const TLinearState state = nfa_.State(at);
    switch (state.kind) {
      case TLinearState::Byte: leaves_.push_back(at); break;
      case TLinearState::Match:
        matched_ = true;
        if (direction_ == TDirection::Forward) return true;
        break;
      case TLinearState::Fail: case TLinearState::LoopError: break;
      case TLinearState::Split: {
        std::int32_t first = nfa_.Next(at);
        pending_.push_back(nfa_.Other(at));
        pending_.push_back(first);
        break;
      }
      case TLinearState::Save: pending_.push_back(nfa_.Next(at)); break;
      case TLinearState::Assert:
        if (Holds(state.test, flags, ahead)) pending_.push_back(nfa_.Next(at));
        break;
    }
  }
  return false;
}

// The transition of the state at `row` on byte c, read at pos: made and
// kept in the table.
std::uint32_t TDfaDirection::Transition(std::uint32_t row, unsigned char c, std::int32_t pos) {
  if (Bytes() > DfaCacheBytes) {
    row = ClearKeeping(row, pos);
    if (gave_up_) return Unknown;
  }
  const TInfo info = states_[row >> stride_bits_];
  TAhead ahead;
  ahead.edge = c == 0;
  if (!ahead.edge) ahead.facts = Facts(c);
  else if (direction_ == TDirection::Forward) ahead.facts = EndFacts();
  if (++closures_ == 0) {  // the marks wrapped around
    std::fill(entered_.begin(), entered_.end(), 0);
    closures_ = 1;
  }
  matched_ = false;
  leaves_.clear();
  bool stopped = false;
  for (std::uint32_t k = 0; k < info.kernel_size && !stopped; ++k)
    stopped = Close(kernels_[info.kernel_at + k], info.flags, ahead);
  if (!stopped && info.starts != NoStarts) {
    if (nfa_start_ < 0) nfa_start_ = nfa_.Start();
    Close(nfa_start_, info.flags, ahead);
  }
  // The states that consume c, each once, in order.
  kernel_.clear();
  if (!ahead.edge) {
    if (++closures_ == 0) {
      std::fill(entered_.begin(), entered_.end(), 0);
      closures_ = 1;
    }
    for (std::int32_t leaf : leaves_) {
      if (!InSet(nfa_.Set(nfa_.State(leaf).set), c)) continue;
      std::int32_t to = nfa_.Next(leaf);
      auto slot = static_cast<std::size_t>(to);
      if (slot >= entered_.size()) entered_.resize(std::max(2 * entered_.size(), nfa_.Size()), 0);
      if (entered_[slot] == closures_) continue;
      entered_[slot] = closures_;
      kernel_.push_back(to);
    }
    // Backward only the set counts: one order of it is kept.
    if (direction_ == TDirection::Backward) std::sort(kernel_.begin(), kernel_.end());
  }
  TStarts starts = NoStarts;
  if (info.starts == StartEvery && !ahead.edge && !(matched_ && direction_ == TDirection::Forward)) starts = StartEvery;
  std::uint8_t flags = ahead.edge ? 0 : Shifted(info.flags, c);
  std::uint32_t to = Intern(flags, starts, matched_, kernel_);
  table_[row + classes_.of[c]] = to;
  return to;
}

// Where a run of bytes read forward without spending ends: as far as the
// meter lets the search go before it looks again, at most to bound.
std::int32_t TDfaDirection::RunEnd(std::int32_t p, std::int32_t bound, const TSearchMeter& meter) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(bound, p + std::max<std::int64_t>(1, meter.UntilLook())));
}

std::int32_t TDfaDirection::FindEnd(const TSubject& subject, std::int32_t from, bool anchored,
                                    const TDfaCandidates& candidates, TSearchMeter& meter, std::int32_t& floor) {
  BeginSearch(from);
  const unsigned char* bytes = subject.bytes;
  std::int32_t p = from;
  // Every path alive began at or after the last place where none was.
  std::int32_t idle_at = from;
  bool skips = idle_stops_ && !anchored && candidates.next != nullptr;
  auto skip_to = [&](std::int32_t at) { return candidates.next(candidates.context, at); };
  if (skips && (p = skip_to(p)) < 0) return -1;
  idle_at = p;
  std::uint32_t row = StartRow(FlagsAt(subject, p), anchored ? StartOnce : StartEvery) & RowMask;
  std::int32_t end = -1;
  // Bytes are spent at the end of each run; the terminating zero leads to a
  // dead state, so p stays within the subject.
  std::int32_t run_from = p, run_end = RunEnd(p, subject.size + 1, meter);
  auto spend = [&] { meter.Spend(p - run_from + std::exchange(looked_at_, 0)); };
  for (;;) {
    if (p >= run_end) {
      spend();
      run_from = p;
      run_end = RunEnd(p, subject.size + 1, meter);
    }
    std::uint32_t to = table_[row + classes_.of[bytes[p]]];
    if (to >= TagFloor) {
      if (to == Unknown) {
        to = Transition(row, bytes[p], p);
        if (gave_up_) return GaveUpAt;
      }
      if (to & TagMatch) {
        end = p;
        floor = idle_at;
      }
      if (to & TagDead) {
        spend();
        return end;
      }
      if ((to & TagIdle) && skips) {  // nothing alive: on to the next place a match can begin
        ++p;
        spend();
        if ((p = skip_to(p)) < 0) return end;
        idle_at = p;
        row = StartRow(FlagsAt(subject, p), StartEvery) & RowMask;
        run_from = p;
        run_end = RunEnd(p, subject.size + 1, meter);
        continue;
      }
      to &= RowMask;
    }
    row = to;
    ++p;
  }
}

std::int32_t TDfaDirection::FindStart(const TSubject& subject, std::int32_t end, std::int32_t from,
                                      TSearchMeter& meter) {
  BeginSearch(end);
  const unsigned char* bytes = subject.bytes;
  std::uint32_t row = StartRow(FlagsAt(subject, end), StartOnce) & RowMask;
  std::int32_t start = -1;
  std::int64_t read = 0, run = std::max<std::int64_t>(1, meter.UntilLook());
  for (std::int32_t p = end;; --p) {
    if (read >= run) {
      meter.Spend(read + std::exchange(looked_at_, 0));
      read = 0;
      run = std::max<std::int64_t>(1, meter.UntilLook());
    }
    ++read;
    // Before the search's start the byte is only looked at, for the tests at `from`.
    unsigned char c = p > 0 ? bytes[p - 1] : 0;
    std::uint32_t to = table_[row + classes_.of[c]];
    if (to >= TagFloor) {
      if (to == Unknown) {
        to = Transition(row, c, p);
        if (gave_up_) return GaveUpAt;
      }
      if (to & TagMatch) start = p;
      if (to & TagDead) break;
      to &= RowMask;
    }
    if (p == from) break;
    row = to;
  }
  meter.Spend(read + std::exchange(looked_at_, 0));
  return start;
}

// ---- The two directions together ----

TLazyDfa::TLazyDfa() = default;
TLazyDfa::~TLazyDfa() = default;

bool TLazyDfa::Takes(const TDfaSettings& settings) {
  if (!TakesLinearPath(settings.program)) return false;
  TProgramNeeds needs = NeedsOf(settings);
  const TPairedSeparator& paired = settings.paired;
  if (needs.deep_loops) return false;
  if (paired.set && needs.line_end && !InSet(*settings.line_breaks, paired.head)) return false;
  if (paired.set && needs.line_start && !InSet(*settings.line_breaks, paired.tail)) return false;
  return !ReverseProgram(settings.program).empty();  // a program of the compiler's shapes
}

void TLazyDfa::Bind(const TDfaInput& input) {
  input_ = input;
  bool idle_stops = input.candidates.next != nullptr;
  if (forward_ && program_number_ == input.program_number && forward_->IdleStops() == idle_stops) return;
  program_number_ = input.program_number;
  TProgramNeeds needs = NeedsOf(input.settings);
  reversed_ = ReverseProgram(input.settings.program);
  forward_ = std::make_unique<TDfaDirection>(input.settings, input.settings.program, TDirection::Forward, needs, idle_stops);
  backward_ = std::make_unique<TDfaDirection>(input.settings, reversed_, TDirection::Backward, needs, false);
}

TDfaAnswer TLazyDfa::Find(std::int32_t from) {
  const TSubject& subject = input_.subject;
  TSearchMeter unmetered;
  TSearchMeter& meter = input_.meter != nullptr ? *input_.meter : unmetered;
  std::int32_t floor = from;
  std::int32_t end = forward_->FindEnd(subject, from, input_.anchored, input_.candidates, meter, floor);
  if (end == TDfaDirection::GaveUpAt) return {TDfaAnswer::GaveUp};
  if (end < 0) return {TDfaAnswer::NoMatch};
  if (input_.anchored) return {TDfaAnswer::Match, from, end};
  std::int32_t start = backward_->FindStart(subject, end, floor, meter);
  // A start is always found: the forward match is one.
  assert(start != -1 && "the backward pass finds no start of a match the forward pass found");
  if (start < 0) return {TDfaAnswer::GaveUp};
  return {TDfaAnswer::Match, start, end};
}

}  // namespace morvane
