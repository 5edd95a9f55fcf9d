// The pattern object: one pattern, one subject, the settings, the compiled
// program and the groups of the last match. See Program.h for the byte program,
// Compiler.cpp for the syntax, Strategy.h for searching.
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
// Two paths search: the backtracker (Backtracker.h), which takes every
// pattern, and the linear-time path, which takes every pattern without back
// references and gives the same answers: the lazy DFA (LazyDfa.h) finds a
// match's bounds, the linear-time matcher (LinearMatcher.h) searches where
// it cannot. SearchPath chooses between them, and the strategy of each
// program (Strategy.h) runs the choice.
//
// Every failure raises EPattern through RaiseError; compile errors (codes below
// 1000) carry " (pos N)", N counted from 0 in the pattern.
#pragma once

#include <array>
#include <atomic>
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

#include "engine/Vocabulary.h"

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

class TStrategy;
struct TSubject;

class TPattern {
 public:
  TPattern();
  virtual ~TPattern();
  TPattern(const TPattern&) = delete;
  TPattern& operator=(const TPattern&) = delete;

  // Pattern and subject, stored as zero-terminated copies (or the subject
  // shared: Exec below).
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
  // Guards of a whole search, on every search path: the steps of one Exec,
  // ExecPos or ExecNext over all its start positions and every matcher it
  // used (node visits, the linear matcher's states, candidate places, and
  // one for every 16 bytes a scan passes over), 0 = none; passing it raises
  // 1019. A cancel flag is read every few thousand steps of a search (and
  // when it begins); once it is true the search raises 1020.
  std::int64_t SearchStepLimit() const { return search_step_limit_; }
  void SetSearchStepLimit(std::int64_t steps) { search_step_limit_ = steps; }
  void SetCancelFlag(const std::atomic<bool>* flag) { cancel_flag_ = flag; }  // nullptr = none

  // Search path: which matcher searches.
  enum class TSearchPath {
    Automatic,     // Linear for every pattern it can take, else Backtracking (the default)
    Backtracking,  // always the backtracking matcher, bounded by the two guards above
    Linear,        // always the linear-time path; a pattern with a back reference raises 1018
  };
  TSearchPath SearchPath() const { return search_path_; }
  void SetSearchPath(TSearchPath path) { search_path_ = path; }
  // Compiles when needed; true when this pattern's searches take the
  // linear-time path under the current SearchPath(): one search then costs
  // at most a fixed multiple of program size times subject length, and
  // neither 1016 nor 1017 is raised. Only back references keep a pattern on
  // the backtracking matcher (see LinearProgram.h).
  bool LinearTime();

  // Search.
  bool Exec(std::string_view text);  // stores the subject, searches from offset 1
  // Stores a share of the subject and copies nothing; otherwise as Exec
  // above (InputString, GroupText, ExecPos and ExecNext read the shared
  // text, and its first zero byte ends it). nullptr stores an empty subject.
  bool Exec(std::shared_ptr<const std::string> text);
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
  bool Anchored() const { return anchored_; }
  std::string MustText() const;
  std::int32_t MustLength() const { return must_length_; }
  const TCharSet& FirstChars() const { return first_chars_; }

  // Defaults of the guards.
  static constexpr std::int64_t DefaultMatchLimit = 10'000'000;
  static constexpr std::size_t DefaultBacktrackMemoryLimit = std::size_t{1} << 30;

 private:
  static constexpr std::int32_t Unset = -1;  // a group slot that took no part
  static constexpr int MaxGroups = 15;       // group 0 and groups 1..14

  bool CompilePattern(const char* text);
  const TCaseTable& CaseTable();
  const TCaseTable& CompiledCaseTable() const;
  void RebuildListSets();
  bool SearchFrom(std::int32_t offset);
  void ResetGroups();
  unsigned char* InputBuffer(std::size_t size);
  void StoreShare(std::shared_ptr<const std::string> text);
  TSubject Subject() const;
  bool ListsPlaces() const;
  void StoreInputListingPlaces(std::string_view text);
  std::int32_t& GroupStart(int group) { return groups_[static_cast<std::size_t>(2 * group)]; }
  std::int32_t& GroupEnd(int group) { return groups_[static_cast<std::size_t>(2 * group + 1)]; }
  std::int32_t GroupStart(int group) const { return groups_[static_cast<std::size_t>(2 * group)]; }
  std::int32_t GroupEnd(int group) const { return groups_[static_cast<std::size_t>(2 * group + 1)]; }

  // Group positions of the last match: slot 2g the start of group g, 2g + 1
  // its end, as indices into input_, or Unset.
  std::array<std::int32_t, 2 * MaxGroups> groups_;

  // The program and its search hints.
  std::vector<std::uint8_t> program_;  // empty = no program
  unsigned char start_char_ = 0;
  bool anchored_ = false;
  std::int32_t must_text_ = Unset;  // index of the text inside program_
  std::int32_t must_length_ = 0;
  TCharSet first_chars_{};
  std::uint32_t compiled_modifier_bits_ = 0;
  bool expression_compiled_ = false;
  // Which matcher searches the program, and what it keeps between searches
  // (Strategy.h); made with the program.
  std::unique_ptr<TStrategy> strategy_;

  // Set while a compilation runs; ErrorPosition counts between them.
  const char* pattern_start_ = nullptr;
  const char* parse_pos_ = nullptr;

  bool has_expression_ = false;
  std::string expression_;
  bool has_input_ = false;
  // The stored subject: input_size_ bytes at input_bytes_ and a zero after
  // them, in input_ (a copy, the buffer kept from text to text, holding
  // input_capacity_ bytes before its zero) or in input_share_ (a text shared
  // with the caller, searched where it lies).
  const char* input_bytes_ = nullptr;
  std::size_t input_size_ = 0;
  std::unique_ptr<char[]> input_;
  std::size_t input_capacity_ = 0;
  std::shared_ptr<const std::string> input_share_;
  std::uint64_t inputs_stored_ = 0;  // counts the subjects stored, so that memos know a new one
  std::int32_t last_error_ = 0;

  // Settings.
  std::uint32_t modifier_bits_ = 0;
  std::string space_chars_;
  std::string word_chars_;
  std::string line_breaks_;
  CaseFlipFn case_flip_;  // empty: FlipCase
  TCaseTable case_table_{};  // case_flip_ as a table, made for each compilation
  bool paired_set_ = false;
  unsigned char paired_head_ = 0;
  unsigned char paired_tail_ = 0;
  TCharSet line_break_set_{};  // line_breaks_ as a set
  TCharSet word_set_{};        // word_chars_ as a set
  bool lists_changed_ = true;  // the two sets are to be rebuilt from their lists
  std::int64_t match_limit_ = DefaultMatchLimit;
  std::size_t backtrack_memory_limit_ = DefaultBacktrackMemoryLimit;
  std::int64_t search_step_limit_ = 0;
  const std::atomic<bool>* cancel_flag_ = nullptr;
  TSearchPath search_path_ = TSearchPath::Automatic;
};

}  // namespace morvane
