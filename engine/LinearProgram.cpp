// Unrolling the byte program into the states of the linear matcher; see
// LinearProgram.h.
#include "engine/LinearProgram.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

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

// a * b, or past `most` as most + 1 (a and b at most most + 1).
std::int64_t Times(std::int64_t a, std::int64_t b, std::int64_t most) {
  return b != 0 && a > (most + 1) / b ? most + 1 : std::min(most + 1, a * b);
}

// Where a pass of the complex repeat that `node` ends begins: the loop body,
// or the jump's target.
NodeRef PassStart(const std::uint8_t* code, NodeRef node) {
  return code[node] == opJumpBack ? NextNode(code, node) : node + ReadInt(code + node + BackOffsetAt);
}

}  // namespace

bool TakesLinearPath(std::span<const std::uint8_t> program) {
  const std::uint8_t* code = program.data();
  auto size = static_cast<NodeRef>(program.size());
  const std::int64_t budget = LinearStateBudget(program.size());
  // The counts of a loop as its nodes see them: the loop node from 0 to the
  // highest kept, its body from 1 (a pass is counted when it begins).
  struct TOpenLoop {
    NodeRef end;          // the loop node, the last node of the region
    std::int64_t outer;   // the count products of the loops around it
    std::int64_t kept;    // the highest count it tells apart
    std::int64_t most;
    std::int64_t Body() const { return Times(outer, std::max<std::int64_t>(1, kept), most); }
    std::int64_t Node() const { return Times(outer, kept + 1, most); }
  };
  std::vector<TOpenLoop> open;
  std::vector<NodeRef> empty_texts;
  std::int64_t states = 0;
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code, node)) {
    while (!open.empty() && open.back().end < node) open.pop_back();
    std::uint8_t op = code[node];
    if (IsBackRef(op) || (IsSimpleRepeat(op) && IsBackRef(code[RepeatOperand(code, node)]))) return false;
    if (IsEmptyText(code, node)) empty_texts.push_back(node);
    if (IsPassEnd(op)) {
      // no empty text between where a pass begins and where it ends
      auto first = std::lower_bound(empty_texts.begin(), empty_texts.end(), PassStart(code, node));
      if (first != empty_texts.end() && *first <= node) return false;
    }
    std::int64_t factor = 1;
    if (!open.empty()) factor = open.back().end == node ? open.back().Node() : open.back().Body();
    std::int64_t own = 1;
    if (op == opLiteral || op == opLiteralCI) {
      own = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::strlen(TextOf(code, node))));
    } else if (op == opAnyNotBreak) {
      own = 2;
    } else if (IsSimpleRepeat(op)) {
      TRepeatBounds bounds = RepeatBounds(code, node);
      own = 2 * (std::min<std::int64_t>(budget, CountsKept(bounds.min, bounds.max)) + 1);
    } else if (op == opLoopEntry) {
      if (static_cast<int>(open.size()) + 1 > MaxLoopDepth) return false;
      NodeRef loop = NextNode(code, node);
      std::int64_t kept = CountsKept(ReadInt(code + loop + MinAt), ReadInt(code + loop + MaxAt));
      open.push_back({loop, factor, std::min(budget, kept), budget});
    }
    states += Times(factor, own, budget);
    if (states > budget) return false;
  }
  return true;
}

namespace {

// Builds the states from the first node on: each state is found by its key
// (node, place in the node, loop counts) and made when first asked for. Nodes
// that only pass on become jumps, resolved away at the end.
class TUnroller {
 public:
  TUnroller(std::span<const std::uint8_t> program, const TCaseTable& flip, const TCharSet& line_breaks)
      : code_(program.data()), flip_(flip), line_breaks_(line_breaks), budget_(LinearStateBudget(program.size())) {}

  std::optional<TLinearProgram> Run() {
    std::int32_t start = Id(TKey{FirstNode, 0, {}});
    while (failed_ == false && done_ < keys_.size()) Build(done_++);
    if (failed_) return std::nullopt;
    return Finish(start);
  }

