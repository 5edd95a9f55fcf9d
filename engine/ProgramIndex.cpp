// The program index; see ProgramIndex.h.
#include "engine/ProgramIndex.h"

#include <algorithm>
#include <cstring>

namespace morvane {

using namespace prog;

namespace {

void Add(TFollow& follow, unsigned char c) { AddToSet(follow.set, c); }

bool IsSimpleRepeat(std::uint8_t op) {
  return op == opStar || op == opPlus || op == opCount || op == opStarLazy || op == opPlusLazy ||
         op == opCountLazy;
}

// Adds the bytes with which the node can begin; false when it is no node that
// must consume one of a known set of bytes.
bool AddFirstBytes(const std::uint8_t* code, NodeRef node, const std::function<unsigned char(unsigned char)>& flip,
                   TFollow& follow) {
  const std::uint8_t* n = code + node;
  switch (n[0]) {
    case opLiteral:
      if (n[OperandAt] == 0) return false;  // an empty text matches at the end only
      Add(follow, n[OperandAt]);
      return true;
    case opLiteralCI:
      if (n[OperandAt] == 0) return false;
      Add(follow, n[OperandAt]);
      Add(follow, flip(n[OperandAt]));
      return true;
    case opOneOf3:
      for (int i = 0; i < 3; ++i) Add(follow, n[OperandAt + i]);
      return true;
    case opDigit:
      for (unsigned char c = '0'; c <= '9'; ++c) Add(follow, c);
      return true;
    case opCharSet:
      for (int i = 0; i < 32; ++i) follow.set[i] |= n[OperandAt + i];
      return true;
    default:
      return false;
  }
}

// What must follow a simple repeat whose next node is `next`.
}  // namespace

// Skips the nodes that consume nothing and always pass on: group marks,
// comments and a choice of one alternative.
NodeRef SkipZeroWidth(const std::uint8_t* code, NodeRef node, bool* passed_group) {
  if (passed_group != nullptr) *passed_group = false;
  while (node != NoNode) {
    std::uint8_t op = code[node];
    if (IsOpen(op) || IsClose(op) || op == opComment) {
      if (passed_group != nullptr && (IsOpen(op) || IsClose(op))) *passed_group = true;
      node = NextNode(code, node);
    } else if (op == opAlt) {
      NodeRef next = NextNode(code, node);
      if (next != NoNode && code[next] == opAlt) return node;  // a real choice
      node += NodeHeader;
    } else {
      return node;
    }
  }
  return NoNode;
}

TFollow FollowAfter(const std::uint8_t* code, NodeRef next, const std::function<unsigned char(unsigned char)>& flip) {
  TFollow follow;
  next = SkipZeroWidth(code, next);
  if (next == NoNode) return follow;
  if (code[next] == opLiteral && code[next + OperandAt] != 0) {
    follow.kind = TFollow::Text;
    follow.text = reinterpret_cast<const char*>(code + next + OperandAt);
    Add(follow, code[next + OperandAt]);
    return follow;
  }
  bool known = true;
  if (code[next] == opAlt) {  // a choice: the union of its alternatives' first bytes
    NodeRef alt = next;
    do {
      NodeRef first = SkipZeroWidth(code, alt + NodeHeader);
      known = first != NoNode && AddFirstBytes(code, first, flip, follow);
      alt = NextNode(code, alt);
    } while (known && alt != NoNode && code[alt] == opAlt);
  } else {
    known = AddFirstBytes(code, next, flip, follow);
  }
  if (!known) return TFollow{};
  follow.kind = TFollow::Set;
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    if (!follow.Allows(static_cast<unsigned char>(c))) continue;
    if (count < 3) follow.bytes[count] = static_cast<unsigned char>(c);
    ++count;
  }
  if (count <= 3) {
    follow.kind = TFollow::Bytes;
    follow.byte_count = count;
  }
  return follow;
}

namespace {

// The bytes an alternative can begin with, or false when they are not known
// (it can begin with anything, or consume nothing).
bool AlternativeFirstBytes(const std::uint8_t* code, NodeRef alt,
                           const std::function<unsigned char(unsigned char)>& flip, TFollow& first) {
  NodeRef node = SkipZeroWidth(code, alt + NodeHeader);
  // The second choice of a "+" loop jumps back for another pass: it begins
  // with what the loop's body begins with. (After an empty pass the jump
  // leads out instead, to the same place as the choice's last alternative.)
  if (node != NoNode && code[node] == opJumpBack) node = SkipZeroWidth(code, NextNode(code, node));
  return node != NoNode && AddFirstBytes(code, node, flip, first);
}

// Chains of alternatives, each found from its first opAlt along the next
// offsets; chains longer than MostChained are left to the walk over MayBegin.
void IndexChains(const std::uint8_t* code, NodeRef size, TProgramIndex& index) {
  constexpr std::int32_t Most = TProgramIndex::MostChained;
  index.chain_place.assign(static_cast<std::size_t>(size), -1);
  std::vector<bool> chained(static_cast<std::size_t>(size), false);
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code, node)) {
    if (code[node] != opAlt || chained[static_cast<std::size_t>(node)]) continue;
    std::vector<NodeRef> alts;
    for (NodeRef alt = node; alt != NoNode && code[alt] == opAlt; alt = NextNode(code, alt)) {
      chained[static_cast<std::size_t>(alt)] = true;
      alts.push_back(alt);
    }
    if (alts.size() > static_cast<std::size_t>(Most)) continue;
    auto number = static_cast<std::int32_t>(index.chain_alts.size()) / Most;
    alts.resize(static_cast<std::size_t>(Most), NoNode);
    index.chain_alts.insert(index.chain_alts.end(), alts.begin(), alts.end());
    std::size_t bits = index.chain_bits.size();
    index.chain_bits.resize(bits + 256, 0);
    for (std::int32_t k = 0; k < Most && alts[static_cast<std::size_t>(k)] != NoNode; ++k) {
      NodeRef alt = alts[static_cast<std::size_t>(k)];
      index.chain_place[static_cast<std::size_t>(alt)] = number * Most + k;
      for (int c = 0; c < 256; ++c)
        if (index.MayBegin(alt, static_cast<unsigned char>(c)))
          index.chain_bits[bits + static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << k);
    }
  }
}

