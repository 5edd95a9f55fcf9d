// Reversing a program; see ReverseProgram.h. The program is read into its
// pieces (the shapes of Compiler.cpp), which are then written out again last
// first, each piece laid out as the compiler lays it out, so that the
// states (LinearProgram.h) read its choices, loops and empty passes alike.
#include "engine/ReverseProgram.h"

#include <algorithm>
#include <cstring>

#include "engine/Program.h"

namespace morvane {

using namespace prog;

namespace {

struct TPiece {
  enum Kind { Node, Choice, Loop, Star, Plus };
  Kind kind = Node;
  NodeRef node = NoNode;                   // Node: the node to copy; Loop: the loop node
  std::vector<std::vector<TPiece>> parts;  // Choice: the alternatives; the others: parts[0], the body
};
using TPieces = std::vector<TPiece>;

class TReader {
 public:
  explicit TReader(const std::uint8_t* code) : code_(code) {}
  bool ok() const { return ok_; }

  // The pieces from node on, up to `stop`, opEnd or an opJumpBack, which it
  // returns (NoNode otherwise).
  NodeRef Sequence(NodeRef node, NodeRef stop, TPieces& out) {
    // Every node met, with the number of pieces before it: a '+' shape
    // jumps back to where its body began.
    std::vector<std::pair<NodeRef, std::size_t>> met;
    while (ok_ && node != NoNode && node != stop) {
      std::uint8_t op = code_[node];
      met.push_back({node, out.size()});
      if (op == opEnd) return NoNode;
      if (op == opJumpBack) return node;
      if (IsOpen(op) || IsClose(op) || op == opComment || op == opEmpty) {
        node = NextNode(code_, node);
      } else if (op == opAlt) {
        node = Choice(node, out, met);
      } else if (op == opLoopEntry) {
        NodeRef loop = NextNode(code_, node);
        TPiece piece{TPiece::Loop, loop, {TPieces{}}};
        if (loop == NoNode || Sequence(node + NodeHeader, loop, piece.parts[0]) != NoNode) ok_ = false;
        out.push_back(std::move(piece));
        node = loop == NoNode ? NoNode : NextNode(code_, loop);
      } else {
        out.push_back(TPiece{TPiece::Node, node, {}});
        node = NextNode(code_, node);
      }
    }
    return NoNode;
  }

 private:
  // A chain of alternatives from `first`, which may be the '*' or '+'
  // shape; returns the node after it.
  NodeRef Choice(NodeRef first, TPieces& out, const std::vector<std::pair<NodeRef, std::size_t>>& met) {
    std::vector<NodeRef> alts{first};
    for (NodeRef next = NextNode(code_, first); next != NoNode && code_[next] == opAlt; next = NextNode(code_, next))
      alts.push_back(next);
    NodeRef follower = NextNode(code_, alts.back());
    TPiece choice{TPiece::Choice, NoNode, {}};
    for (NodeRef alt : alts) {
      TPieces body;
      NodeRef jump = Sequence(alt + NodeHeader, follower, body);
      if (jump == NoNode) {
        choice.parts.push_back(std::move(body));
        continue;
      }
      NodeRef target = NextNode(code_, jump);
      if (target == first) {  // '*': A1 [X -> J -> A1] -> A2 [E] -> E
        out.push_back(TPiece{TPiece::Star, NoNode, {std::move(body)}});
        return follower;
      }
      // '+': X -> A2 [J -> X] -> A3 [E] -> E, X being the pieces since the target
      auto at = std::find_if(met.begin(), met.end(), [&](const auto& m) { return m.first == target; });
      if (at == met.end() || !body.empty()) {
        ok_ = false;
        return NoNode;
      }
      TPiece plus{TPiece::Plus, NoNode, {TPieces(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(at->second)),
                                                 std::make_move_iterator(out.end()))}};
      out.resize(at->second);
      out.push_back(std::move(plus));
      return follower;
    }
    out.push_back(std::move(choice));
    return follower;
  }

  const std::uint8_t* code_;
  bool ok_ = true;
};

class TWriter {
 public:
  TWriter(const std::uint8_t* code, std::size_t size) : code_(code) {
    out_.reserve(size + 64);
    out_.push_back(ProgramMagic);
  }

  std::vector<std::uint8_t> Program(const TPieces& top) {
    std::vector<NodeRef> ends;
    Sequence(top, ends);
    NodeRef end = Put(opEnd);
    LinkAll(ends, end);
    return std::move(out_);
  }

 private:
  NodeRef Put(std::uint8_t op, std::size_t size = NodeHeader) {
    auto node = static_cast<NodeRef>(out_.size());
    out_.resize(out_.size() + size, 0);
    out_[static_cast<std::size_t>(node)] = op;
    return node;
  }
  void Link(NodeRef from, NodeRef to) { WriteInt(out_.data() + from + 1, to - from); }
  void LinkAll(const std::vector<NodeRef>& from, NodeRef to) {
    for (NodeRef node : from) Link(node, to);
  }