 private:
  struct TKey {
    NodeRef node;
    std::int32_t place;                // the byte of a text, the count of a repeat
    std::vector<std::int32_t> counts;  // pass counts of the open loops, outermost first
  };
  // A state during the build: a jump passes on to `next` without a test.
  struct TDraft {
    TLinearState state;
    bool jump = false;
  };

  static std::string Encode(const TKey& key) {
    std::string bytes(sizeof(std::int32_t) * (2 + key.counts.size()), '\0');
    std::memcpy(bytes.data(), &key.node, 4);
    std::memcpy(bytes.data() + 4, &key.place, 4);
    if (!key.counts.empty()) std::memcpy(bytes.data() + 8, key.counts.data(), 4 * key.counts.size());
    return bytes;
  }

  std::int32_t Id(TKey key) {
    if (key.node == NoNode) {  // a node with no successor where one is needed
      failed_ = true;
      return 0;
    }
    auto [at, added] = ids_.try_emplace(Encode(key), static_cast<std::int32_t>(keys_.size()));
    if (added) {
      if (static_cast<std::int64_t>(keys_.size()) >= budget_) failed_ = true;
      keys_.push_back(std::move(key));
      drafts_.emplace_back();
    }
    return at->second;
  }

  std::int32_t SetId(const TCharSet& set) {
    auto [at, added] = set_ids_.try_emplace(std::string(reinterpret_cast<const char*>(set.data()), set.size()),
                                            static_cast<std::int32_t>(sets_.size()));
    if (added) sets_.push_back(set);
    return at->second;
  }

  void Jump(std::size_t id, std::int32_t to) {
    drafts_[id].jump = true;
    drafts_[id].state.next = to;
  }
  void Split(std::size_t id, std::int32_t first, std::int32_t second) {
    drafts_[id].state = {TLinearState::Split, 0, TLinearState::InputStart, first, second, -1};
  }
  void Byte(std::size_t id, const TCharSet& set, std::int32_t next) {
    TCharSet bytes = set;
    bytes[0] &= 0xFE;  // the terminating zero is never consumed
    std::int32_t number = SetId(bytes);
    drafts_[id].state = {TLinearState::Byte, 0, TLinearState::InputStart, next, -1, number};
  }
  void Assert(std::size_t id, TLinearState::Test test, std::int32_t next) {
    drafts_[id].state = {TLinearState::Assert, 0, test, next, -1, -1};
  }

  // Keys of the same loop counts at another node or place.
  TKey At(const TKey& key, NodeRef node, std::int32_t place = 0) const { return TKey{node, place, key.counts}; }

  void Build(std::size_t id) {
    const TKey key = keys_[id];
    NodeRef node = key.node;
    std::uint8_t op = code_[node];
    NodeRef next = NextNode(code_, node);
    if (IsOpen(op) || IsClose(op)) {
      auto slot = static_cast<std::uint8_t>(IsOpen(op) ? 2 * (op - opOpenBase) : 2 * (op - opCloseBase) + 1);
      std::int32_t after = Id(At(key, next));
      drafts_[id].state = {TLinearState::Save, slot, TLinearState::InputStart, after, -1, -1};
      return;
    }
    switch (op) {
      case opEnd: drafts_[id].state = TLinearState{}; return;
      case opAlt:
        if (next != NoNode && code_[next] == opAlt) return Split(id, Id(At(key, node + NodeHeader)), Id(At(key, next)));
        return Jump(id, Id(At(key, node + NodeHeader)));
      case opEmpty: case opComment: case opJumpBack: return Jump(id, Id(At(key, next)));
      case opLoopEntry: {
        if (key.counts.size() >= MaxLoopDepth) break;
        TKey entered = At(key, next);
        entered.counts.push_back(0);
        return Jump(id, Id(std::move(entered)));
      }
      case opLoop: case opLoopLazy: return Loop(id, key);
      case opStar: case opPlus: case opCount: case opStarLazy: case opPlusLazy: case opCountLazy:
        return Repeat(id, key);
      case opLiteral: case opLiteralCI: return Literal(id, key);
      case opAnyNotBreak: {
        if (key.place == 0) return Assert(id, TLinearState::NotAtPair, Id(At(key, node, 1)));
        TCharSet set;
        set.fill(0xFF);
        for (std::size_t i = 0; i < set.size(); ++i) set[i] &= static_cast<std::uint8_t>(~line_breaks_[i]);
        return Byte(id, set, Id(At(key, next)));
      }
      case opInputStart: return Assert(id, TLinearState::InputStart, Id(At(key, next)));
      case opInputEnd: return Assert(id, TLinearState::InputEnd, Id(At(key, next)));
      case opLineStart: return Assert(id, TLinearState::LineStart, Id(At(key, next)));
      case opLineEnd: return Assert(id, TLinearState::LineEnd, Id(At(key, next)));
      case opWordEdge: return Assert(id, TLinearState::WordEdge, Id(At(key, next)));
      case opNotWordEdge: return Assert(id, TLinearState::NotWordEdge, Id(At(key, next)));
      default:
        if (std::optional<TCharSet> set = IsSimpleOperand(op) ? OperandClass(code_, node, flip_) : std::nullopt)
          return Byte(id, *set, Id(At(key, next)));
        break;
    }
    failed_ = true;  // a back reference, or a node the program should not hold
  }

