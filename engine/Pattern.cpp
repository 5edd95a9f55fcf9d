// The pattern object: storage of pattern and subject, settings, results,
// the program's lifetime and error reporting. It hands values to the parts
// that do the work: the compiler (Compiler.h), the analyses of the program
// (Analysis.h), the search (Search.h) and its engine (Backtracker.h).
#include "engine/Pattern.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "engine/Analysis.h"
#include "engine/Backtracker.h"
#include "engine/CaseTable.h"
#include "engine/Compiler.h"
#include "engine/Errors.h"
#include "engine/LazyDfa.h"
#include "engine/LinearEngines.h"
#include "engine/LinearMatcher.h"
#include "engine/LinearProgram.h"
#include "engine/Listing.h"
#include "engine/Program.h"
#include "engine/ProgramIndex.h"
#include "engine/Scan.h"
#include "engine/Search.h"
#include "engine/SearchMeter.h"
#include "engine/SearchPlan.h"

namespace morvane {

// What the search reads about the program, derived from it once.
struct TProgramTables {
  TProgramIndex index;
  TSearchPlan plan;
  std::uint64_t number;  // another for every program
  bool linear;           // the linear matcher takes it
  int dfa_takes = -1;    // the lazy DFA takes it (1) or not (0); -1 until a linear search asks
};

namespace {

// Construction defaults, shared read-only by every object.
constexpr std::string_view DefaultSpaceChars{" \t\n\r\f", 5};
constexpr std::string_view DefaultWordChars =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr std::string_view DefaultLineBreaks = "\r\n";
constexpr std::string_view DefaultPairedSeparator = "\r\n";

constexpr std::uint32_t ModifierBit(int number) { return std::uint32_t{1} << (number - 1); }
constexpr bool IsModifierNumber(int number) { return number >= 1 && number <= ModifierCount; }

// Automatic search of a pattern that the linear matcher takes: first the
// backtracker, within a budget of node visits proportional to the rest of
// the subject and a fixed bound on its frames; once it passes either, the
// linear matcher searches again from the start. The pages' own patterns stay
// far within the budget (over the corpus no search of the grabber's patterns
// makes more than 0.2 visits a byte, nor more than 9,000 in all), so they
// keep the backtracker's speed; a pattern that backtracks without end costs
// at most the budget before it becomes linear.
constexpr std::int64_t AutomaticVisitsPerByte = 4;
constexpr std::int64_t AutomaticVisitsFloor = 50'000;
constexpr std::size_t AutomaticFrameBytes = std::size_t{1} << 20;

// The backtracker's budget for the groups over a span that the lazy DFA
// found: the pages' own patterns take one or two node visits a byte there,
// and a span is one match of many in a subject, so the floor is small; once
// one span spends it, the linear matcher takes the spans of that subject.
constexpr std::int64_t SpanVisitsPerByte = 4;
constexpr std::int64_t SpanVisitsFloor = 1'000;
// Its frames over the span: a repeated group leaves a few frames a pass, so
// a long match of short passes ('^(\w+\s?)*$' over a page) needs more than
// a fixed bound, in proportion to the span (and never past
// BacktrackMemoryLimit).
constexpr std::size_t SpanFrameBytesPerByte = 32;

// How the engines report an error: through the pattern's RaiseError.
void ReportError(void* pattern, std::int32_t code) { static_cast<TPattern*>(pattern)->RaiseError(code); }

// The text up to its first zero byte: what a zero-terminated copy keeps.
std::string_view UpToZero(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), text.size()));
}

}  // namespace

TPattern::TPattern() {
  groups_.fill(Unset);
  modifier_bits_ = DefaultModifierBits;
  space_chars_ = DefaultSpaceChars;
  word_chars_ = DefaultWordChars;
  line_breaks_ = DefaultLineBreaks;
  SetLinePairedSeparator(DefaultPairedSeparator);
}

TPattern::~TPattern() = default;

