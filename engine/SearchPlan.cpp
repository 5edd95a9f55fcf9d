// Deriving the search plan of a program; see SearchPlan.h.
#include "engine/SearchPlan.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/ProgramIndex.h"
#include "engine/Scan.h"

namespace morvane {

using namespace prog;

namespace {

const char* TextOf(const std::uint8_t* code, NodeRef node) {
  return reinterpret_cast<const char*>(code + node + OperandAt);
}

bool IsSimpleRepeat(std::uint8_t op) {
  return op == opStar || op == opPlus || op == opCount || op == opStarLazy || op == opPlusLazy ||
         op == opCountLazy;
}

void PlanPrefix(const std::uint8_t* code, NodeRef node, const std::function<unsigned char(unsigned char)>& flip,
                TSearchPlan& plan) {
  bool folded = code[node] == opLiteralCI;
  std::string text = TextOf(code, node);
  auto fold = [&](unsigned char c) { return folded ? flip(c) : c; };
  int gap = 1;
  for (int i = 2; i < static_cast<int>(text.size()); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (scan::Commonness(c) < scan::Commonness(static_cast<unsigned char>(text[gap]))) gap = i;
  }
  plan.kind = TSearchPlan::Prefix;
  plan.prefix = text;
  plan.prefix_partners = text;
  for (char& c : plan.prefix_partners) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  plan.by_text = plan.prefix_partners == plan.prefix && text.size() > scan::LongestPairedText;
  plan.gap = gap;
  auto c0 = static_cast<unsigned char>(text[0]);
  auto cg = static_cast<unsigned char>(text[gap]);
  plan.first[0] = c0;
  plan.first[1] = fold(c0);
  plan.rare[0] = cg;
  plan.rare[1] = fold(cg);
}

// What can stand at each place after `start`, found by walking every path
// from it over the nodes that test one byte at a time. The walk gives up on a
// path (every byte, from that place on) at anything else that consumes, and
// passes over anchors and word edges, which only narrow what matches.
class TAheadWalk {
 public:
  TAheadWalk(const std::uint8_t* code, std::size_t size, const std::function<unsigned char(unsigned char)>& flip,
             TSearchPlan& plan)
      : code_(code), flip_(flip), plan_(plan), seen_(size * TSearchPlan::AheadPlaces, false) {}

  void Run(NodeRef start) {
    for (auto& set : plan_.ahead) set.fill(0);
    Push(start, 0);
    while (!pending_.empty()) {
      auto [node, place] = pending_.back();
      pending_.pop_back();
      Visit(node, place);
    }
  }

 private:
  void Push(NodeRef node, int place) {
    if (place >= TSearchPlan::AheadPlaces) return;
    if (node == NoNode) return Anything(place);
    std::size_t key = static_cast<std::size_t>(node) * TSearchPlan::AheadPlaces + static_cast<std::size_t>(place);
    if (seen_[key]) return;
    seen_[key] = true;
    pending_.push_back({node, place});
  }

  void Anything(int place) {
    for (int i = place; i < TSearchPlan::AheadPlaces; ++i) plan_.ahead[static_cast<std::size_t>(i)].fill(0xFF);
  }

  void Visit(NodeRef node, int place) {
    const std::uint8_t* n = code_ + node;
    NodeRef next = NextNode(code_, node);
    CharSet set{};
    switch (n[0]) {
      case opLiteral:
      case opLiteralCI: {
        const char* text = TextOf(code_, node);
        int i = 0;
        for (; text[i] != 0 && place + i < TSearchPlan::AheadPlaces; ++i) {
          auto c = static_cast<unsigned char>(text[i]);
          AddToSet(plan_.ahead[static_cast<std::size_t>(place + i)], c);
          if (n[0] == opLiteralCI) AddToSet(plan_.ahead[static_cast<std::size_t>(place + i)], flip_(c));
        }
        if (text[0] == 0) return Anything(place);  // an empty text: the end
        return Push(next, place + i);
      }
      case opOneOf3: case opNoneOf3: case opCharSet: case opDigit: case opNonDigit: case opAnyChar:
        OperandClass(code_, node, flip_, set);
        for (std::size_t i = 0; i < set.size(); ++i) plan_.ahead[static_cast<std::size_t>(place)][i] |= set[i];
        return Push(next, place + 1);
      case opAlt:
        if (next != NoNode && code_[next] == opAlt) {
          for (NodeRef alt = node; alt != NoNode && code_[alt] == opAlt; alt = NextNode(code_, alt)) {
            Push(alt + NodeHeader, place);
          }
          return;
        }
        return Push(node + NodeHeader, place);
      case opComment: case opEmpty: case opInputStart: case opLineStart: case opWordEdge: case opNotWordEdge:
        return Push(next, place);
      default:
        if (IsOpen(n[0]) || IsClose(n[0])) return Push(next, place);
        return Anything(place);  // the end, repeats, loops, back references, line ends
    }
  }

