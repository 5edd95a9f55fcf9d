// The states of the linear-time matchers, made on demand; see LinearProgram.h.
#include "engine/LinearProgram.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Analysis.h"

namespace morvane {

using namespace prog;

namespace {

bool IsEmptyText(const std::uint8_t* code, NodeRef node) {
  return (code[node] == opLiteral || code[node] == opLiteralCI) && code[node + OperandAt] == 0;
}

// The highest count that a loop or repeat can tell apart: its maximum, or
// with an open maximum its minimum (every count from there on behaves alike).
std::int32_t CountsKept(std::int32_t min, std::int32_t max) { return max >= UnboundedCount ? min : max; }

// Where a pass of the complex repeat that `node` ends begins: the loop body,
// or the jump's target.
NodeRef PassStart(const std::uint8_t* code, NodeRef node) {
  return code[node] == opJumpBack ? NextNode(code, node) : node + ReadInt(code + node + BackOffsetAt);
}

// The key of the state that every way to no node leads to.
constexpr std::int32_t FailKey[] = {NoNode, 0, 0};

std::uint64_t HashKey(std::span<const std::int32_t> key) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  for (std::int32_t v : key) {
    h ^= static_cast<std::uint32_t>(v);
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

}  // namespace

bool TakesLinearPath(std::span<const std::uint8_t> program) {
  const std::uint8_t* code = program.data();
  auto size = static_cast<NodeRef>(program.size());
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code, node)) {
    std::uint8_t op = code[node];
    if (IsBackRef(op) || (IsSimpleRepeat(op) && IsBackRef(code[RepeatOperand(code, node)]))) return false;
  }
  return true;
}

TLinearProgram::TLinearProgram(const TLinearSource& source)
    : code_(source.program.data()),
      size_(source.program.size()),
      flip_(*source.flip),
      line_breaks_(*source.line_breaks),
      paired_(source.paired),
      direction_(source.direction) {
  // One walk over the nodes: the groups, the loops nested too deep, and
  // the passes that can consume nothing (an empty text between where a pass
  // begins and where it ends).
  std::vector<NodeRef> empty_texts;
  std::vector<NodeRef> open_loops;  // the loop nodes of the loops around the node
  auto size = static_cast<NodeRef>(size_);
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code_, node)) {
    while (!open_loops.empty() && open_loops.back() < node) open_loops.pop_back();
    std::uint8_t op = code_[node];
    if (IsOpen(op)) slots_ = std::max(slots_, 2 * (op - opOpenBase) + 2);
    if (IsClose(op)) slots_ = std::max(slots_, 2 * (op - opCloseBase) + 2);
    if (IsEmptyText(code_, node)) empty_texts.push_back(node);
    if (op == opLoopEntry) {
      if (open_loops.size() >= MaxLoopDepth) too_deep_ = true;
      open_loops.push_back(NextNode(code_, node));
    }
    if (IsPassEnd(op) && direction_ == TDirection::Forward) {
      auto first = std::lower_bound(empty_texts.begin(), empty_texts.end(), PassStart(code_, node));
      if (first != empty_texts.end() && *first <= node) zero_width_ends_.push_back(node);
    }
  }
  Clear();
}

std::size_t TLinearProgram::Bytes() const {
  return states_.size() * sizeof(TLinearState) + key_at_.size() * sizeof(std::int32_t) +
         keys_.size() * sizeof(std::int32_t) + slots_table_.size() * sizeof(std::int32_t) +
         sets_.size() * sizeof(TCharSet);
}

void TLinearProgram::Clear() {
  states_.clear();
  keys_.clear();
  key_at_.assign(1, 0);
  slots_table_.assign(64, -1);
}

std::int32_t TLinearProgram::Start() {
  TKey key{FirstNode, 0, 0};
  return Resolve(std::move(key));
}

void TLinearProgram::AppendKey(std::int32_t id, std::vector<std::int32_t>& keys) const {
  auto at = static_cast<std::size_t>(key_at_[static_cast<std::size_t>(id)]);
  auto end = static_cast<std::size_t>(key_at_[static_cast<std::size_t>(id) + 1]);
  keys.insert(keys.end(), keys_.begin() + static_cast<std::ptrdiff_t>(at), keys_.begin() + static_cast<std::ptrdiff_t>(end));
}

std::int32_t TLinearProgram::Find(std::span<const std::int32_t> key) { return Resolve(TKey(key.begin(), key.end())); }

