// Deriving the search plan of a program; see SearchPlan.h.
#include "engine/SearchPlan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "engine/Scan.h"

namespace morvane {

using namespace prog;

namespace {

// What can stand at each place after `start`, found by walking every path
// from it over the nodes that test one byte at a time, and over the first
// repetitions of a simple repeat. The walk gives up on a path (every byte,
// from that place on) at anything else that consumes, and passes over anchors
// and word edges, which only narrow what matches.
class TAheadWalk {
 public:
  static constexpr int Places = TSearchPlan::AheadPlaces;
  using TPlaces = std::array<TCharSet, Places>;

  TAheadWalk(const std::uint8_t* code, std::size_t size, const TCaseTable& flip)
      : code_(code), flip_(flip), seen_(size * Places, false) {}

  TPlaces Run(NodeRef start) {
    for (auto& set : places_) set.fill(0);
    std::fill(seen_.begin(), seen_.end(), false);
    Push(start, 0);
    while (!pending_.empty()) {
      auto [node, place] = pending_.back();
      pending_.pop_back();
      Visit(node, place);
    }
    return places_;
  }

 private:
  void Push(NodeRef node, int place) {
    if (place >= Places) return;
    if (node == NoNode) return Anything(place);
    std::size_t key = static_cast<std::size_t>(node) * Places + static_cast<std::size_t>(place);
    if (seen_[key]) return;
    seen_[key] = true;
    pending_.push_back({node, place});
  }

  void Anything(int place) {
    for (int i = place; i < Places; ++i) places_[static_cast<std::size_t>(i)].fill(0xFF);
  }

  void Add(int place, const TCharSet& set) {
    if (place >= Places) return;
    for (std::size_t i = 0; i < set.size(); ++i) places_[static_cast<std::size_t>(place)][i] |= set[i];
  }

