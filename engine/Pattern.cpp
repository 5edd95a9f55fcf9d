// The pattern object: storage of pattern and subject, settings, results,
// the program's lifetime and error reporting. It hands values to the parts
// that do the work: the compiler (Compiler.h), the analyses of the program
// (Analysis.h) and the strategy of the search (Strategy.h).
#include "engine/Pattern.h"

#include <algorithm>
#include <cstring>

#include "engine/Analysis.h"
#include "engine/CaseTable.h"
#include "engine/Compiler.h"
#include "engine/Errors.h"
#include "engine/MatchEngine.h"
#include "engine/Program.h"
#include "engine/Scan.h"
#include "engine/SearchMeter.h"
#include "engine/Strategy.h"

namespace morvane {

namespace {

// Construction defaults, shared read-only by every object.
constexpr std::string_view DefaultSpaceChars{" \t\n\r\f", 5};
constexpr std::string_view DefaultWordChars =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr std::string_view DefaultLineBreaks = "\r\n";
constexpr std::string_view DefaultPairedSeparator = "\r\n";

constexpr std::uint32_t ModifierBit(int number) { return std::uint32_t{1} << (number - 1); }
constexpr bool IsModifierNumber(int number) { return number >= 1 && number <= ModifierCount; }

// How the engines report an error: through the pattern's RaiseError.
void ReportError(void* pattern, std::int32_t code) { static_cast<TPattern*>(pattern)->RaiseError(code); }

TMatcherPath MatcherPath(TPattern::TSearchPath path) {
  switch (path) {
    case TPattern::TSearchPath::Backtracking: return TMatcherPath::Backtracking;
    case TPattern::TSearchPath::Linear: return TMatcherPath::Linear;
    case TPattern::TSearchPath::Automatic: break;
  }
  return TMatcherPath::Automatic;
}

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
  if (strategy_) strategy_->Unlist();
  // The copy stops at the first zero, which ends the subject.
  input_size_ = scan::CopyUpToZero(InputBuffer(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
  input_[input_size_] = 0;
}

// SetInputString for a program whose plan lists its places: the copy lists
// them in the same pass, so that the search does not scan for them again.
void TPattern::StoreInputListingPlaces(std::string_view text) {
  ResetGroups();
  has_input_ = true;
  input_size_ = strategy_->CopyAndList(InputBuffer(text.size()), text);
  input_[input_size_] = 0;
}

// The buffer for a copy of up to `size` bytes and its terminating zero,
// reused when it is large enough.
unsigned char* TPattern::InputBuffer(std::size_t size) {
  ++inputs_stored_;
  input_share_.reset();
  if (!input_ || input_capacity_ < size) {
    input_ = std::make_unique_for_overwrite<char[]>(size + 1);
    input_capacity_ = size;
  }
  input_bytes_ = input_.get();
  return reinterpret_cast<unsigned char*>(input_.get());
}

// A shared subject, searched where it lies: up to its first zero, which a
// string without one has right after its end. Its end is found in the pass
// that lists the plan's places, when the plan has them.
void TPattern::StoreShare(std::shared_ptr<const std::string> text) {
  ResetGroups();
  has_input_ = true;
  ++inputs_stored_;
  input_share_ = text ? std::move(text) : std::make_shared<const std::string>();
  input_bytes_ = input_share_->data();
  if (ListsPlaces()) {
    input_size_ = strategy_->List(*input_share_);
  } else {
    if (strategy_) strategy_->Unlist();
    input_size_ = scan::ZeroAt(reinterpret_cast<const unsigned char*>(input_bytes_), input_share_->size());
  }
}

// The stored subject as the matchers read it.
TSubject TPattern::Subject() const {
  return TSubject{reinterpret_cast<const unsigned char*>(input_bytes_), static_cast<std::int32_t>(input_size_),
                  inputs_stored_};
}

std::string TPattern::InputString() const {
  return has_input_ ? std::string(input_bytes_, input_size_) : std::string();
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
  return morvane::ApplyModifierLetters(letters, bits);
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
  return std::string(input_bytes_ + start, static_cast<std::size_t>(end - start));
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
  if (lists_changed_) RebuildListSets();  // the strategy keeps the sets of this program
  strategy_ = std::make_unique<TStrategy>(
      program_, hints,
      TProgramSettings{line_break_set_, word_set_, TPairedSeparator{paired_set_, paired_head_, paired_tail_}, flip});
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
  strategy_.reset();  // before the program it reads
  std::vector<std::uint8_t>().swap(program_);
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

// A program that an earlier search has planned, unchanged since, and whose
// plan has places to list: storing the subject lists them.
bool TPattern::ListsPlaces() const {
  bool planned = strategy_ && modifier_bits_ == compiled_modifier_bits_ && !lists_changed_;
  return planned && strategy_->ListsPlaces();
}

bool TPattern::Exec(std::string_view text) {
  if (ListsPlaces())
    StoreInputListingPlaces(text);
  else
    SetInputString(text);
  return SearchFrom(1);
}

bool TPattern::Exec(std::shared_ptr<const std::string> text) {
  StoreShare(std::move(text));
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
  return strategy_->LinearTime(MatcherPath(search_path_));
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
  if (search_path_ == TSearchPath::Linear && !strategy_->LinearTakes(length)) {
    RaiseError(err::NeedsBacktracking);
    return false;
  }
  if (offset > length + 1) return false;

  // One meter for the whole search, whichever matchers it takes.
  TSearchMeter meter(search_step_limit_, cancel_flag_, TRaise{ReportError, this});
  TSearchAsk ask{MatcherPath(search_path_), match_limit_, backtrack_memory_limit_, &meter, TRaise{ReportError, this}};
  try {
    meter.Start();
    return strategy_->Search(Subject(), offset - 1, ask, groups_);
  } catch (const TSearchAbandoned&) {
    ResetGroups();  // a search that returns false leaves every group unset
    return false;
  }
}

}  // namespace morvane