// The way `way` of state id, found from its key and made into a state.
std::int32_t TLinearProgram::Follow(std::int32_t id, int way) {
  auto at = static_cast<std::size_t>(key_at_[static_cast<std::size_t>(id)]);
  auto end = static_cast<std::size_t>(key_at_[static_cast<std::size_t>(id) + 1]);
  TKey own(keys_.begin() + static_cast<std::ptrdiff_t>(at), keys_.begin() + static_cast<std::ptrdiff_t>(end));
  Classify(own.data(), own.size());
  std::int32_t to = Resolve(std::move(ways_[way]));
  TLinearState& state = states_[static_cast<std::size_t>(id)];
  (way == 0 ? state.next : state.other) = to;
  return to;
}

// The state of a key, past every jump: found, or made from its draft.
std::int32_t TLinearProgram::Resolve(TKey key) {
  // A chain of jumps visits each node at most twice (a second time only
  // after an empty pass, whose mark then sends it on), so a longer one is a
  // ring that only a corrupt program can hold.
  const std::size_t most = 2 * size_ + 16;
  for (std::size_t steps = 0;; ++steps) {
    if (key[NodeAt] < 0 || steps > most) key.assign(std::begin(FailKey), std::end(FailKey));
    // Probe first: most ways lead to a state already made.
    std::uint64_t hash = HashKey(key);
    std::size_t mask = slots_table_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      std::int32_t id = slots_table_[i];
      if (id < 0) break;
      auto at = static_cast<std::size_t>(key_at_[static_cast<std::size_t>(id)]);
      auto end = static_cast<std::size_t>(key_at_[static_cast<std::size_t>(id) + 1]);
      if (end - at == key.size() && std::equal(key.begin(), key.end(), keys_.begin() + static_cast<std::ptrdiff_t>(at)))
        return id;
    }
    Classify(key.data(), key.size());
    if (!draft_.jump) return Intern(key);
    key = std::move(ways_[0]);
  }
}

// Makes the state of the key just classified.
std::int32_t TLinearProgram::Intern(std::span<const std::int32_t> key) {
  auto id = static_cast<std::int32_t>(states_.size());
  TLinearState state = draft_.state;
  state.next = -1;
  state.other = -1;
  states_.push_back(state);
  keys_.insert(keys_.end(), key.begin(), key.end());
  key_at_.push_back(static_cast<std::int32_t>(keys_.size()));
  if (2 * states_.size() > slots_table_.size()) {  // keep the table at most half full
    std::vector<std::int32_t> grown(2 * slots_table_.size(), -1);
    std::size_t mask = grown.size() - 1;
    for (std::size_t s = 0; s + 1 < states_.size(); ++s) {
      auto at = static_cast<std::size_t>(key_at_[s]);
      auto end = static_cast<std::size_t>(key_at_[s + 1]);
      std::size_t i = HashKey({keys_.data() + at, end - at}) & mask;
      while (grown[i] >= 0) i = (i + 1) & mask;
      grown[i] = static_cast<std::int32_t>(s);
    }
    slots_table_ = std::move(grown);
  }
  std::size_t mask = slots_table_.size() - 1;
  std::size_t i = HashKey(key) & mask;
  while (slots_table_[i] >= 0) i = (i + 1) & mask;
  slots_table_[i] = id;
  return id;
}

std::int32_t TLinearProgram::SetId(const TCharSet& set) {
  auto [at, added] = set_index_.try_emplace(std::string(reinterpret_cast<const char*>(set.data()), set.size()),
                                             static_cast<std::int32_t>(sets_.size()));
  if (added) sets_.push_back(set);
  return at->second;
}

std::int32_t TLinearProgram::MarkOf(NodeRef node) const {
  auto at = std::lower_bound(zero_width_ends_.begin(), zero_width_ends_.end(), node);
  return at != zero_width_ends_.end() && *at == node ? static_cast<std::int32_t>(at - zero_width_ends_.begin()) : -1;
}

// ---- Drafts: what a key makes ----

// The key of a way: the same counts and marks at another node and place.
TLinearProgram::TKey& TLinearProgram::Way(const std::int32_t* key, std::size_t size, NodeRef node, std::int32_t place) {
  TKey& way = ways_[draft_.ways++];
  way.assign(key, key + size);
  way[NodeAt] = node;
  way[PlaceAt] = place;
  return way;
}

// The key of the way after a byte is consumed: no pass began there.
TLinearProgram::TKey& TLinearProgram::Consumed(const std::int32_t* key, std::size_t size, NodeRef node,
                                               std::int32_t place) {
  TKey& way = Way(key, size, node, place);
  way.resize(CountsAt + static_cast<std::size_t>(way[DepthAt]));
  return way;
}

void TLinearProgram::Byte(const TCharSet& set) {
  TCharSet bytes = set;
  bytes[0] &= 0xFE;  // the terminating zero is never consumed
  draft_.state.kind = TLinearState::Byte;
  draft_.state.set = SetId(bytes);
}

void TLinearProgram::Assert(TLinearState::Test test) {
  draft_.state.kind = TLinearState::Assert;
  draft_.state.test = test;
}

