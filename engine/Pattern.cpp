// The pattern object: storage of pattern and subject, settings, program
// lifetime and error reporting. Compilation lives in Compiler.cpp, searching in
// Search.cpp.
#include "engine/Pattern.h"

#include <algorithm>
#include <cstring>

#include "engine/CaseTable.h"
#include "engine/Errors.h"
#include "engine/Listing.h"
#include "engine/Matcher.h"
#include "engine/Program.h"
#include "engine/ProgramIndex.h"
#include "engine/Scan.h"
#include "engine/SearchPlan.h"

namespace morvane {

namespace {

// Construction defaults, shared read-only by every object.
constexpr std::string_view DefaultSpaceChars{" \t\n\r\f", 5};
constexpr std::string_view DefaultWordChars =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr std::string_view DefaultLineBreaks = "\r\n";
constexpr std::string_view DefaultPairedSeparator = "\r\n";

constexpr std::uint32_t ModifierBit(int number) { return std::uint32_t{1} << (number - 1); }

// The text up to its first zero byte: what a zero-terminated copy keeps.
std::string_view UpToZero(std::string_view text) {
  return text.substr(0, std::min(text.find('\0'), text.size()));
}

}  // namespace

TPattern::TPattern() {
  group_start_.fill(Unset);
  group_end_.fill(Unset);
  SetModifierOn(1, false);  // i
  SetModifierOn(2, true);   // r
  SetModifierOn(3, true);   // s
  SetModifierOn(4, true);   // g
  SetModifierOn(5, false);  // m; x stays off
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
  pairs_listed_ = false;
  // The copy stops at the first zero, which ends the subject.
  input_size_ = scan::CopyUpToZero(InputBuffer(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   text.size());
  input_[input_size_] = 0;
}

// SetInputString for a search by the prefix plan: the places of its byte
// pair are listed in the same pass, so that the search does not scan for
// them again.
void TPattern::StoreInputListingPairs(std::string_view text) {
  ResetGroups();
  has_input_ = true;
  if (!listing_) listing_ = std::make_unique<TPrefixListing>();
  input_size_ = listing_->CopyAndList(InputBuffer(text.size()), text, *plan_);
  input_[input_size_] = 0;
  pairs_listed_ = true;
}

// The buffer for a subject of up to `size` bytes and its terminating zero,
// reused when it is large enough.
unsigned char* TPattern::InputBuffer(std::size_t size) {
  ++input_number_;
  if (!input_ || input_capacity_ < size) {
    input_ = std::make_unique_for_overwrite<char[]>(size + 1);
    input_capacity_ = size;
  }
  return reinterpret_cast<unsigned char*>(input_.get());
}

std::string TPattern::InputString() const {
  return has_input_ ? std::string(InputData(), InputSize()) : std::string();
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
  if (number < 1 || number > 6) {
    RaiseError(err::BadModifierNumber);
    return false;
  }
  return (modifier_bits_ & ModifierBit(number)) != 0;
}

void TPattern::SetModifierOn(int number, bool on) {
  if (number < 1 || number > 6) {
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
  static constexpr std::string_view Letters = "irsgmx";  // bit 1 << index
  bool setting = true;
  for (char c : letters) {
    if (c == '-') {
      setting = false;  // no way back to setting within one string
      continue;
    }
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::size_t index = Letters.find(lower);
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
  case_flip_is_default_ = !flip;
  case_flip_ = std::move(flip);
  DropProgram();
}

unsigned char TPattern::FlipCase(unsigned char c) { return Cp1251FlipCase[c]; }

std::string TPattern::GroupText(int index) const {
  if (index < 0 || index >= MaxGroups || !has_input_) return std::string();
  std::int32_t start = group_start_[index];
  std::int32_t end = group_end_[index];
  if (start == Unset || end == Unset || end <= start) return std::string();
  return std::string(InputData() + start, static_cast<std::size_t>(end - start));
}

std::int32_t TPattern::GroupOffset(int index) const {
  if (index < 0 || index >= MaxGroups || group_start_[index] == Unset) return -1;
  return group_start_[index] + 1;
}

std::int32_t TPattern::GroupLength(int index) const {
  if (index < 0 || index >= MaxGroups) return -1;
  if (group_start_[index] == Unset || group_end_[index] == Unset) return -1;
  return group_end_[index] - group_start_[index];
}

void TPattern::ResetGroups() {
  group_start_.fill(Unset);
  group_end_.fill(Unset);
}

void TPattern::CompileExpression() {
  if (!has_expression_) {
    RaiseError(err::NoExpression);
    return;
  }
  CompilePattern(expression_.c_str());
  DeriveFromProgram();
}

// What the matcher and the search look up about a new program.
void TPattern::DeriveFromProgram() {
  if (program_.empty()) return;
  auto flip = [this](unsigned char c) { return Flip(c); };
  index_ = std::make_unique<TProgramIndex>(IndexProgram(program_, flip));
  ++index_number_;
  plan_ = std::make_unique<TSearchPlan>(PlanSearch(program_, first_chars_, flip));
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
  for (char c : line_breaks_) prog::AddToSet(line_break_set_, static_cast<unsigned char>(c));
  word_set_.fill(0);
  for (char c : word_chars_) prog::AddToSet(word_set_, static_cast<unsigned char>(c));
}

void TPattern::DropProgram() {
  pairs_listed_ = false;
  if (listing_) listing_->Forget();
  std::vector<std::uint8_t>().swap(program_);
  index_.reset();
  plan_.reset();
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

}  // namespace morvane
