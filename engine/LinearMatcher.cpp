// The linear-time matcher; see LinearMatcher.h.
#include "engine/LinearMatcher.h"

#include <algorithm>
#include <cassert>

namespace morvane {

void TLinearMatcher::Bind(const TLinearInput& input, TGroupSlots groups) {
  program_ = input.program;
  subject_ = input.subject.bytes;
  size_ = input.subject.size;
  anchors_ = TAnchorContext{subject_, size_, input.line_breaks, input.word_chars, input.paired};
  groups_ = groups.data();
  meter_ = input.meter != nullptr ? input.meter : &unmetered_;
  steps_ = 0;
  entered_.assign(program_->states.size(), 0);
  generations_ = 0;
  current_.threads.clear();
  next_.threads.clear();
  captures_.clear();
  free_captures_.clear();
  pos_ = -1;
  matched_ = false;
}

bool TLinearMatcher::TryAt(std::int32_t start, prog::NodeRef, std::int32_t) {
  assert(start >= pos_);
  while (pos_ < start && !current_.threads.empty()) Step();
  if (matched_) return Settle();
  if (current_.threads.empty()) {  // nothing alive: on to the start at once
    pos_ = start;
    current_.generation = ++generations_;
  }
  std::int32_t captures = NewCaptures();
  captures_[static_cast<std::size_t>(captures)].slots[0] = start;
  Add(current_, program_->start, start, captures);
  return false;
}

bool TLinearMatcher::Finish() {
  while (!current_.threads.empty()) Step();
  return matched_ && Settle();
}

// Once a match is recorded and no thread before it is left, it is the
// answer: the groups take it.
bool TLinearMatcher::Settle() {
  if (!current_.threads.empty()) return false;
  for (int slot = 0; slot < Slots; ++slot) groups_[slot] = match_[static_cast<std::size_t>(slot)];
  return true;
}

// The threads at pos_ take its byte, in order, into the list of pos_ + 1.
void TLinearMatcher::Step() {
  next_.threads.clear();
  next_.generation = ++generations_;
  const std::vector<TLinearState>& states = program_->states;
  bool more = pos_ < size_;
  unsigned char c = subject_[pos_];
  for (std::size_t i = 0; i < current_.threads.size(); ++i) {
    TThread thread = current_.threads[i];
    const TLinearState& state = states[static_cast<std::size_t>(thread.state)];
    if (state.kind == TLinearState::Match) {
      match_ = captures_[static_cast<std::size_t>(thread.captures)].slots;
      std::fill(match_.begin() + program_->slots, match_.end(), UnsetSlot);
      match_[1] = pos_;
      matched_ = true;
      Release(thread.captures);
      ReleaseAll(current_, i + 1);  // every later thread is worse
      break;
    }
    if (more && InSet(program_->sets[static_cast<std::size_t>(state.set)], c)) {
      Add(next_, state.next, pos_ + 1, thread.captures);
    } else {
      Release(thread.captures);
    }
  }
  steps_ += static_cast<std::int64_t>(current_.threads.size());
  current_.threads.clear();
  std::swap(current_, next_);
  ++pos_;
  meter_->Spend(steps_);
  steps_ = 0;
}

// Enters `state` at pos into the list, with everything it leads to without
// consuming, depth first in the order of preference. The list takes over the
// reference to `captures`.
void TLinearMatcher::Add(TThreadList& list, std::int32_t state, std::int32_t pos, std::int32_t captures) {
  const std::vector<TLinearState>& states = program_->states;
  TLinearState::Kind kind = states[static_cast<std::size_t>(state)].kind;
  if (kind == TLinearState::Byte || kind == TLinearState::Match) {  // most steps: a byte after a byte
    std::uint64_t& entered = entered_[static_cast<std::size_t>(state)];
    if (entered == list.generation) return Release(captures);
    entered = list.generation;
    list.threads.push_back({state, captures});
    ++steps_;
    return;
  }
  pending_.push_back({state, captures});
  while (!pending_.empty()) {
    TThread thread = pending_.back();
    pending_.pop_back();
    ++steps_;
    std::uint64_t& entered = entered_[static_cast<std::size_t>(thread.state)];
    if (entered == list.generation) {  // a thread before this one is there
      Release(thread.captures);
      continue;
    }
    entered = list.generation;
    const TLinearState& s = states[static_cast<std::size_t>(thread.state)];
    switch (s.kind) {
      case TLinearState::Byte:
      case TLinearState::Match:
        list.threads.push_back(thread);
        break;
      case TLinearState::Split:
        ++captures_[static_cast<std::size_t>(thread.captures)].refs;
        pending_.push_back({s.other, thread.captures});
        pending_.push_back({s.next, thread.captures});
        break;
      case TLinearState::Save: {
        std::int32_t own = Writable(thread.captures);
        captures_[static_cast<std::size_t>(own)].slots[s.slot] = pos;
        pending_.push_back({s.next, own});
        break;
      }
      case TLinearState::Assert:
        if (Holds(s.test, pos)) {
          pending_.push_back({s.next, thread.captures});
        } else {
          Release(thread.captures);
        }
        break;
    }
  }
}

bool TLinearMatcher::Holds(TLinearState::Test test, std::int32_t pos) const {
  switch (test) {
    case TLinearState::InputStart: return pos == 0;
    case TLinearState::InputEnd: return pos == size_;
    case TLinearState::LineStart: return anchors_.LineStart(pos);
    case TLinearState::LineEnd: return anchors_.LineEnd(pos);
    case TLinearState::WordEdge: return anchors_.WordEdge(pos);
    case TLinearState::NotWordEdge: return !anchors_.WordEdge(pos);
    case TLinearState::NotAtPair: return !anchors_.AtPair(pos);
  }
  return false;
}

// Fresh slots, every one unset, with one reference.
std::int32_t TLinearMatcher::NewCaptures() {
  std::int32_t id;
  if (free_captures_.empty()) {
    id = static_cast<std::int32_t>(captures_.size());
    captures_.emplace_back();
  } else {
    id = free_captures_.back();
    free_captures_.pop_back();
  }
  TCaptures& fresh = captures_[static_cast<std::size_t>(id)];
  fresh.refs = 1;
  std::fill(fresh.slots.begin(), fresh.slots.begin() + program_->slots, UnsetSlot);
  return id;
}

// Slots that only the caller holds: these, or a copy when others share them.
std::int32_t TLinearMatcher::Writable(std::int32_t captures) {
  if (captures_[static_cast<std::size_t>(captures)].refs == 1) return captures;
  std::int32_t copy = NewCaptures();
  // Only the slots that the program writes: the others stay unset.
  const std::int32_t* from = captures_[static_cast<std::size_t>(captures)].slots.data();
  std::copy(from, from + program_->slots, captures_[static_cast<std::size_t>(copy)].slots.data());
  --captures_[static_cast<std::size_t>(captures)].refs;
  return copy;
}

void TLinearMatcher::Release(std::int32_t captures) {
  if (--captures_[static_cast<std::size_t>(captures)].refs == 0) free_captures_.push_back(captures);
}

void TLinearMatcher::ReleaseAll(TThreadList& list, std::size_t from) {
  for (std::size_t i = from; i < list.threads.size(); ++i) Release(list.threads[i].captures);
  list.threads.resize(from);
}

}  // namespace morvane
