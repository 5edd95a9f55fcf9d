// The linear-time matcher; see LinearMatcher.h.
#include "engine/LinearMatcher.h"

#include <algorithm>
#include <cassert>

#include "engine/Errors.h"

namespace morvane {

void TLinearMatcher::Bind(const TLinearInput& input, TGroupSlots groups) {
  if (!program_ || program_number_ != input.program_number) {
    program_.emplace(input.source);
    program_number_ = input.program_number;
    start_state_ = -1;
    table_bound_ = LinearTableStates;
    entered_.clear();
  }
  subject_ = input.subject.bytes;
  size_ = input.subject.size;
  paired_ = input.paired;
  anchors_ = TAnchorContext{subject_, size_, input.line_breaks, input.word_chars, input.paired};
  groups_ = groups.data();
  raise_ = input.raise;
  meter_ = input.meter != nullptr ? input.meter : &unmetered_;
  steps_ = 0;
  current_.threads.clear();
  next_.threads.clear();
  captures_.clear();
  free_captures_.clear();
  pos_ = -1;
  spanning_ = false;
  matched_ = false;
  loop_error_ = false;
}

bool TLinearMatcher::Search(TCandidateWalk& candidates) {
  if (!candidates.Possible()) return false;
  for (std::optional<TCandidate> at = candidates.First(); at; at = candidates.Next(candidates.After(*at))) {
    if (Join(at->start)) return true;
  }
  return Finish();
}

bool TLinearMatcher::Join(std::int32_t start) {
  assert(start >= pos_);
  while (pos_ < start && !current_.threads.empty()) Step();
  if (matched_) return Settle();
  if (current_.threads.empty()) {  // nothing alive: on to the start at once
    pos_ = start;
    current_.generation = ++generations_;
  }
  Begin(start);
  return false;
}

// A thread at the program's start joins the current list at `start`.
void TLinearMatcher::Begin(std::int32_t start) {
  if (start_state_ < 0) start_state_ = program_->Start();
  std::int32_t captures = NewCaptures();
  captures_[static_cast<std::size_t>(captures)].slots[0] = start;
  Add(current_, start_state_, start, captures);
}

bool TLinearMatcher::Finish() {
  while (!current_.threads.empty()) Step();
  return matched_ && Settle();
}

bool TLinearMatcher::MatchSpan(std::int32_t start, std::int32_t end) {
  spanning_ = true;
  pos_ = start;
  current_.generation = ++generations_;
  Begin(start);
  while (pos_ < end && !current_.threads.empty()) Step();
  if (pos_ != end) return false;
  for (const TThread& thread : current_.threads) {
    if (program_->State(thread.state).kind != TLinearState::Match) continue;
    const TCaptures& found = captures_[static_cast<std::size_t>(thread.captures)];
    for (int slot = 0; slot < Slots; ++slot)
      groups_[slot] = slot < program_->Slots() ? found.slots[static_cast<std::size_t>(slot)] : UnsetSlot;
    groups_[1] = end;
    return true;
  }
  return false;
}

// Once a match is recorded and no thread before it is left, it is the
// answer: the groups take it. A recorded loop error is raised instead, with
// the groups of its path as the backtracker leaves them.
bool TLinearMatcher::Settle() {
  if (!current_.threads.empty()) return false;
  for (int slot = 0; slot < Slots; ++slot) groups_[slot] = match_[static_cast<std::size_t>(slot)];
  if (loop_error_) {
    groups_[0] = groups_[1] = UnsetSlot;
    raise_(err::LoopStackExceeded);
    throw TSearchAbandoned{};
  }
  return true;
}

// The threads at pos_ take its byte, in order, into the list of pos_ + 1.
void TLinearMatcher::Step() {
  KeepTableBounded();
  next_.threads.clear();
  next_.generation = ++generations_;
  bool more = pos_ < size_;
  unsigned char c = subject_[pos_];
  for (std::size_t i = 0; i < current_.threads.size(); ++i) {
    TThread thread = current_.threads[i];
    // Read before Next, which may make states and move this one.
    const TLinearState& state = program_->State(thread.state);
    if (state.kind == TLinearState::Match || state.kind == TLinearState::LoopError) {
      if (spanning_) {  // MatchSpan looks only at the span's end
        Release(thread.captures);
        continue;
      }
      match_ = captures_[static_cast<std::size_t>(thread.captures)].slots;
      std::fill(match_.begin() + program_->Slots(), match_.end(), UnsetSlot);
      match_[1] = pos_;
      matched_ = true;
      loop_error_ = state.kind == TLinearState::LoopError;
      Release(thread.captures);
      ReleaseAll(current_, i + 1);  // every later thread is worse
      break;
    }
    if (more && InSet(program_->Set(state.set), c)) {
      Add(next_, program_->Next(thread.state), pos_ + 1, thread.captures);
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

// Marks `state` entered into the list; false when a thread before was there.
bool TLinearMatcher::Enter(TThreadList& list, std::int32_t state) {
  auto at = static_cast<std::size_t>(state);
  if (at >= entered_.size()) entered_.resize(std::max(2 * entered_.size(), program_->Size()), 0);
  if (entered_[at] == list.generation) return false;
  entered_[at] = list.generation;
  return true;
}

// Enters `state` at pos into the list, with everything it leads to without
// consuming, depth first in the order of preference. The list takes over the
// reference to `captures`.
void TLinearMatcher::Add(TThreadList& list, std::int32_t state, std::int32_t pos, std::int32_t captures) {
  TLinearState::Kind kind = program_->State(state).kind;
  if (kind == TLinearState::Byte || kind == TLinearState::Match) {  // most steps: a byte after a byte
    if (!Enter(list, state)) return Release(captures);
    list.threads.push_back({state, captures});
    ++steps_;
    return;
  }
  pending_.push_back({state, captures});
  while (!pending_.empty()) {
    TThread thread = pending_.back();
    pending_.pop_back();
    ++steps_;
    if (!Enter(list, thread.state)) {  // a thread before this one is there
      Release(thread.captures);
      continue;
    }
    const TLinearState s = program_->State(thread.state);  // a copy: Next may make states
    switch (s.kind) {
      case TLinearState::Byte:
      case TLinearState::Match:
      case TLinearState::LoopError:
        list.threads.push_back(thread);
        break;
      case TLinearState::Fail:
        Release(thread.captures);
        break;
      case TLinearState::Split: {
        std::int32_t first = program_->Next(thread.state);
        std::int32_t second = program_->Other(thread.state);
        ++captures_[static_cast<std::size_t>(thread.captures)].refs;
        pending_.push_back({second, thread.captures});
        pending_.push_back({first, thread.captures});
        break;
      }
      case TLinearState::Save: {
        std::int32_t own = Writable(thread.captures);
        captures_[static_cast<std::size_t>(own)].slots[s.slot] = pos;
        pending_.push_back({program_->Next(thread.state), own});
        break;
      }
      case TLinearState::Assert:
        if (Holds(s.test, pos)) {
          pending_.push_back({program_->Next(thread.state), thread.captures});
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
    case TLinearState::NoTailHere: return !paired_.set || subject_[pos] != paired_.tail;
  }
  return false;
}

// Between two steps only the current list holds states: past the bound, the
// table is cleared and their states found again by their keys.
void TLinearMatcher::KeepTableBounded() {
  if (program_->Size() <= table_bound_) return;
  saved_keys_.clear();
  std::vector<std::size_t> ends;
  ends.reserve(current_.threads.size());
  for (const TThread& thread : current_.threads) {
    program_->AppendKey(thread.state, saved_keys_);
    ends.push_back(saved_keys_.size());
  }
  program_->Clear();
  start_state_ = -1;
  std::fill(entered_.begin(), entered_.end(), 0);
  std::size_t from = 0;
  for (std::size_t i = 0; i < current_.threads.size(); ++i) {
    std::int32_t state = program_->Find({saved_keys_.data() + from, ends[i] - from});
    current_.threads[i].state = state;
    Enter(current_, state);
    from = ends[i];
  }
  table_bound_ = std::max(LinearTableStates, 4 * current_.threads.size());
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
  std::fill(fresh.slots.begin(), fresh.slots.begin() + program_->Slots(), UnsetSlot);
  return id;
}

// Slots that only the caller holds: these, or a copy when others share them.
std::int32_t TLinearMatcher::Writable(std::int32_t captures) {
  if (captures_[static_cast<std::size_t>(captures)].refs == 1) return captures;
  std::int32_t copy = NewCaptures();
  // Only the slots that the program writes: the others stay unset.
  const std::int32_t* from = captures_[static_cast<std::size_t>(captures)].slots.data();
  std::copy(from, from + program_->Slots(), captures_[static_cast<std::size_t>(copy)].slots.data());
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