  const std::uint8_t* code_;
  const std::function<unsigned char(unsigned char)>& flip_;
  TSearchPlan& plan_;
  std::vector<bool> seen_;  // by node and place
  std::vector<std::pair<NodeRef, int>> pending_;
};

void PlanFirstChars(const CharSet& first_chars, TSearchPlan& plan) {
  plan.zero_starts = InSet(first_chars, 0);
  int count = 0;
  int lo = -1, hi = -1;
  for (int c = 1; c < 256; ++c) {
    if (!InSet(first_chars, static_cast<unsigned char>(c))) continue;
    if (count < 3) plan.bytes[count] = static_cast<unsigned char>(c);
    ++count;
    if (lo < 0) lo = c;
    hi = c;
  }
  if (count <= 3) {
    plan.scanner = TSearchPlan::Bytes;
    plan.byte_count = count;
  } else if (count == hi - lo + 1) {
    plan.scanner = TSearchPlan::Range;
    plan.lo = static_cast<unsigned char>(lo);
    plan.hi = static_cast<unsigned char>(hi);
  } else {
    plan.scanner = TSearchPlan::Set;
  }
}

}  // namespace

TSearchPlan PlanSearch(std::span<const std::uint8_t> program, const CharSet& first_chars,
                       const std::function<unsigned char(unsigned char)>& flip) {
  TSearchPlan plan;
  PlanFirstChars(first_chars, plan);
  const std::uint8_t* code = program.data();
  NodeRef top = FirstNode;
  NodeRef after = NextNode(code, top);
  if (after == NoNode || code[after] != opEnd) return plan;  // several top-level alternatives
  NodeRef lead = top + NodeHeader;

  // A leading simple repeat of a class, directly under the top alternative.
  CharSet set;
  if (IsSimpleRepeat(code[lead]) && OperandClass(code, RepeatOperand(code, lead), flip, set)) {
    plan.lead = lead;
    plan.lead_set = set;
    std::uint8_t op = code[lead];
    plan.lead_min = (op == opPlus || op == opPlusLazy) ? 1 : 0;
    plan.lead_max = std::numeric_limits<std::int32_t>::max();
    if (op == opCount || op == opCountLazy) {
      plan.lead_min = ReadInt(code + lead + MinAt);
      plan.lead_max = ReadInt(code + lead + MaxAt);
    }
    NodeRef next = NextNode(code, lead);
    TFollow follow = FollowAfter(code, next, flip);
    if (follow.kind != TFollow::Anything) {
      bool shared = false;
      for (std::size_t i = 0; i < set.size(); ++i) shared = shared || (set[i] & follow.set[i]) != 0;
      plan.lead_disjoint = !shared;
    }
    if (next != NoNode && code[next] == opLiteral) {
      const char* text = TextOf(code, next);
      if (text[0] != 0 && !InSet(set, static_cast<unsigned char>(text[0]))) {
        plan.kind = TSearchPlan::RunToLiteral;
        plan.literal = text;
      }
    }
    return plan;
  }

  // The first node that a match must pass through and that tests or consumes.
  bool passed_group = false;
  NodeRef first = SkipZeroWidth(code, lead, &passed_group);
  if (first != NoNode && (code[first] == opLiteral || code[first] == opLiteralCI) &&
      std::strlen(TextOf(code, first)) >= 2) {
    PlanPrefix(code, first, flip, plan);
    // Nothing before the literal changes matcher state, so an attempt can
    // begin after the literal that the scan has already compared.
    if (!passed_group) plan.after_prefix = NextNode(code, first);
    TAheadWalk(code, program.size(), flip, plan).Run(NextNode(code, first));
  }
  return plan;
}

}  // namespace morvane