void TPattern::SetExpression(std::string_view text) {
  if (expression_compiled_ && text == Expression()) return;  // keep the program
  expression_compiled_ = false;
  has_expression_ = false;
  expression_.clear();
  // An empty text also drops the program: a program of an earlier pattern
  // must not answer searches once the pattern is gone.
  if (!text.empty()) {
    has_expression_ = true;
    expression_ = UpToZero(text);
  }
  DropProgram();
}

std::string TPattern::Expression() const { return has_expression_ ? expression_ : std::string(); }

void TPattern::SetInputString(std::string_view text) {
  ResetGroups();
  has_input_ = true;
  if (listing_) listing_->Unlist();
  // The copy stops at the first zero, which ends the subject.
  input_size_ = scan::CopyUpToZero(InputBuffer(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
  input_[input_size_] = 0;
}

// SetInputString for a search by the prefix plan: the places of its byte
// pair are listed in the same pass, so that the search does not scan for
// them again.
void TPattern::StoreInputListingPlaces(std::string_view text) {
  ResetGroups();
  has_input_ = true;
  if (!listing_) listing_ = std::make_unique<TPrefixListing>();
  input_size_ = listing_->CopyAndList(InputBuffer(text.size()), text, tables_->plan);
  input_[input_size_] = 0;
}

// The buffer for a subject of up to `size` bytes and its terminating zero,
// reused when it is large enough.
unsigned char* TPattern::InputBuffer(std::size_t size) {
  ++inputs_stored_;
  if (!input_ || input_capacity_ < size) {
    input_ = std::make_unique_for_overwrite<char[]>(size + 1);
    input_capacity_ = size;
  }
  return reinterpret_cast<unsigned char*>(input_.get());
}

// The stored subject as the matchers read it.
TSubject TPattern::Subject() const {
  return TSubject{reinterpret_cast<const unsigned char*>(input_.get()), static_cast<std::int32_t>(input_size_),
                  inputs_stored_};
}

std::string TPattern::InputString() const {
  return has_input_ ? std::string(input_.get(), input_size_) : std::string();
}

void TPattern::SetLinePairedSeparator(std::string_view text) {
  if (text.empty()) {
    if (paired_set_) {
      paired_set_ = false;
      DropProgram();
    }
    return;
  }
  if (text.size() != 2 || text[0] == text[1]) {
    RaiseError(err::BadPairedSeparator);
    return;
  }
  auto head = static_cast<unsigned char>(text[0]);
  auto tail = static_cast<unsigned char>(text[1]);
  if (paired_set_ && paired_head_ == head && paired_tail_ == tail) return;
  paired_set_ = true;
  paired_head_ = head;
  paired_tail_ = tail;
  DropProgram();
}

std::string TPattern::LinePairedSeparator() const {
  if (!paired_set_) return std::string();
  return std::string{static_cast<char>(paired_head_), static_cast<char>(paired_tail_)};
}

bool TPattern::ModifierOn(int number) {
  if (!IsModifierNumber(number)) {
    RaiseError(err::BadModifierNumber);
    return false;
  }
  return (modifier_bits_ & ModifierBit(number)) != 0;
}

void TPattern::SetModifierOn(int number, bool on) {
  if (!IsModifierNumber(number)) {
    RaiseError(err::BadModifierNumber);
    return;
  }
  if (on) {
    modifier_bits_ |= ModifierBit(number);
  } else {
    modifier_bits_ &= ~ModifierBit(number);
  }
}

bool TPattern::ApplyModifierLetters(std::string_view letters, std::uint32_t& bits) {
  bool setting = true;
  for (char c : letters) {
    if (c == '-') {
      setting = false;  // no way back to setting within one string
      continue;
    }
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::size_t index = ModifierLetters.find(lower);
    if (index == std::string_view::npos) return false;
    std::uint32_t bit = std::uint32_t{1} << index;
    bits = setting ? (bits | bit) : (bits & ~bit);
  }
  return true;
}

// The lists shape the sets and anchors compiled into the program, so a change
// drops the program and the next search compiles with the new list.
void TPattern::SetSpaceCharList(std::string_view text) {
  if (text == space_chars_) return;
  space_chars_ = text;
  DropProgram();
}

void TPattern::SetWordCharList(std::string_view text) {
  if (text == word_chars_) return;
  word_chars_ = text;
  lists_changed_ = true;
  DropProgram();
}

void TPattern::SetLineBreakList(std::string_view text) {
  if (text == line_breaks_) return;
  line_breaks_ = text;
  lists_changed_ = true;
  DropProgram();
}

// The first-character set is derived with the case inversion in force, so a
// new one drops the program as well.
void TPattern::SetCaseFlip(CaseFlipFn flip) {
  case_flip_ = std::move(flip);
  DropProgram();
}

// The case inversion in force as a table, asked of the function anew for
// each compilation.
const TCaseTable& TPattern::CaseTable() {
  if (!case_flip_) return Cp1251FlipCase;
  for (int c = 0; c < 256; ++c) case_table_[static_cast<std::size_t>(c)] = case_flip_(static_cast<unsigned char>(c));
  return case_table_;
}

// The table that CaseTable made for the program in force.
const TCaseTable& TPattern::CompiledCaseTable() const { return case_flip_ ? case_table_ : Cp1251FlipCase; }

unsigned char TPattern::FlipCase(unsigned char c) { return Cp1251FlipCase[c]; }

std::string TPattern::GroupText(int index) const {
  if (index < 0 || index >= MaxGroups || !has_input_) return std::string();
  std::int32_t start = GroupStart(index);
  std::int32_t end = GroupEnd(index);
  if (start == Unset || end == Unset || end <= start) return std::string();
  return std::string(input_.get() + start, static_cast<std::size_t>(end - start));
}

std::int32_t TPattern::GroupOffset(int index) const {
  if (index < 0 || index >= MaxGroups || GroupStart(index) == Unset) return -1;
  return GroupStart(index) + 1;
}

std::int32_t TPattern::GroupLength(int index) const {
  if (index < 0 || index >= MaxGroups) return -1;
  if (GroupStart(index) == Unset || GroupEnd(index) == Unset) return -1;
  return GroupEnd(index) - GroupStart(index);
}

void TPattern::ResetGroups() { groups_.fill(Unset); }

void TPattern::CompileExpression() {
  if (!has_expression_) {
    RaiseError(err::NoExpression);
    return;
  }
  CompilePattern(expression_.c_str());
}

// Compiles text into program_ and its hints, or raises the compile error.
// However it ends, the compile state is settled: no program unless it
// succeeded, pattern_start_ cleared, expression_compiled_ set to the outcome.
bool TPattern::CompilePattern(const char* text) {
  parse_pos_ = nullptr;
  pattern_start_ = text;
  bool succeeded = false;
  struct TCleanUp {
    TPattern& pattern;
    const bool& succeeded;
    ~TCleanUp() {
      if (!succeeded) pattern.DropProgram();
      pattern.pattern_start_ = nullptr;
      pattern.expression_compiled_ = succeeded;
    }
  } clean_up{*this, succeeded};

  DropProgram();
  compiled_modifier_bits_ = modifier_bits_;
  const TCaseTable& flip = CaseTable();
  TCompileSettings settings{modifier_bits_, space_chars_, word_chars_, line_breaks_, paired_set_, &flip};
  std::optional<TCompiled> compiled =
      CompileProgram(text, settings, parse_pos_, [this](std::int32_t code) { RaiseError(code); });
  if (!compiled) return false;

  // '$' outside multi-line mode: only the end of the subject, and the line
  // breaks as well when the object's own m is on. A line end also succeeds
  // before every line break and before the head of the paired separator,
  // also when it was compiled under an inline (?m): all of them are in the
  // set, so the search never passes over a match.
  std::string input_end(1, '\0');
  if (modifier_bits_ & ModMultiLine) input_end += line_breaks_;
  std::string line_end = std::string(1, '\0') + line_breaks_;
  line_end += static_cast<char>(paired_head_);
  std::optional<TCharSet> first_chars = FirstCharsOf(compiled->program, flip, input_end, line_end);
  if (!first_chars) {
    RaiseError(err::MemoryCorruption);
    return false;
  }
  TProgramHints hints = DeriveHints(compiled->program, (compiled->flags & FlagStarStart) != 0, *first_chars);
  program_ = std::move(compiled->program);
  start_char_ = hints.start_char;
  anchored_ = hints.anchored;
  must_text_ = hints.must_text;
  must_length_ = hints.must_length;
  first_chars_ = hints.first_chars;
  tables_ = std::make_unique<TProgramTables>(TProgramTables{TProgramIndex(program_, flip),
                                                             PlanSearch(program_, hints, flip), ++programs_derived_,
                                                             TakesLinearPath(program_)});
  succeeded = true;
  return true;
}

bool TPattern::EnsureProgram() {
  if (modifier_bits_ != compiled_modifier_bits_) DropProgram();
  if (lists_changed_) RebuildListSets();
  if (program_.empty()) CompileExpression();
  if (program_.empty()) return false;
  if (program_[0] == prog::ProgramMagic) return true;
  RaiseError(err::CorruptedProgram);
  return false;
}

// The sets follow their lists; a search finds them rebuilt after every change.
void TPattern::RebuildListSets() {
  lists_changed_ = false;
  line_break_set_.fill(0);
  for (char c : line_breaks_) AddToSet(line_break_set_, static_cast<unsigned char>(c));
  word_set_.fill(0);
  for (char c : word_chars_) AddToSet(word_set_, static_cast<unsigned char>(c));
}

void TPattern::DropProgram() {
  if (listing_) listing_->Forget();
  std::vector<std::uint8_t>().swap(program_);
  tables_.reset();
}

std::int32_t TPattern::ErrorPosition() const {
  if (pattern_start_ == nullptr || parse_pos_ == nullptr) return 0;
  return static_cast<std::int32_t>(parse_pos_ - pattern_start_);
}

void TPattern::RaiseError(std::int32_t code) {
  last_error_ = code;
  std::int32_t position = ErrorPosition();
  std::string message = ErrorText(code);
  if (code < err::FirstExecCode) message += " (pos " + std::to_string(position) + ")";
  throw EPattern(message, code, position);
}

std::string TPattern::ErrorText(std::int32_t code) const { return std::string(err::Message(code)); }

std::string TPattern::MustText() const {
  if (must_text_ == Unset || program_.empty()) return std::string();
  return std::string(reinterpret_cast<const char*>(program_.data()) + must_text_,
                     static_cast<std::size_t>(must_length_));
}

// ---- Searching ----

bool TPattern::Exec(std::string_view text) {
  if (listing_ && !listing_->Settled()) listing_->Given(text.size());
  // A program that an earlier search has planned, unchanged since, and
  // searched by its prefix: the copy lists the prefix's candidates.
  bool planned = tables_ && modifier_bits_ == compiled_modifier_bits_ && !lists_changed_;
  if (planned && tables_->plan.kind == TSearchPlan::Prefix && !tables_->plan.by_text)
    StoreInputListingPlaces(text);
  else
    SetInputString(text);
  return SearchFrom(1);
}

bool TPattern::ExecPos(std::int32_t offset) { return SearchFrom(offset); }

bool TPattern::ExecNext() {
  if (GroupStart(0) == Unset || GroupEnd(0) == Unset) {
    RaiseError(err::ExecNextWithoutExec);
    return false;
  }
  std::int32_t offset = GroupEnd(0) + 1;
  if (GroupEnd(0) == GroupStart(0)) ++offset;  // do not find the same empty match again
  return SearchFrom(offset);
}

bool TPattern::LinearTime() {
  if (!EnsureProgram()) return false;
  return search_path_ != TSearchPath::Backtracking && tables_->linear;
}

bool TPattern::SearchFrom(std::int32_t offset) {
  ResetGroups();
  if (!EnsureProgram()) return false;
  if (!has_input_) {
    RaiseError(err::NoInputString);
    return false;
  }
  auto length = static_cast<std::int32_t>(input_size_);
  if (offset < 1) {
    RaiseError(err::OffsetBelowOne);
    return false;
  }
  // The linear matcher counts the passes of a loop with an open maximum only
  // as far as its minimum, which holds while no subject is as long as that
  // maximum.
  bool linear = tables_->linear && length < prog::UnboundedCount;
  if (search_path_ == TSearchPath::Linear && !linear) {
    RaiseError(err::NeedsBacktracking);
    return false;
  }
  if (offset > length + 1) return false;

  // One meter for the whole search, whichever matchers it takes.
  TSearchMeter meter(search_step_limit_, cancel_flag_, TRaise{ReportError, this});
  TSearch search(tables_->plan, Subject(), listing_.get(), meter);
  std::int32_t start = offset - 1;
  try {
    meter.Start();
    switch (search_path_) {
      case TSearchPath::Backtracking: return Backtrack(search, meter, start, 0);
      case TSearchPath::Linear: return SearchLinear(search, meter, start);
      case TSearchPath::Automatic: break;
    }
    if (!linear) return Backtrack(search, meter, start, 0);
    // Once a search of this subject has spent the budget, the searches after
    // it (ExecNext) go to the linear matcher at once.
    bool spent_here = budget_spent_on_ == TSpentOn{inputs_stored_, tables_->number};
    if (spent_here) return SearchLinear(search, meter, start);
    try {
      return Backtrack(search, meter, start,
                       AutomaticVisitsFloor + AutomaticVisitsPerByte * (std::int64_t{length} - start + 1));
    } catch (const TBudgetSpent&) {
      ResetGroups();
      budget_spent_on_ = TSpentOn{inputs_stored_, tables_->number};
      return SearchLinear(search, meter, start);
    }
  } catch (const TSearchAbandoned&) {
    ResetGroups();  // a search that returns false leaves every group unset
    return false;
  }
}

// The backtracker over the search; budget 0: MatchLimit and
// BacktrackMemoryLimit with their errors, else the budget of Automatic.
bool TPattern::Backtrack(TSearch& search, TSearchMeter& meter, std::int32_t start, std::int64_t budget) {
  BindBacktracker(meter, budget, AutomaticFrameBytes);
  return search.Run(*backtracker_, start);
}

// budget 0: MatchLimit and BacktrackMemoryLimit with their errors; else
// that budget of node visits and at most `frame_bytes` of frames.
void TPattern::BindBacktracker(TSearchMeter& meter, std::int64_t budget, std::size_t frame_bytes) {
  if (!backtracker_) backtracker_ = std::make_unique<TBacktracker>();
  TBacktrackInput input{program_,
                        &tables_->index,
                        tables_->number,
                        Subject(),
                        &line_break_set_,
                        &word_set_,
                        TPairedSeparator{paired_set_, paired_head_, paired_tail_},
                        &CompiledCaseTable(),
                        match_limit_,
                        budget > 0 ? std::min(backtrack_memory_limit_, frame_bytes) : backtrack_memory_limit_,
                        budget,
                        &meter,
                        TRaise{ReportError, this}};
  backtracker_->Bind(input, groups_);
}

bool TPattern::SearchLinear(TSearch& search, TSearchMeter& meter, std::int32_t start) {
  if (!linear_matcher_) linear_matcher_ = std::make_unique<TLinearMatcher>();
  TPairedSeparator paired{paired_set_, paired_head_, paired_tail_};
  linear_matcher_->Bind(TLinearInput{TLinearSource{program_, &CompiledCaseTable(), &line_break_set_, paired},
                                     tables_->number, Subject(), &line_break_set_, &word_set_, paired,
                                     TRaise{ReportError, this}, &meter},
                        groups_);
  if (LinearEngines() != TLinearEngines::PikeVmOnly) {
    int found = SearchDfa(meter, start);
    if (found >= 0) return found == 1;
  }
  return search.Run(*linear_matcher_, start) || linear_matcher_->Finish();
}

namespace {

// The plan's candidates for the DFA: the places of the prefix, the one
// start before each place of the literal that a leading run reaches, or the
// bytes of the first-character set.
struct TPlanCandidates {
  const unsigned char* subject;
  std::int32_t size;
  const TSearchPlan* plan;
  TSearchMeter* meter;
};

std::int32_t NextPrefix(const TPlanCandidates& c, std::int32_t from) {
  const TSearchPlan& plan = *c.plan;
  const unsigned char* end = c.subject + c.size;
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.prefix.data());
  const auto* partners = reinterpret_cast<const scan::Byte*>(plan.prefix_partners.data());
  std::size_t length = plan.prefix.size();
  for (const unsigned char* at = c.subject + from;; ++at) {
    const unsigned char* hit = plan.by_text ? scan::FindText(at, end, text, length)
                                            : scan::FindPair(at, end, plan.first[0], plan.first[1], plan.gap,
                                                             plan.rare[0], plan.rare[1]);
    c.meter->SpendBytes(hit - at);
    if (static_cast<std::size_t>(end - hit) < length) return -1;
    bool same = true;
    for (std::size_t i = 0; i < length && same; ++i) same = hit[i] == text[i] || hit[i] == partners[i];
    if (same) return static_cast<std::int32_t>(hit - c.subject);
    at = hit;
  }
}

std::int32_t NextRunBefore(const TPlanCandidates& c, std::int32_t from) {
  const TSearchPlan& plan = *c.plan;
  const auto* text = reinterpret_cast<const scan::Byte*>(plan.literal.data());
  const unsigned char* end = c.subject + c.size;
  for (std::int32_t at = from; at < c.size;) {
    const unsigned char* hit = scan::FindText(c.subject + at, end, text, plan.literal.size());
    c.meter->SpendBytes(hit - (c.subject + at));
    if (hit == end) return -1;
    auto literal = static_cast<std::int32_t>(hit - c.subject);
    std::int32_t run = literal;
    while (run > from && InSet(plan.lead_set, c.subject[run - 1])) --run;
    std::int64_t earliest = std::max<std::int64_t>(run, std::int64_t{literal} - plan.lead_max);
    if (literal - earliest >= plan.lead_min) return static_cast<std::int32_t>(earliest);
    at = literal + 1;
  }
  return -1;
}

std::int32_t NextFirstChar(const TPlanCandidates& c, std::int32_t from) {
  const TSetShape& shape = c.plan->shape;
  const unsigned char* end = c.subject + c.size;
  const unsigned char* hit = end;
  switch (shape.kind) {
    case TSetShape::Bytes:
      if (shape.count > 0) hit = scan::FindAnyOf(c.subject + from, end, shape.bytes, shape.count);
      break;
    case TSetShape::Range: hit = scan::FindInRange(c.subject + from, end, shape.lo, shape.hi); break;
    case TSetShape::Set: hit = scan::FindInSet(c.subject + from, end, c.plan->first_chars); break;
  }
  c.meter->SpendBytes(hit - (c.subject + from));
  if (hit != end) return static_cast<std::int32_t>(hit - c.subject);
  return c.plan->zero_starts ? c.size : -1;
}

std::int32_t NextCandidate(void* context, std::int32_t from) {
  const auto& c = *static_cast<const TPlanCandidates*>(context);
  switch (c.plan->kind) {
    case TSearchPlan::Prefix: return NextPrefix(c, from);
    case TSearchPlan::RunToLiteral: return NextRunBefore(c, from);
    default: return NextFirstChar(c, from);
  }
}

// Sets of more bytes than this begin a match so often on a page that
// stopping at each costs the DFA more than it saves.
constexpr int WidestCandidateSet = 24;

int Members(const TCharSet& set) {
  int count = 0;
  for (std::uint8_t byte : set) count += __builtin_popcount(byte);
  return count;
}

}  // namespace

// The lazy DFA's answer for the search from `start`: 1 a match (its groups
// written), 0 none, -1 when it does not take the pattern or gave up, and the
// linear matcher searches instead. The linear matcher must be bound.
int TPattern::SearchDfa(TSearchMeter& meter, std::int32_t start) {
  TDfaSettings settings{program_, &CompiledCaseTable(), &line_break_set_, &word_set_,
                        TPairedSeparator{paired_set_, paired_head_, paired_tail_}};
  TDfaCounts& counts = DfaCounts();
  if (tables_->dfa_takes < 0) tables_->dfa_takes = TLazyDfa::Takes(settings) ? 1 : 0;
  if (tables_->dfa_takes == 0) {
    ++counts.not_taken;
    return -1;
  }
  // Once it gave up on this subject, the searches after it (ExecNext) go
  // to the linear matcher at once.
  if (dfa_gave_up_on_ == TSpentOn{inputs_stored_, tables_->number}) {
    ++counts.gave_up;
    return -1;
  }
  const TSearchPlan& plan = tables_->plan;
  const TSubject subject = Subject();
  if (!plan.must.empty()) {
    const auto* text = reinterpret_cast<const scan::Byte*>(plan.must.data());
    const scan::Byte* found =
        scan::FindText(subject.bytes + start, subject.bytes + subject.size, text, plan.must.size());
    meter.SpendBytes(found - (subject.bytes + start));
    if (found == subject.bytes + subject.size) {
      ++counts.answered;
      return 0;
    }
  }
  bool anchored = plan.kind == TSearchPlan::Anchored;
  TPlanCandidates places{subject.bytes, subject.size, &plan, &meter};
  TDfaCandidates candidates;
  if (!anchored && (plan.kind != TSearchPlan::FirstChars || Members(plan.first_chars) <= WidestCandidateSet))
    candidates = {NextCandidate, &places};
  if (!dfa_) dfa_ = std::make_unique<TLazyDfa>();
  dfa_->Bind(TDfaInput{settings, tables_->number, subject, anchored, candidates, &meter});
  TDfaAnswer answer = dfa_->Find(start);
  switch (answer.kind) {
    case TDfaAnswer::GaveUp:
      ++counts.gave_up;
      dfa_gave_up_on_ = TSpentOn{inputs_stored_, tables_->number};
      return -1;
    case TDfaAnswer::NoMatch:
      ++counts.answered;
      return 0;
    case TDfaAnswer::Match: break;
  }
  ++counts.answered;
  if (linear_matcher_->GroupSlots() <= 2) {
    GroupStart(0) = answer.start;
    GroupEnd(0) = answer.end;
    return 1;
  }
  // The groups: the backtracker's first path from the start, which ends
  // where the DFA says, under a budget in proportion to the span; past it,
  // the linear matcher over the span, and over every span of the subject
  // after it.
  bool spent_here = span_budget_spent_on_ == TSpentOn{inputs_stored_, tables_->number};
  if (!spent_here && LinearEngines() != TLinearEngines::DfaThenPikeVm) {
    try {
      std::int64_t span = std::int64_t{answer.end} - answer.start + 1;
      BindBacktracker(meter, SpanVisitsFloor + SpanVisitsPerByte * span,
                      std::max(AutomaticFrameBytes, SpanFrameBytesPerByte * static_cast<std::size_t>(span)));
      bool found = backtracker_->TryAt(answer.start, prog::FirstNode, answer.start);
      assert(found && GroupEnd(0) == answer.end && "the backtracker's first path ends elsewhere");
      if (found) return 1;
    } catch (const TBudgetSpent&) {
      span_budget_spent_on_ = TSpentOn{inputs_stored_, tables_->number};
    }
  }
  ResetGroups();
  bool spanned = linear_matcher_->MatchSpan(answer.start, answer.end);
  assert(spanned && "the linear matcher finds no path over the DFA's span");
  return spanned ? 1 : 0;
}

}  // namespace morvane
