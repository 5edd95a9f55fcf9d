// The pattern object: one pattern, one subject, the settings, the compiled
// program and the groups of the last match. See Program.h for the byte program,
// Compiler.cpp for the syntax, Matcher.cpp and Search.cpp for matching.
//
// Syntax in brief: alternation '|', groups '( )' (at most 14, numbered by their
// opening parenthesis), '*' '+' '?' and braces '{n}' '{n,}' '{n,m}', each with
// an optional '?' for the non-greedy form; literal runs; '.'; '[...]' sets with
// ranges; '\d \D \s \S \w \W \b \B \A \Z \1..\9 \t \n \r \f \a \e \xHH \x{H..}';
// '^' and '$'; '(?#comment)'; inline modifiers '(?i-s)'.
//
// Modifiers (bit, letter): i=1 case-insensitive, r=2 Russian alphabet ranges,
// s=4 '.' matches line breaks, g=8 greedy quantifiers, m=16 multi-line anchors,
// x=32 extended (white space and '#' comments skipped). A new object has r, s, g.
//
// Text is 8-bit; pattern and subject are kept as zero-terminated copies, so a
// zero byte ends either of them. Offsets in the public interface are 1-based.
//
// Every failure raises EPattern through RaiseError; compile errors (codes below
// 1000) carry " (pos N)", N counted from 0 in the pattern.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class EPattern : public std::runtime_error {
 public:
  EPattern(const std::string& message, std::int32_t code, std::int32_t position)
      : std::runtime_error(message), code_(code), position_(position) {}
  std::int32_t Code() const { return code_; }
  // ErrorPosition when raised, 0 outside compilation.
  std::int32_t PatternPosition() const { return position_; }

 private:
  std::int32_t code_;
  std::int32_t position_;
};

class TCompiler;
class TFirstChars;
class TMatcher;
struct TSearchPlan;
struct TProgramIndex;
class TPrefixListing;

class TPattern {
 public:
  TPattern();
  virtual ~TPattern();
  TPattern(const TPattern&) = delete;
  TPattern& operator=(const TPattern&) = delete;

  // Pattern and subject, stored as zero-terminated copies.
  void SetExpression(std::string_view text);
  std::string Expression() const;  // "" when none is stored
  void SetInputString(std::string_view text);
  std::string InputString() const;  // "" when none is stored

  // Settings.
  void SetLinePairedSeparator(std::string_view text);  // "" or two different chars
  std::string LinePairedSeparator() const;              // "" when not set
  std::uint32_t ModifierBits() const { return modifier_bits_; }
  void SetModifierBits(std::uint32_t bits) { modifier_bits_ = bits; }
  bool ModifierOn(int number);  // 1..6; raises 1013 outside that range
  void SetModifierOn(int number, bool on);
  static bool ApplyModifierLetters(std::string_view letters, std::uint32_t& bits);
  std::string SpaceCharList() const { return space_chars_; }
  void SetSpaceCharList(std::string_view text);
  std::string WordCharList() const { return word_chars_; }
  void SetWordCharList(std::string_view text);
  std::string LineBreakList() const { return line_breaks_; }
  void SetLineBreakList(std::string_view text);
  using CaseFlipFn = std::function<unsigned char(unsigned char)>;
  void SetCaseFlip(CaseFlipFn flip);  // default: FlipCase
  // Code page 1251 case inversion: upper case if that changes c, else lower case.
  static unsigned char FlipCase(unsigned char c);

  // Guards of the matcher.
  std::int64_t MatchLimit() const { return match_limit_; }
  void SetMatchLimit(std::int64_t steps) { match_limit_ = steps; }  // 0 = no limit
  std::size_t BacktrackMemoryLimit() const { return backtrack_memory_limit_; }
  void SetBacktrackMemoryLimit(std::size_t bytes) { backtrack_memory_limit_ = bytes; }

  // Search.
  bool Exec(std::string_view text);  // stores the subject, searches from offset 1
  bool ExecPos(std::int32_t offset);  // 1-based offset into the stored subject
  bool ExecNext();                    // continues after the last match

  // Results of the last search.
  std::string GroupText(int index) const;      // "" when unset or out of range
  std::int32_t GroupOffset(int index) const;   // 1-based; -1 when unset
  std::int32_t GroupLength(int index) const;   // -1 when unset

  // Compilation and errors.
  void CompileExpression();
  bool EnsureProgram();
  void DropProgram();
  std::int32_t ErrorPosition() const;
  std::int32_t LastError() const { return last_error_; }
  virtual void RaiseError(std::int32_t code);
  virtual std::string ErrorText(std::int32_t code) const;