  // A text: one byte a place; an empty text matches at the end only.
  void Literal(std::size_t id, const TKey& key) {
    NodeRef node = key.node;
    const char* text = TextOf(code_, node);
    auto length = static_cast<std::int32_t>(std::strlen(text));
    NodeRef next = NextNode(code_, node);
    if (length == 0) return Assert(id, TLinearState::InputEnd, Id(At(key, next)));
    auto c = static_cast<unsigned char>(text[key.place]);
    TCharSet set{};
    AddToSet(set, c);
    if (code_[node] == opLiteralCI) AddToSet(set, flip_[c]);
    std::int32_t after = key.place + 1 < length ? Id(At(key, node, key.place + 1)) : Id(At(key, next));
    Byte(id, set, after);
  }

  // A simple repeat: place 2k decides after k repetitions, place 2k + 1
  // consumes the next one.
  void Repeat(std::size_t id, const TKey& key) {
    NodeRef node = key.node;
    TRepeatBounds bounds = RepeatBounds(code_, node);
    std::int32_t taken = key.place / 2;
    if (key.place % 2 == 1) {
      std::optional<TCharSet> set = OperandClass(code_, RepeatOperand(code_, node), flip_);
      if (!set) {
        failed_ = true;
        return;
      }
      std::int32_t more = std::min(taken + 1, CountsKept(bounds.min, bounds.max));
      return Byte(id, *set, Id(At(key, node, 2 * more)));
    }
    std::int32_t exit = Id(At(key, NextNode(code_, node)));
    if (taken < bounds.min) return Jump(id, Id(At(key, node, key.place + 1)));
    if (taken >= bounds.max) return Jump(id, exit);
    std::int32_t again = Id(At(key, node, key.place + 1));
    return bounds.greedy ? Split(id, again, exit) : Split(id, exit, again);
  }

  // The closing node of a counted loop, at the count of its level.
  void Loop(std::size_t id, const TKey& key) {
    if (key.counts.empty()) {  // a loop node outside every loop: 1015 for the backtracker
      failed_ = true;
      return;
    }
    NodeRef node = key.node;
    std::int32_t min = ReadInt(code_ + node + MinAt), max = ReadInt(code_ + node + MaxAt);
    std::int32_t passes = key.counts.back();
    TKey pass = At(key, node + ReadInt(code_ + node + BackOffsetAt));
    pass.counts.back() = std::min(passes + 1, CountsKept(min, max));
    TKey leave = At(key, NextNode(code_, node));
    leave.counts.pop_back();
    if (passes < min) return Jump(id, Id(std::move(pass)));
    if (passes >= max) return Jump(id, Id(std::move(leave)));
    std::int32_t again = Id(std::move(pass)), out = Id(std::move(leave));
    return code_[node] == opLoop ? Split(id, again, out) : Split(id, out, again);
  }