// Whether nothing that the follow allows belongs to the class.
bool FollowOutside(const TFollow& follow, const CharSet& set) {
  switch (follow.kind) {
    case TFollow::Anything: return false;
    case TFollow::Text: return !InSet(set, static_cast<unsigned char>(follow.text[0]));
    case TFollow::Bytes:
    case TFollow::Set:
      for (std::size_t i = 0; i < set.size(); ++i)
        if ((set[i] & follow.set[i]) != 0) return false;
      return true;
  }
  return false;
}

// The word of a literal text (see TWord), when it has one. The words hold
// the bytes in memory order, as a word read from the subject does.
void IndexWord(const std::uint8_t* code, NodeRef node, std::int32_t length, const std::uint8_t* partners,
               TProgramIndex& index) {
  if (length < 1 || length > 8) return;
  std::uint8_t value[8] = {}, fold[8] = {}, keep[8] = {};
  for (std::int32_t i = 0; i < length; ++i) {
    auto at = static_cast<std::size_t>(node + OperandAt + i);
    auto differ = partners == nullptr ? std::uint8_t{0} : static_cast<std::uint8_t>(code[at] ^ partners[at]);
    if (differ & (differ - 1)) return;  // partners apart in more than one bit
    fold[i] = differ;
    value[i] = static_cast<std::uint8_t>(code[at] | differ);
    keep[i] = 0xFF;
  }
  TProgramIndex::TWord word{};
  std::memcpy(&word.value, value, 8);
  std::memcpy(&word.fold, fold, 8);
  std::memcpy(&word.keep, keep, 8);
  index.word_of[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(index.words.size());
  index.words.push_back(word);
}

}  // namespace

// The bytes a one-character operand node matches (never the terminating
// zero); false for a back reference, whose text is no class.
bool OperandClass(const std::uint8_t* code, NodeRef operand, const std::function<unsigned char(unsigned char)>& flip,
                  CharSet& set) {
  set.fill(0);
  const std::uint8_t* n = code + operand;
  for (int c = 1; c < 256; ++c) {
    auto u = static_cast<unsigned char>(c);
    bool member = false;
    switch (n[0]) {
      case opAnyChar: member = true; break;
      case opLiteral: member = u == n[OperandAt]; break;
      case opLiteralCI: member = u == n[OperandAt] || u == flip(n[OperandAt]); break;
      case opDigit: member = u >= '0' && u <= '9'; break;
      case opNonDigit: member = !(u >= '0' && u <= '9'); break;
      case opOneOf3: member = u == n[OperandAt] || u == n[OperandAt + 1] || u == n[OperandAt + 2]; break;
      case opNoneOf3: member = u != n[OperandAt] && u != n[OperandAt + 1] && u != n[OperandAt + 2]; break;
      case opCharSet: member = InSet(n + OperandAt, u); break;
      default: return false;
    }
    if (member) AddToSet(set, u);
  }
  return true;
}

TProgramIndex IndexProgram(std::span<const std::uint8_t> program,
                           const std::function<unsigned char(unsigned char)>& flip) {
  TProgramIndex index;
  const std::uint8_t* code = program.data();
  auto size = static_cast<NodeRef>(program.size());
  index.entry.assign(program.size(), -1);
  index.partners.assign(program.size(), 0);
  index.word_of.assign(program.size(), -1);
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code, node)) {
    std::uint8_t op = code[node];
    std::int32_t& entry = index.entry[static_cast<std::size_t>(node)];
    if (op == opJumpBack || op == opLoop || op == opLoopLazy) {
      entry = index.loop_count++;
    } else if (IsSimpleRepeat(op)) {
      entry = static_cast<std::int32_t>(index.follows.size());
      index.follows.push_back(FollowAfter(code, NextNode(code, node), flip));
      CharSet operand;
      bool is_class = OperandClass(code, RepeatOperand(code, node), flip, operand);
      index.runs.push_back({scan::TByteClass(operand), is_class, is_class && FollowOutside(index.follows.back(), operand)});
    } else if (op == opLiteral || op == opLiteralCI) {
      entry = static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char*>(code + node + OperandAt)));
      for (std::int32_t i = 0; op == opLiteralCI && i < entry; ++i) {
        auto at = static_cast<std::size_t>(node + OperandAt + i);
        index.partners[at] = flip(code[at]);
      }
      IndexWord(code, node, entry, op == opLiteralCI ? index.partners.data() : nullptr, index);
    } else if (op == opAlt) {
      TFollow first;
      if (AlternativeFirstBytes(code, node, flip, first)) {
        entry = static_cast<std::int32_t>(index.alternatives.size());
        index.alternatives.push_back(first.set);
      }
    }
  }
  IndexChains(code, size, index);
  return index;
}

}  // namespace morvane
