// Deriving the search plan of a program; see SearchPlan.h.
#include "engine/SearchPlan.h"

#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/Scan.h"

namespace morvane {

using namespace prog;

namespace {

void PlanPrefix(const std::uint8_t* code, NodeRef node, const TCaseTable& flip, TSearchPlan& plan) {
  bool folded = code[node] == opLiteralCI;
  std::string text = TextOf(code, node);
  auto fold = [&](unsigned char c) { return folded ? flip[c] : c; };
  int gap = scan::RarestPlace(reinterpret_cast<const scan::Byte*>(text.data()), text.size());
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
  TAheadWalk(const std::uint8_t* code, std::size_t size, const TCaseTable& flip, TSearchPlan& plan)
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
    switch (n[0]) {
      case opLiteral:
      case opLiteralCI: {
        const char* text = TextOf(code_, node);
        int i = 0;
        for (; text[i] != 0 && place + i < TSearchPlan::AheadPlaces; ++i) {
          auto c = static_cast<unsigned char>(text[i]);
          AddToSet(plan_.ahead[static_cast<std::size_t>(place + i)], c);
          if (n[0] == opLiteralCI) AddToSet(plan_.ahead[static_cast<std::size_t>(place + i)], flip_[c]);
        }
        if (text[0] == 0) return Anything(place);  // an empty text: the end
        return Push(next, place + i);
      }
      case opOneOf3: case opNoneOf3: case opCharSet: case opDigit: case opNonDigit: case opAnyChar: {
        TCharSet set = *OperandClass(code_, node, flip_);
        for (std::size_t i = 0; i < set.size(); ++i) plan_.ahead[static_cast<std::size_t>(place)][i] |= set[i];
        return Push(next, place + 1);
      }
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
  const TCaseTable& flip_;
  TSearchPlan& plan_;
  std::vector<bool> seen_;  // by node and place
  std::vector<std::pair<NodeRef, int>> pending_;
};

void PlanFirstChars(const TCharSet& first_chars, TSearchPlan& plan) {
  plan.first_chars = first_chars;
  plan.zero_starts = InSet(first_chars, 0);
  plan.shape = ShapeOf(first_chars, 1);
}

}  // namespace

TSearchPlan PlanSearch(std::span<const std::uint8_t> program, const TProgramHints& hints, const TCaseTable& flip) {
  TSearchPlan plan;
  const std::uint8_t* code = program.data();
  if (hints.must_text >= 0)
    plan.must.assign(reinterpret_cast<const char*>(code) + hints.must_text, static_cast<std::size_t>(hints.must_length));
  if (hints.anchored) {
    plan.kind = TSearchPlan::Anchored;
    return plan;
  }
  PlanFirstChars(hints.first_chars, plan);
  NodeRef top = FirstNode;
  NodeRef after = NextNode(code, top);
  if (after == NoNode || code[after] != opEnd) return plan;  // several top-level alternatives
  NodeRef lead = top + NodeHeader;

  // A leading simple repeat of a class, directly under the top alternative.
  std::optional<TCharSet> set;
  if (IsSimpleRepeat(code[lead]) && (set = OperandClass(code, RepeatOperand(code, lead), flip))) {
    TRepeatBounds bounds = RepeatBounds(code, lead);
    plan.lead = lead;
    plan.lead_set = *set;
    plan.lead_min = bounds.min;
    plan.lead_max = bounds.max;
    NodeRef next = NextNode(code, lead);
    plan.lead_disjoint = FollowAfter(code, next, flip).Outside(*set);
    if (next != NoNode && code[next] == opLiteral) {
      const char* text = TextOf(code, next);
      if (text[0] != 0 && !InSet(*set, static_cast<unsigned char>(text[0]))) {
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