  void Visit(NodeRef node, int place) {
    const std::uint8_t* n = code_ + node;
    NodeRef next = NextNode(code_, node);
    switch (n[0]) {
      case opLiteral:
      case opLiteralCI: {
        const char* text = TextOf(code_, node);
        int i = 0;
        for (; text[i] != 0 && place + i < Places; ++i) {
          auto c = static_cast<unsigned char>(text[i]);
          AddToSet(places_[static_cast<std::size_t>(place + i)], c);
          if (n[0] == opLiteralCI) AddToSet(places_[static_cast<std::size_t>(place + i)], flip_[c]);
        }
        if (text[0] == 0) return Anything(place);  // an empty text: the end
        return Push(next, place + i);
      }
      case opOneOf3: case opNoneOf3: case opCharSet: case opDigit: case opNonDigit: case opAnyChar:
        Add(place, *OperandClass(code_, node, flip_));
        return Push(next, place + 1);
      case opStar: case opPlus: case opCount: case opStarLazy: case opPlusLazy: case opCountLazy: {
        // The repetitions every path makes, then either more of them or what
        // follows, which the walk does not take apart.
        std::optional<TCharSet> set = OperandClass(code_, RepeatOperand(code_, node), flip_);
        TRepeatBounds bounds = RepeatBounds(code_, node);
        if (!set) return Anything(place);
        std::int32_t min = std::min(bounds.min, Places);
        for (std::int32_t i = 0; i < min; ++i) Add(place + i, *set);
        if (bounds.max == bounds.min) return Push(next, place + bounds.min);
        return Anything(place + min);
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
        return Anything(place);  // the end, loops, back references, line ends
    }
  }

  const std::uint8_t* code_;
  const TCaseTable& flip_;
  TPlaces places_{};
  std::vector<bool> seen_;  // by node and place
  std::vector<std::pair<NodeRef, int>> pending_;
};

// A place whose bytes the plan knows, for the fingerprint. Required: one
// that the candidates must be found by (the anchor).
struct TKnownPlace {
  int place;
  TCharSet set;
  bool required = false;
  std::uint32_t frequency = 0;  // of the set's bytes, filled in by ChooseFingerprint
};

// A place this common is not worth a test of the scanner: more than a
// quarter of a page's bytes fit it.
constexpr std::uint32_t CommonPlace = 65536 / 4;
// Once the places taken leave about one position in 4 KiB (taking the places
// as if independent), another test costs the scanner more than the attempts
// it saves: an attempt that fails costs about what scanning 200 bytes does.
constexpr double RareEnough = 1.0 / 4096;

// The fingerprint of the plan: the required places, then the rarest of the
// others while they pay; places counted from the first one taken, from which
// the anchor (place 0) lies anchor_at places on.
void ChooseFingerprint(std::vector<TKnownPlace> known, TSearchPlan& plan) {
  for (TKnownPlace& place : known) place.frequency = scan::SetFrequency(place.set);
  auto rarer = [](const TKnownPlace& a, const TKnownPlace& b) {
    if (a.required != b.required) return a.required;
    return a.frequency < b.frequency;
  };
  std::stable_sort(known.begin(), known.end(), rarer);
  std::vector<TKnownPlace> taken;
  double fits = 1;  // the share of positions that fit the places taken
  for (const TKnownPlace& place : known) {
    if (static_cast<int>(taken.size()) == scan::TFingerprint::MostPlaces) break;
    double share = place.frequency / 65536.0;
    if (!place.required && (share * 65536 > CommonPlace || fits < RareEnough)) break;
    taken.push_back(place);
    fits *= share;
  }
  // Counted from the first place taken, whose bytes the scanner has loaded
  // already and tests for nothing more.
  int first = taken.empty() ? 0 : taken.front().place;
  for (const TKnownPlace& place : taken) first = std::min(first, place.place);
  plan.anchor_at = -first;
  plan.fingerprint = scan::TFingerprint{};
  for (const TKnownPlace& place : taken) plan.fingerprint.Add(place.place - first, place.set);
}

// The places `from` on that an ahead walk knows, as known places.
void AddAhead(const TAheadWalk::TPlaces& ahead, int from, int first_place, std::vector<TKnownPlace>& known) {
  for (int i = first_place; i < TAheadWalk::Places; ++i)
    known.push_back({from + i - first_place, ahead[static_cast<std::size_t>(i)]});
}

TCharSet OneByte(unsigned char c, unsigned char partner) {
  TCharSet set{};
  AddToSet(set, c);
  AddToSet(set, partner);
  return set;
}

void PlanPrefix(const std::uint8_t* code, NodeRef node, const TCaseTable& flip, TAheadWalk& walk,
                TSearchPlan& plan) {
  bool folded = code[node] == opLiteralCI;
  std::string text = TextOf(code, node);
  auto fold = [&](unsigned char c) { return folded ? flip[c] : c; };
  plan.kind = TSearchPlan::Prefix;
  plan.prefix = text;
  plan.prefix_partners = text;
  for (char& c : plan.prefix_partners) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
  plan.by_text = plan.prefix_partners == plan.prefix && text.size() > scan::LongestPairedText;
  plan.ahead = walk.Run(NextNode(code, node));
  std::vector<TKnownPlace> known;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    known.push_back({static_cast<int>(i), OneByte(c, fold(c))});
  }
  AddAhead(plan.ahead, static_cast<int>(text.size()), 0, known);
  ChooseFingerprint(std::move(known), plan);
  plan.check = scan::TCheck(plan.anchor_at, plan.prefix, plan.prefix_partners, plan.ahead);
}

// The class of the leading repeat at the places right before the anchor, as
// many as every match has there (at most two: the scanner's places are few).
void AddLeadBefore(const TSearchPlan& plan, std::vector<TKnownPlace>& known) {
  for (int i = 1; i <= std::min(plan.lead_min, 2); ++i) known.push_back({-i, plan.lead_set});
}

void PlanRunBeforeLiteral(const std::uint8_t* code, NodeRef literal, TAheadWalk& walk, TSearchPlan& plan) {
  plan.kind = TSearchPlan::RunBefore;
  plan.literal = TextOf(code, literal);
  std::vector<TKnownPlace> known;
  AddLeadBefore(plan, known);
  for (std::size_t i = 0; i < plan.literal.size(); ++i) {
    auto c = static_cast<unsigned char>(plan.literal[i]);
    known.push_back({static_cast<int>(i), OneByte(c, c), i == 0});
  }
  TAheadWalk::TPlaces after = walk.Run(NextNode(code, literal));
  AddAhead(after, static_cast<int>(plan.literal.size()), 0, known);
  ChooseFingerprint(std::move(known), plan);
  plan.check = scan::TCheck(plan.anchor_at, plan.literal, plan.literal, after);
}

void PlanRunBeforeSet(NodeRef next, const TFollow& follow, TAheadWalk& walk, TSearchPlan& plan) {
  plan.kind = TSearchPlan::RunBefore;
  plan.anchor_set = follow.set;
  std::vector<TKnownPlace> known;
  AddLeadBefore(plan, known);
  known.push_back({0, follow.set, true});
  TAheadWalk::TPlaces ahead = walk.Run(next);
  AddAhead(ahead, 1, 1, known);
  ChooseFingerprint(std::move(known), plan);
  plan.check = scan::TCheck(plan.anchor_at + 1, "", "", std::span(ahead).subspan(1));
}

void PlanFirstChars(const TCharSet& first_chars, TAheadWalk& walk, TSearchPlan& plan) {
  plan.first_chars = first_chars;
  plan.zero_starts = InSet(first_chars, 0);
  std::vector<TKnownPlace> known{{0, first_chars, true}};
  known[0].set[0] &= 0xFE;  // the terminating zero is tried apart
  if (scan::SetFrequency(known[0].set) > CommonPlace) return;  // nearly every position: no scan pays
  TAheadWalk::TPlaces ahead = walk.Run(FirstNode);
  AddAhead(ahead, 1, 1, known);
  ChooseFingerprint(std::move(known), plan);
  plan.check = scan::TCheck(plan.anchor_at + 1, "", "", std::span(ahead).subspan(1));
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
  TAheadWalk walk(code, program.size(), flip);
  NodeRef top = FirstNode;
  NodeRef after = NextNode(code, top);
  NodeRef lead = top + NodeHeader;
  if (after == NoNode || code[after] != opEnd) {  // several top-level alternatives
    PlanFirstChars(hints.first_chars, walk, plan);
    return plan;
  }

  // A leading simple repeat of a class, directly under the top alternative.
  std::optional<TCharSet> set;
  if (IsSimpleRepeat(code[lead]) && (set = OperandClass(code, RepeatOperand(code, lead), flip))) {
    TRepeatBounds bounds = RepeatBounds(code, lead);
    plan.lead = lead;
    plan.lead_set = *set;
    plan.lead_min = bounds.min;
    plan.lead_max = bounds.max;
    NodeRef next = NextNode(code, lead);
    TFollow follow = FollowAfter(code, next, flip);
    plan.lead_disjoint = follow.Outside(*set);
    if (next != NoNode && code[next] == opLiteral) {
      const char* text = TextOf(code, next);
      if (text[0] != 0 && !InSet(*set, static_cast<unsigned char>(text[0]))) {
        PlanRunBeforeLiteral(code, next, walk, plan);
        return plan;
      }
    }
    if (plan.lead_disjoint && follow.kind != TFollow::Anything) {
      PlanRunBeforeSet(next, follow, walk, plan);
      return plan;
    }
    PlanFirstChars(hints.first_chars, walk, plan);
    return plan;
  }

  // The first node that a match must pass through and that tests or consumes.
  bool passed_group = false;
  NodeRef first = SkipZeroWidth(code, lead, &passed_group);
  if (first != NoNode && (code[first] == opLiteral || code[first] == opLiteralCI) &&
      std::strlen(TextOf(code, first)) >= 2) {
    PlanPrefix(code, first, flip, walk, plan);
    // Nothing before the literal changes matcher state, so an attempt can
    // begin after the literal that the scan has already compared.
    if (!passed_group) plan.after_prefix = NextNode(code, first);
    return plan;
  }
  PlanFirstChars(hints.first_chars, walk, plan);
  return plan;
}

}  // namespace morvane