  // Where a reference to state id leads past every jump; -1 for a ring of jumps.
  std::int32_t Resolve(std::int32_t id) const {
    for (std::size_t steps = 0; drafts_[static_cast<std::size_t>(id)].jump; ++steps) {
      if (steps > drafts_.size()) return -1;
      id = drafts_[static_cast<std::size_t>(id)].state.next;
    }
    return id;
  }

  // The states with every jump resolved, numbered afresh; nothing when the
  // states that consume nothing form a ring (a pass that could consume nothing).
  std::optional<TLinearProgram> Finish(std::int32_t start) {
    std::vector<std::int32_t> number(drafts_.size(), -1);
    TLinearProgram out;
    for (std::size_t i = 0; i < drafts_.size(); ++i) {
      if (drafts_[i].jump) continue;
      number[i] = static_cast<std::int32_t>(out.states.size());
      out.states.push_back(drafts_[i].state);
    }
    auto renumber = [&](std::int32_t& ref) {
      if (ref < 0) return true;
      std::int32_t to = Resolve(ref);
      if (to < 0) return false;
      ref = number[static_cast<std::size_t>(to)];
      return true;
    };
    for (TLinearState& state : out.states) {
      if (!renumber(state.next) || !renumber(state.other)) return std::nullopt;
      if (state.kind == TLinearState::Save) out.slots = std::max(out.slots, state.slot + 1);
    }
    if (!renumber(start)) return std::nullopt;
    out.start = start;
    out.sets = std::move(sets_);
    if (HasEmptyRing(out)) return std::nullopt;
    return out;
  }

  // Whether some states that consume nothing reach themselves again.
  static bool HasEmptyRing(const TLinearProgram& program) {
    // The successors of a state that consumes nothing, by index; -2 past the last.
    auto successor = [&](std::int32_t id, int index) {
      const TLinearState& state = program.states[static_cast<std::size_t>(id)];
      if (state.kind == TLinearState::Byte || state.kind == TLinearState::Match) return -2;
      if (index == 0) return state.next;
      if (index == 1 && state.kind == TLinearState::Split) return state.other;
      return -2;
    };
    enum : std::uint8_t { New, Open, Done };
    std::vector<std::uint8_t> mark(program.states.size(), New);
    std::vector<std::pair<std::int32_t, int>> path;  // a state and the successors looked at
    for (std::size_t root = 0; root < program.states.size(); ++root) {
      if (mark[root] != New) continue;
      mark[root] = Open;
      path.push_back({static_cast<std::int32_t>(root), 0});
      while (!path.empty()) {
        auto& [id, index] = path.back();
        std::int32_t to = successor(id, index++);
        if (to == -2) {
          mark[static_cast<std::size_t>(id)] = Done;
          path.pop_back();
        } else if (mark[static_cast<std::size_t>(to)] == Open) {
          return true;
        } else if (mark[static_cast<std::size_t>(to)] == New) {
          mark[static_cast<std::size_t>(to)] = Open;
          path.push_back({to, 0});
        }
      }
    }
    return false;
  }

  const std::uint8_t* code_;
  const TCaseTable& flip_;
  const TCharSet& line_breaks_;
  std::int64_t budget_;
  std::unordered_map<std::string, std::int32_t> ids_;
  std::vector<TKey> keys_;
  std::vector<TDraft> drafts_;
  std::size_t done_ = 0;
  bool failed_ = false;
  std::unordered_map<std::string, std::int32_t> set_ids_;
  std::vector<TCharSet> sets_;
};

}  // namespace

std::optional<TLinearProgram> UnrollProgram(std::span<const std::uint8_t> program, const TCaseTable& flip,
                                            const TCharSet& line_breaks) {
  return TUnroller(program, flip, line_breaks).Run();
}

}  // namespace morvane