  // The compiled program and its search hints, for inspection.
  std::span<const std::uint8_t> Program() const { return program_; }
  unsigned char StartChar() const { return start_char_; }
  bool Anchored() const { return anchored_ != 0; }
  std::string MustText() const;
  std::int32_t MustLength() const { return must_length_; }
  const std::array<std::uint8_t, 32>& FirstChars() const { return first_chars_; }

  // Defaults of the guards.
  static constexpr std::int64_t DefaultMatchLimit = 10'000'000;
  static constexpr std::size_t DefaultBacktrackMemoryLimit = std::size_t{1} << 30;

 private:
  friend class TCompiler;
  friend class TFirstChars;
  friend class TMatcher;

  using CharSet = std::array<std::uint8_t, 32>;  // bit c%8 of byte c/8
  static constexpr std::int32_t Unset = -1;      // a group slot that took no part
  static constexpr int MaxGroups = 15;           // group 0 and groups 1..14

  bool CompilePattern(const char* text);
  void DeriveFromProgram();
  void RebuildListSets();
  bool SearchFrom(std::int32_t offset);
  bool SearchPrefix(TMatcher& matcher, std::int32_t start);
  bool SearchRunToLiteral(TMatcher& matcher, std::int32_t start);
  bool SearchFirstChars(TMatcher& matcher, std::int32_t start);
  std::int32_t HopelessRun(std::int32_t start) const;
  std::int32_t RunEnd(std::int32_t start, std::int32_t most = std::numeric_limits<std::int32_t>::max()) const;
  int TurnedAwayAt(const unsigned char* after, const unsigned char* end) const;
  bool CaseFlipIsDefault() const { return case_flip_is_default_; }
  unsigned char Flip(unsigned char c) const {
    return case_flip_is_default_ ? FlipCase(c) : case_flip_(c);
  }
  void ResetGroups();

  // Group positions: indices into input_, or Unset.
  std::array<std::int32_t, MaxGroups> group_start_;
  std::array<std::int32_t, MaxGroups> group_end_;

  // Search hints of the current program.
  unsigned char start_char_ = 0;
  std::uint8_t anchored_ = 0;
  std::int32_t must_text_ = Unset;  // index of the text inside program_
  std::int32_t must_length_ = 0;
  CharSet first_chars_{};

  // Set while a compilation runs; ErrorPosition counts between them.
  const char* pattern_start_ = nullptr;
  const char* parse_pos_ = nullptr;

  bool expression_compiled_ = false;
  std::vector<std::uint8_t> program_;  // empty = no program
  std::unique_ptr<TProgramIndex> index_;  // node facts for the matcher
  std::uint64_t index_number_ = 0;        // counts the indexes made
  std::unique_ptr<TSearchPlan> plan_;  // how the search finds candidates
  std::unique_ptr<TMatcher> matcher_;  // kept from search to search with its stack
  bool has_expression_ = false;
  std::string expression_;
  bool has_input_ = false;
  // The stored subject, kept from text to text: input_[input_size_] is the
  // terminating zero, and the buffer holds input_capacity_ bytes before it.
  std::unique_ptr<char[]> input_;
  std::size_t input_size_ = 0;
  std::uint64_t input_number_ = 0;  // counts the subjects stored, so that the matcher knows a new one
  std::size_t input_capacity_ = 0;
  // The prefix plan's candidates in input_, listed by Exec while it copies;
  // valid while pairs_listed_ (a new subject or program ends it).
  std::unique_ptr<TPrefixListing> listing_;
  bool pairs_listed_ = false;
  unsigned char* InputBuffer(std::size_t size);
  void StoreInputListingPairs(std::string_view text);
  const char* InputData() const { return input_.get(); }
  std::size_t InputSize() const { return input_size_; }
  std::int32_t last_error_ = 0;

  std::uint32_t modifier_bits_ = 0;
  std::uint32_t compiled_modifier_bits_ = 0;

  std::string space_chars_;
  std::string word_chars_;
  std::string line_breaks_;
  CaseFlipFn case_flip_;
  bool case_flip_is_default_ = true;

  bool paired_set_ = false;
  unsigned char paired_head_ = 0;
  unsigned char paired_tail_ = 0;
  CharSet line_break_set_{};  // rebuilt before every search
  CharSet word_set_{};        // word_chars_ as a set
  bool lists_changed_ = true; // the two sets are to be rebuilt from their lists

  std::int64_t match_limit_ = DefaultMatchLimit;
  std::size_t backtrack_memory_limit_ = DefaultBacktrackMemoryLimit;
};

}  // namespace morvane