  // The pieces last first; `ends` gets the nodes that lead on after them.
  NodeRef Sequence(const TPieces& pieces, std::vector<NodeRef>& ends) {
    ends.clear();
    if (pieces.empty()) {
      NodeRef empty = Put(opEmpty);
      ends.push_back(empty);
      return empty;
    }
    NodeRef first = NoNode;
    std::vector<NodeRef> piece_ends;
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
      NodeRef at = Piece(*piece, piece_ends);
      if (first == NoNode) first = at;
      LinkAll(ends, at);
      ends.swap(piece_ends);
    }
    return first;
  }

  NodeRef Piece(const TPiece& piece, std::vector<NodeRef>& ends) {
    switch (piece.kind) {
      case TPiece::Node: return Copy(piece.node, ends);
      case TPiece::Choice: return Choice(piece, ends);
      case TPiece::Loop: return Loop(piece, ends);
      case TPiece::Star: return Star(piece.parts[0], ends);
      case TPiece::Plus: return Plus(piece.parts[0], ends);
    }
    return NoNode;
  }

  // A node as it is, a text backward.
  NodeRef Copy(NodeRef from, std::vector<NodeRef>& ends) {
    auto size = static_cast<std::size_t>(NodeSize(code_, from));
    NodeRef node = Put(code_[from], size);
    std::memcpy(out_.data() + node, code_ + from, size);
    Link(node, node);  // a next offset of 0 until linked
    std::uint8_t op = code_[from];
    if (op == opLiteral || op == opLiteralCI) {
      std::uint8_t* text = out_.data() + node + OperandAt;
      std::reverse(text, text + std::strlen(reinterpret_cast<const char*>(text)));
    }
    ends.assign(1, node);
    return node;
  }

  // A1 [X] -> A2 [Y] ... -> E, E an opEmpty so that no choice is followed
  // by another's opAlt, which would read as one longer chain.
  NodeRef Choice(const TPiece& piece, std::vector<NodeRef>& ends) {
    if (piece.parts.size() == 1) return Sequence(piece.parts[0], ends);
    std::vector<NodeRef> all, body_ends;
    NodeRef first = NoNode, previous = NoNode;
    for (const TPieces& part : piece.parts) {
      NodeRef alt = Put(opAlt);
      if (previous != NoNode) Link(previous, alt);
      if (first == NoNode) first = alt;
      Sequence(part, body_ends);
      all.insert(all.end(), body_ends.begin(), body_ends.end());
      previous = alt;
    }
    NodeRef empty = Put(opEmpty);
    Link(previous, empty);
    LinkAll(all, empty);
    ends.assign(1, empty);
    return first;
  }

  // opLoopEntry -> loop; body -> loop; loop -back-> body.
  NodeRef Loop(const TPiece& piece, std::vector<NodeRef>& ends) {
    NodeRef entry = Put(opLoopEntry);
    std::vector<NodeRef> body_ends;
    NodeRef body = Sequence(piece.parts[0], body_ends);
    NodeRef loop = Put(code_[piece.node], LoopNodeSize);
    WriteInt(out_.data() + loop + MinAt, ReadInt(code_ + piece.node + MinAt));
    WriteInt(out_.data() + loop + MaxAt, ReadInt(code_ + piece.node + MaxAt));
    WriteInt(out_.data() + loop + BackOffsetAt, body - loop);
    Link(entry, loop);
    LinkAll(body_ends, loop);
    ends.assign(1, loop);
    return entry;
  }

  // A1 [X -> J -> A1] -> A2 [E] -> E
  NodeRef Star(const TPieces& body, std::vector<NodeRef>& ends) {
    NodeRef first = Put(opAlt);
    std::vector<NodeRef> body_ends;
    Sequence(body, body_ends);
    NodeRef jump = Put(opJumpBack);
    LinkAll(body_ends, jump);
    Link(jump, first);
    Exit(first, ends);
    return first;
  }

  // P -> X -> A2 [J -> P] -> A3 [E] -> E, the opEmpty P in front so that the
  // jump's target is never an opAlt (the '*' shape's sign).
  NodeRef Plus(const TPieces& body, std::vector<NodeRef>& ends) {
    NodeRef start = Put(opEmpty);
    std::vector<NodeRef> body_ends;
    NodeRef x = Sequence(body, body_ends);
    Link(start, x);
    NodeRef again = Put(opAlt);
    LinkAll(body_ends, again);
    NodeRef jump = Put(opJumpBack);
    Link(jump, start);
    Exit(again, ends);
    return start;
  }

  // The last alternative of a '*' or '+' shape, after the one that jumps
  // back: -> A [E] -> E, where the shape is left.
  void Exit(NodeRef jumping, std::vector<NodeRef>& ends) {
    NodeRef exit = Put(opAlt);
    Link(jumping, exit);
    NodeRef empty = Put(opEmpty);
    Link(exit, empty);
    ends.assign(1, empty);
  }

  const std::uint8_t* code_;
  std::vector<std::uint8_t> out_;
};

}  // namespace

std::vector<std::uint8_t> ReverseProgram(std::span<const std::uint8_t> program) {
  TReader reader(program.data());
  TPieces top;
  reader.Sequence(FirstNode, NoNode, top);
  if (!reader.ok()) return {};
  return TWriter(program.data(), program.size()).Program(top);
}

}  // namespace morvane