// A choice between the two ways drafted, in their order unless swapped.
void TLinearProgram::SplitWays(bool swapped) {
  draft_.state.kind = TLinearState::Split;
  if (swapped) std::swap(ways_[0], ways_[1]);
}

void TLinearProgram::Classify(const std::int32_t* key, std::size_t size) {
  draft_ = TDraft{};
  NodeRef node = key[NodeAt];
  if (node < 0) return;  // Fail
  std::uint8_t op = code_[node];
  NodeRef next = NextNode(code_, node);
  if (IsOpen(op) || IsClose(op)) {
    draft_.state.kind = TLinearState::Save;
    draft_.state.slot = static_cast<std::uint8_t>(IsOpen(op) ? 2 * (op - opOpenBase) : 2 * (op - opCloseBase) + 1);
    Way(key, size, next);
    return;
  }
  switch (op) {
    case opEnd: draft_.state.kind = TLinearState::Match; return;
    case opAlt:
      Way(key, size, node + NodeHeader);
      if (next != NoNode && code_[next] == opAlt) {
        Way(key, size, next);
        return SplitWays(false);
      }
      return Jump();
    case opEmpty: case opComment:
      Way(key, size, next);
      return Jump();
    case opJumpBack: return ClassifyJumpBack(key, size);
    case opLoopEntry: {
      if (key[DepthAt] >= MaxLoopDepth) {
        draft_.state.kind = TLinearState::LoopError;
        return;
      }
      TKey& entered = Way(key, size, next);
      entered.insert(entered.begin() + CountsAt + entered[DepthAt], 0);
      ++entered[DepthAt];
      return Jump();
    }
    case opLoop: case opLoopLazy: return ClassifyLoop(key, size);
    case opStar: case opPlus: case opCount: case opStarLazy: case opPlusLazy: case opCountLazy:
      return ClassifyRepeat(key, size);
    case opLiteral: case opLiteralCI: return ClassifyLiteral(key, size);
    case opAnyNotBreak: return ClassifyAnyNotBreak(key, size);
    case opInputStart: Assert(TLinearState::InputStart); break;
    case opInputEnd: Assert(TLinearState::InputEnd); break;
    case opLineStart: Assert(TLinearState::LineStart); break;
    case opLineEnd: Assert(TLinearState::LineEnd); break;
    case opWordEdge: Assert(TLinearState::WordEdge); break;
    case opNotWordEdge: Assert(TLinearState::NotWordEdge); break;
    default:
      if (std::optional<TCharSet> set = IsSimpleOperand(op) ? OperandClass(code_, node, flip_) : std::nullopt) {
        Byte(*set);
        Consumed(key, size, next);
      }
      return;  // else a back reference, or a node the program should not hold: Fail
  }
  Way(key, size, next);
}

// A text: one byte a place; an empty text matches at the end only.
void TLinearProgram::ClassifyLiteral(const std::int32_t* key, std::size_t size) {
  NodeRef node = key[NodeAt];
  std::int32_t place = key[PlaceAt];
  const char* text = TextOf(code_, node);
  auto length = static_cast<std::int32_t>(std::strlen(text));
  NodeRef next = NextNode(code_, node);
  if (length == 0) {
    Assert(TLinearState::InputEnd);
    Way(key, size, next);
    return;
  }
  auto c = static_cast<unsigned char>(text[place]);
  TCharSet set{};
  AddToSet(set, c);
  if (code_[node] == opLiteralCI) AddToSet(set, flip_[c]);
  Byte(set);
  if (place + 1 < length)
    Consumed(key, size, node, place + 1);
  else
    Consumed(key, size, next);
}

// '.' without s: a byte that is no line break and does not begin the paired
// separator. Forward, where the pair's head is no line break, that is found
// one byte late: the head is consumed by a way of its own, which then tests
// that the tail does not follow. Backward, the pair test comes after the
// byte, when both of the pair's bytes have been seen.
void TLinearProgram::ClassifyAnyNotBreak(const std::int32_t* key, std::size_t size) {
  NodeRef node = key[NodeAt];
  NodeRef next = NextNode(code_, node);
  TCharSet set;
  set.fill(0xFF);
  for (std::size_t i = 0; i < set.size(); ++i) set[i] &= static_cast<std::uint8_t>(~line_breaks_[i]);
  bool pair_matters = paired_.set && InSet(set, paired_.head);
  if (!pair_matters) {
    Byte(set);
    Consumed(key, size, next);
    return;
  }
  if (direction_ == TDirection::Backward) {
    if (key[PlaceAt] == 0) {
      Byte(set);
      Consumed(key, size, node, 1);
    } else {
      Assert(TLinearState::NotAtPair);
      Way(key, size, next);
    }
    return;
  }
  TCharSet head{};
  AddToSet(head, paired_.head);
  switch (key[PlaceAt]) {
    case 0:
      Way(key, size, node, 1);
      Way(key, size, node, 2);
      return SplitWays(false);
    case 1:
      set[paired_.head >> 3] &= static_cast<std::uint8_t>(~(1u << (paired_.head & 7)));
      Byte(set);
      Consumed(key, size, next);
      return;
    case 2:
      Byte(head);
      Consumed(key, size, node, 3);
      return;
    default:
      Assert(TLinearState::NoTailHere);
      Way(key, size, next);
      return;
  }
}

