// The backtracker's tables; see ProgramIndex.h.
#include "engine/ProgramIndex.h"

#include <bit>
#include <cstring>

namespace morvane {

using namespace prog;

namespace {

// The bytes an alternative can begin with, or nothing when they are not
// known or not worth testing (it can begin with anything, or consume nothing).
std::optional<TCharSet> AlternativeFirstBytes(const std::uint8_t* code, NodeRef alt, const TCaseTable& flip) {
  NodeRef node = SkipZeroWidth(code, alt + NodeHeader);
  // The second choice of a "+" loop jumps back for another pass: it begins
  // with what the loop's body begins with. (After an empty pass the jump
  // leads out instead, to the same place as the choice's last alternative.)
  if (node != NoNode && code[node] == opJumpBack) node = SkipZeroWidth(code, NextNode(code, node));
  TCharSet set{};
  if (node == NoNode || !NarrowBeginning(code, node) || !AddFirstBytes(code, node, flip, set)) return std::nullopt;
  return set;
}

}  // namespace

TProgramIndex::TProgramIndex(std::span<const std::uint8_t> program, const TCaseTable& flip) : code_(program.data()) {
  auto size = static_cast<NodeRef>(program.size());
  entry_.assign(program.size(), -1);
  partners_.assign(program.size(), 0);
  word_of_.assign(program.size(), -1);
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code_, node)) IndexNode(node, flip);
  IndexChains(size);
}

void TProgramIndex::IndexNode(NodeRef node, const TCaseTable& flip) {
  std::uint8_t op = code_[node];
  std::int32_t& entry = entry_[static_cast<std::size_t>(node)];
  if (IsPassEnd(op)) {
    entry = pass_ends_++;
  } else if (IsSimpleRepeat(op)) {
    entry = static_cast<std::int32_t>(follows_.size());
    follows_.push_back(FollowAfter(code_, NextNode(code_, node), flip));
    std::optional<TCharSet> operand = OperandClass(code_, RepeatOperand(code_, node), flip);
    runs_.push_back({operand ? scan::TByteClass(*operand) : scan::TByteClass(), operand.has_value(),
                     operand && follows_.back().Outside(*operand)});
  } else if (op == opLiteral || op == opLiteralCI) {
    entry = static_cast<std::int32_t>(std::strlen(TextOf(code_, node)));
    for (std::int32_t i = 0; op == opLiteralCI && i < entry; ++i) {
      auto at = static_cast<std::size_t>(node + OperandAt + i);
      partners_[at] = flip[code_[at]];
    }
    IndexWord(node, entry);
  } else if (op == opAlt) {
    if (std::optional<TCharSet> first = AlternativeFirstBytes(code_, node, flip)) {
      entry = static_cast<std::int32_t>(alternatives_.size());
      alternatives_.push_back(*first);
    }
  }
}

// The word of a literal text (see TWord), when it has one. The words hold
// the bytes in memory order, as a word read from the subject does.
void TProgramIndex::IndexWord(NodeRef node, std::int32_t length) {
  if (length < 1 || length > 8) return;
  bool folded = code_[node] == opLiteralCI;
  std::uint8_t value[8] = {}, fold[8] = {}, keep[8] = {};
  for (std::int32_t i = 0; i < length; ++i) {
    auto at = static_cast<std::size_t>(node + OperandAt + i);
    auto differ = folded ? static_cast<std::uint8_t>(code_[at] ^ partners_[at]) : std::uint8_t{0};
    if (differ & (differ - 1)) return;  // partners apart in more than one bit
    fold[i] = differ;
    value[i] = static_cast<std::uint8_t>(code_[at] | differ);
    keep[i] = 0xFF;
  }
  TWord word{};
  std::memcpy(&word.value, value, 8);
  std::memcpy(&word.fold, fold, 8);
  std::memcpy(&word.keep, keep, 8);
  word_of_[static_cast<std::size_t>(node)] = static_cast<std::int32_t>(words_.size());
  words_.push_back(word);
}

// Chains of alternatives, each found from its first opAlt along the next
// offsets; chains longer than MostChained are left to the walk over MayBegin.
void TProgramIndex::IndexChains(NodeRef size) {
  constexpr std::int32_t Most = MostChained;
  chain_place_.assign(static_cast<std::size_t>(size), -1);
  std::vector<bool> chained(static_cast<std::size_t>(size), false);
  for (NodeRef node = FirstNode; node < size; node += NodeSize(code_, node)) {
    if (code_[node] != opAlt || chained[static_cast<std::size_t>(node)]) continue;
    std::vector<NodeRef> alts;
    for (NodeRef alt = node; alt != NoNode && code_[alt] == opAlt; alt = NextNode(code_, alt)) {
      chained[static_cast<std::size_t>(alt)] = true;
      alts.push_back(alt);
    }
    if (alts.size() > static_cast<std::size_t>(Most)) continue;
    auto number = static_cast<std::int32_t>(chain_alts_.size()) / Most;
    alts.resize(static_cast<std::size_t>(Most), NoNode);
    chain_alts_.insert(chain_alts_.end(), alts.begin(), alts.end());
    std::size_t bits = chain_bits_.size();
    chain_bits_.resize(bits + 256, 0);
    for (std::int32_t k = 0; k < Most && alts[static_cast<std::size_t>(k)] != NoNode; ++k) {
      NodeRef alt = alts[static_cast<std::size_t>(k)];
      chain_place_[static_cast<std::size_t>(alt)] = number * Most + k;
      // The bytes it may begin with, by the words of its set (each byte
      // where it has none): this runs for every compilation.
      auto bit = static_cast<std::uint8_t>(1u << k);
      std::uint8_t* row = chain_bits_.data() + bits;
      std::int32_t set = entry_[static_cast<std::size_t>(alt)];
      if (set < 0) {
        for (int c = 0; c < 256; ++c) row[c] |= bit;
        continue;
      }
      const TCharSet& bytes = alternatives_[static_cast<std::size_t>(set)];
      for (std::size_t w = 0; w < bytes.size(); w += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + w, 8);
        for (; word != 0; word &= word - 1) row[w * 8 + static_cast<std::size_t>(std::countr_zero(word))] |= bit;
      }
    }
  }
}

}  // namespace morvane