// A simple repeat: place 2k decides after k repetitions, place 2k + 1
// consumes the next one.
void TLinearProgram::ClassifyRepeat(const std::int32_t* key, std::size_t size) {
  NodeRef node = key[NodeAt];
  TRepeatBounds bounds = RepeatBounds(code_, node);
  std::int32_t place = key[PlaceAt];
  std::int32_t taken = place / 2;
  if (place % 2 == 1) {
    std::optional<TCharSet> set = OperandClass(code_, RepeatOperand(code_, node), flip_);
    if (!set) return;  // Fail
    Byte(*set);
    Consumed(key, size, node, 2 * std::min(taken + 1, CountsKept(bounds.min, bounds.max)));
    return;
  }
  if (taken < bounds.min) {
    Way(key, size, node, place + 1);
    return Jump();
  }
  if (taken >= bounds.max) {
    Way(key, size, NextNode(code_, node));
    return Jump();
  }
  Way(key, size, node, place + 1);
  Way(key, size, NextNode(code_, node));
  SplitWays(!bounds.greedy);
}

// The closing node of a counted loop, at the count of its level. After a
// pass that consumed nothing the loop is left, as the backtracker leaves it.
void TLinearProgram::ClassifyLoop(const std::int32_t* key, std::size_t size) {
  std::int32_t depth = key[DepthAt];
  if (depth == 0) return;  // a loop node outside every loop (1015 for the backtracker): Fail
  NodeRef node = key[NodeAt];
  std::int32_t min = ReadInt(code_ + node + MinAt), max = ReadInt(code_ + node + MaxAt);
  std::size_t level = CountsAt + static_cast<std::size_t>(depth) - 1;
  std::int32_t passes = key[level];
  std::int32_t mark = MarkOf(node);
  std::size_t marks_at = CountsAt + static_cast<std::size_t>(depth);
  bool marked = mark >= 0 && std::binary_search(key + marks_at, key + size, mark);
  auto leave = [&] {
    TKey& way = Way(key, size, NextNode(code_, node));
    way.erase(way.begin() + static_cast<std::ptrdiff_t>(level));
    --way[DepthAt];
  };
  auto pass = [&] {
    TKey& way = Way(key, size, node + ReadInt(code_ + node + BackOffsetAt));
    // A loop whose passes can be empty tells apart whether any began.
    std::int32_t kept = CountsKept(min, max);
    if (mark >= 0) kept = std::max(kept, 1);
    way[level] = std::min(passes + 1, kept);
    if (mark >= 0 && !marked) way.insert(std::upper_bound(way.begin() + static_cast<std::ptrdiff_t>(marks_at), way.end(), mark), mark);
  };
  if (passes > 0 && marked) {
    leave();
    return Jump();
  }
  if (passes < min || passes >= max) {
    (passes < min) ? pass() : leave();
    return Jump();
  }
  pass();
  leave();
  SplitWays(code_[node] == opLoopLazy);
}

// opJumpBack closes a pass of the greedy '*' and '+' shapes. After a pass
// that consumed nothing it goes to the shape's exit, as the backtracker does
// (Backtracker.cpp, JumpBack).
void TLinearProgram::ClassifyJumpBack(const std::int32_t* key, std::size_t size) {
  NodeRef node = key[NodeAt];
  NodeRef target = NextNode(code_, node);
  std::int32_t mark = MarkOf(node);
  auto marks_at = static_cast<std::size_t>(CountsAt + key[DepthAt]);
  Jump();
  if (mark < 0) {
    Way(key, size, target);
    return;
  }
  if (!std::binary_search(key + marks_at, key + size, mark)) {
    TKey& way = Way(key, size, target);
    way.insert(std::upper_bound(way.begin() + static_cast<std::ptrdiff_t>(marks_at), way.end(), mark), mark);
    return;
  }
  NodeRef choice = target != NoNode && code_[target] == opAlt ? target : node - NodeHeader;
  NodeRef exit = NextNode(code_, choice);
  Way(key, size, exit == NoNode || code_[exit] != opAlt ? NoNode : exit + NodeHeader);
}

}  // namespace morvane
