// The translator walks the pattern once, atom by atom, in the order the
// engine's compiler reads it, and writes each atom in the target dialect.
#include "bench/compare/Translate.h"

#include <bitset>
#include <vector>

namespace morvane::bench {

namespace {

using TByteSet = std::bitset<256>;

// The engine's default character lists.
constexpr std::string_view SpaceChars{" \t\n\r\f", 5};
constexpr std::string_view WordChars =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
constexpr std::string_view Digits = "0123456789";

// Code page 1251: the alphabet ranges that modifier r widens to take in ё/Ё.
constexpr unsigned char SmallA = 224, SmallYa = 255, CapitalA = 192, CapitalYa = 223;
constexpr unsigned char SmallYo = 184, CapitalYo = 168;

// RE2 refuses counts above 1000; the others accept far more, but counts past
// this one only measure memory, not matching.
constexpr int Re2MaxCount = 1000;
constexpr int OtherMaxCount = 65535;

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The bytes that a dialect's own case-insensitive mode treats as c: ASCII
// letters everywhere (C locale tables); RE2 in Latin-1 mode folds the Latin-1
// letters as well.
TByteSet DialectFold(TDialect dialect, unsigned char c) {
  TByteSet orbit;
  orbit.set(c);
  if (IsAsciiLetter(c)) orbit.set(c ^ 0x20);
  // The two ranges lie 0x20 apart, and the gaps are the multiplication and division signs, which
  // have no case. So 0xE0 gives {0xE0, 0xC0} for RE2 and only {0xE0} for the others.
  const bool latin1_letter = (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
  if (dialect == TDialect::Re2 && latin1_letter) orbit.set(c ^ 0x20);
  return orbit;
}

// Always two digits, so a hex digit that follows in the output is not read as part of the escape.
std::string Hex(unsigned char c) {
  static constexpr char Digit[] = "0123456789ABCDEF";
  return std::string{'\\', 'x', Digit[c >> 4], Digit[c & 15]};
}

bool IsAlnum(unsigned char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

// Outside sets these stand for themselves in every dialect.
bool PlainOutsideSet(unsigned char c) {
  return IsAlnum(c) || std::string_view(" _-=:/@,;'\"<>!%&~#").find(static_cast<char>(c)) != std::string_view::npos;
}

// Good for one Run. pos_ moves forward through the pattern while out_ grows; bits_ holds the
// modifiers in force at pos_, so the same atom can be written differently before and after an
// inline modifier.
class TTranslator {
 public:
  // The pattern ends at its first zero byte. That lets At() return zero for "past the end" without
  // confusing it with a real character.
  TTranslator(std::string_view pattern, TDialect dialect, TCaseFlip flip, std::uint32_t modifiers)
      : pattern_(pattern.substr(0, pattern.find('\0'))), dialect_(dialect), flip_(flip), bits_(modifiers) {}

  TTranslation Run() {
    // Only the dialects with inline switches get the case mode in the text; for std::regex it is
    // returned in the result.
    if (!Ecma() && On(ModCaseless)) out_ += "(?i)";
    while (pos_ < pattern_.size()) Step();
    // Each open group has one entry on the stack, so anything left over means a missing ')'.
    if (!saved_bits_.empty()) Fail("a group is not closed");
    // Unknown counts as case-sensitive: no atom depended on case, or the dialect carries case in
    // its text.
    return {out_, ecma_case_ == TCase::On, groups_};
  }

 private:
  // Unknown lasts until the first atom for which case makes a difference.
  enum class TCase { Unknown, Off, On };

  bool Ecma() const { return dialect_ == TDialect::Ecma; }
  bool On(std::uint32_t bit) const { return (bits_ & bit) != 0; }
  char At(std::size_t i) const { return i < pattern_.size() ? pattern_[i] : '\0'; }
  unsigned char UAt(std::size_t i) const { return static_cast<unsigned char>(At(i)); }

  [[noreturn]] void Fail(const std::string& why) const {
    throw EUntranslatable(why + " (at " + std::to_string(pos_) + ")");
  }

  // One piece: '|', ')', or an atom with its quantifier.
  void Step() {
    const char c = At(pos_);
    if (c == '|') {
      // No Quantifier call here: a '*' after '|' reaches Atom, which rejects it.
      out_ += '|';
      ++pos_;
      return;
    }
    if (c == ')') {
      CloseGroup();
      Quantifier(true);
      return;
    }
    Quantifier(Atom());
  }

  void CloseGroup() {
    if (saved_bits_.empty()) Fail("')' without a group");
    // A modifier set inside a group ends with the group. The dialects scope (?i) in the same way,
    // so no switch back is written.
    bits_ = saved_bits_.back();
    saved_bits_.pop_back();
    out_ += ')';
    ++pos_;
  }

  // Writes one atom; true when it consumes text (a quantifier may follow).
  bool Atom() {
    const unsigned char c = UAt(pos_++);
    // Skipped text returns false, so with modifier x the pattern "a *" is rejected rather than
    // having its star applied to "a".
    if (On(ModExtended) && (c == '\t' || c == '\n' || c == '\r' || c == ' ')) return false;
    if (On(ModExtended) && c == '#') {
      SkipLineComment();
      return false;
    }
    switch (c) {
      case '^':
      case '$':
        if (On(ModMultiLine)) Fail("line anchors under modifier m");
        out_ += c == '^' ? StartAnchor() : EndAnchor();
        return false;
      case '.':
        Dot();
        return true;
      case '[':
        EmitSet(BracketSet());
        return true;
      case '\\':
        return Escape();
      case '(':
        return Group();
      case '*':
      case '+':
      case '?':
        Fail("a quantifier follows nothing");
      default:
        Literal(c);
        return true;
    }
  }

  void SkipLineComment() {
    while (pos_ < pattern_.size() && At(pos_) != '\r' && At(pos_) != '\n') ++pos_;
    while (At(pos_) == '\r' || At(pos_) == '\n') ++pos_;
  }

  // \A and \z ignore line modes, and \z does not accept a position before a final newline as '$'
  // can. ECMAScript lacks both and gets '^' and '$'.
  std::string StartAnchor() const { return Ecma() ? "^" : "\\A"; }
  std::string EndAnchor() const { return Ecma() ? "$" : "\\z"; }

  void Dot() {
    if (!On(ModDotAll)) {
      // Spelled out as a set because the dialects disagree on which line breaks a dot excludes.
      // The result is [^\x0A\x0D].
      TByteSet not_break;
      not_break.set().reset('\r').reset('\n');
      EmitSet(not_break);
    } else {
      // ECMAScript has no dot-all mode here, so a class joined with its complement stands for any
      // character.
      out_ += Ecma() ? "[\\s\\S]" : ".";  // the others compile with dot-all
    }
  }

  // Handles comments, modifier lists and capturing groups. All return false, so a quantifier
  // directly after the opening is refused; one after a capturing group is handled once Step has
  // closed it.
  bool Group() {
    if (At(pos_) == '?' && At(pos_ + 1) == '#') {
      const std::size_t close = pattern_.find(')', pos_);
      if (close == std::string_view::npos) Fail("unclosed comment");
      pos_ = close + 1;
      return false;
    }
    if (At(pos_) == '?') {
      InlineModifiers();
      return false;
    }
    // Saved before the group's content is read, for CloseGroup to restore.
    saved_bits_.push_back(bits_);
    ++groups_;
    out_ += '(';
    return false;  // the quantifier comes after ')'
  }

  void InlineModifiers() {
    const std::size_t close = pattern_.find(')', pos_);
    if (close == std::string_view::npos) Fail("unclosed modifier group");
    const std::uint32_t before = bits_;
    bool clearing = false;
    for (std::size_t i = pos_ + 1; i < close; ++i) {
      const char letter = static_cast<char>(At(i) | 0x20);
      // The position in ModifierLetters is also the bit number: the letter at index 2 controls the
      // bit with value 4.
      const std::size_t index = ModifierLetters.find(letter);
      if (At(i) == '-') {
        // Holds for the rest of the list: letters before the hyphen set bits, those after it clear
        // them.
        clearing = true;
      } else if (index == std::string_view::npos) {
        Fail("unknown modifier letter");
      } else if (clearing) {
        bits_ &= ~(std::uint32_t{1} << index);
      } else {
        bits_ |= std::uint32_t{1} << index;
      }
    }
    pos_ = close + 1;
    // Only a net change of case mode is written. The other modifiers shape the translated text
    // itself, and for std::regex a change is checked later, in DialectFolds.
    if (!Ecma() && ((before ^ bits_) & ModCaseless)) out_ += On(ModCaseless) ? "(?i)" : "(?-i)";
  }

  // An escape outside a set; true when it consumes text.
  bool Escape() {
    const char letter = At(pos_);
    if (pos_ >= pattern_.size()) Fail("trailing backslash");
    switch (letter) {
      // Classes are written as explicit sets from the engine's own lists, since a dialect's class
      // may differ: \s here leaves out the vertical tab, which PCRE2 and ECMAScript include.
      case 'd': ++pos_; EmitSet(Members(Digits)); return true;
      case 'D': ++pos_; EmitSet(~Members(Digits)); return true;
      case 's': ++pos_; EmitSet(Members(SpaceChars)); return true;
      case 'S': ++pos_; EmitSet(~Members(SpaceChars)); return true;
      case 'w': ++pos_; EmitSet(Members(WordChars)); return true;
      case 'W': ++pos_; EmitSet(~Members(WordChars)); return true;
      case 'b': ++pos_; out_ += "\\b"; return false;
      case 'B': ++pos_; out_ += "\\B"; return false;
      case 'A': ++pos_; out_ += StartAnchor(); return false;
      case 'Z': ++pos_; out_ += EndAnchor(); return false;
      default: break;
    }
    // One digit only: "\12" is group 1 followed by a literal 2.
    if (letter >= '1' && letter <= '9') {
      ++pos_;
      BackReference(letter);
      return true;
    }
    const unsigned char code = DecodeEscape();
    ++pos_;
    Literal(code);
    return true;
  }

  void BackReference(char digit) {
    if (dialect_ == TDialect::Re2 || Ecma()) Fail("back references");
    if (On(ModCaseless)) Fail("case-insensitive back reference");
    // The braces keep a following digit apart: "\12" becomes \g{1}2.
    out_ += "\\g{";
    out_ += digit;
    out_ += '}';
  }

  // The escape whose letter is at pos_; leaves pos_ on its last character.
  unsigned char DecodeEscape() {
    switch (At(pos_)) {
      case 't': return 9;
      case 'n': return 10;
      case 'r': return 13;
      case 'f': return 12;
      case 'a': return 7;
      case 'e': return 27;
      case 'x': return HexEscape();
      // A letter with no special meaning stands for itself, which also covers escaped punctuation
      // such as "\.".
      default: return UAt(pos_);
    }
  }

  // Enters with pos_ on the 'x' and leaves it on the closing brace or the second digit, as
  // DecodeEscape's callers expect before they step on.
  unsigned char HexEscape() {
    ++pos_;
    if (At(pos_) == '{') {
      unsigned value = 0;
      for (++pos_; At(pos_) != '}'; ++pos_) {
        if (pos_ >= pattern_.size()) Fail("unclosed \\x{");
        // Tested before multiplying: from at most 15, one more digit gives at most 15 * 16 + 15 =
        // 255. Leading zeros do no harm, so \x{0FF} is accepted.
        if (value >= 16) Fail("\\x{} above 255");
        value = value * 16 + HexDigit(At(pos_));
      }
      return static_cast<unsigned char>(value);
    }
    const unsigned high = HexDigit(At(pos_));
    ++pos_;
    return static_cast<unsigned char>(high * 16 + HexDigit(At(pos_)));
  }

  unsigned HexDigit(char c) const {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    const char lower = static_cast<char>(c | 0x20);
    if (lower >= 'a' && lower <= 'f') return static_cast<unsigned>(lower - 'a' + 10);
    Fail("bad hex digit");
  }

  static TByteSet Members(std::string_view text) {
    TByteSet set;
    for (const char c : text) set.set(static_cast<unsigned char>(c));
    return set;
  }

  // --- bracket sets, built member by member as the engine builds them ---

  struct TSetWork {
    TByteSet members;
    // When set, each added character brings its flip_ partner along.
    bool folding = false;
    // True only right after a single character, the one case in which a hyphen can open a range.
    bool may_start = false;
    unsigned char last_single = 0;
  };

  void AddChar(TSetWork& w, unsigned char c) const {
    w.may_start = false;
    w.members.set(c);
    if (w.folding) w.members.set(flip_(c));
  }
  void AddSingle(TSetWork& w, unsigned char c) const {
    w.last_single = c;
    AddChar(w, c);
    // Must follow AddChar, which clears the flag. Class members and range ends go through AddChar
    // alone, so a hyphen after them is a plain member.
    w.may_start = true;
  }
  void AddText(TSetWork& w, std::string_view text) const {
    for (const char c : text) AddChar(w, static_cast<unsigned char>(c));
  }

  // pos_ is just after '['; leaves it just after ']'.
  TByteSet BracketSet() {
    const bool negated = At(pos_) == '^';
    if (negated) ++pos_;
    TSetWork work;
    work.folding = On(ModCaseless);
    // A ']' in first place is a member: "[]a]" holds ']' and 'a'.
    if (At(pos_) == ']') {
      AddSingle(work, ']');
      ++pos_;
    }
    while (pos_ < pattern_.size() && At(pos_) != ']') SetElement(work);
    if (pos_ >= pattern_.size()) Fail("unclosed set");
    ++pos_;
    // Inverted only after folding, so a caseless [^a] excludes both 'a' and 'A'.
    return negated ? ~work.members : work.members;
  }

  void SetElement(TSetWork& work) {
    const char c = At(pos_);
    // A hyphen before the closing bracket is literal, as in "[a-]". In "[a-c-e]" the second one
    // follows a finished range, so the set is a, b, c, '-' and e.
    if (c == '-' && work.may_start && pos_ + 1 < pattern_.size() && At(pos_ + 1) != ']') {
      ++pos_;
      Range(work);
    } else if (c == '\\') {
      ++pos_;
      if (pos_ >= pattern_.size()) Fail("trailing backslash in a set");
      SetEscape(work);
      ++pos_;
    } else {
      AddSingle(work, static_cast<unsigned char>(c));
      ++pos_;
    }
  }

  void SetEscape(TSetWork& work) {
    switch (At(pos_)) {
      case 'd': AddText(work, Digits); break;
      case 's': AddText(work, SpaceChars); break;
      case 'w': AddText(work, WordChars); break;
      default: AddSingle(work, DecodeEscape()); break;
    }
  }

  // pos_ is on the character after '-'.
  void Range(TSetWork& work) {
    unsigned char last = UAt(pos_);
    if (last == '\\' && std::string_view("dswDSW").find(At(pos_ + 1)) != std::string_view::npos) {
      AddChar(work, '-');  // the hyphen is a member; the class escape follows
      // pos_ stays on the backslash, so the next SetElement reads the class.
      return;
    }
    if (last == '\\') {
      ++pos_;
      if (pos_ >= pattern_.size()) Fail("range ends in a backslash");
      last = DecodeEscape();
    }
    const unsigned char first = work.last_single;
    // Tried before the order check, because a range from 224 down to 223 is valid under modifier
    // r.
    if (!RussianRange(work, first, last)) {
      if (last < first) Fail("range ends below its start");
      AddChar(work, last);
      // The first character is already a member, added by AddSingle before the hyphen was read.
      for (unsigned code = first + 1u; code < last; ++code) AddChar(work, static_cast<unsigned char>(code));
    }
    ++pos_;
  }

  bool RussianRange(TSetWork& work, unsigned char first, unsigned char last) const {
    if (!On(ModRussian)) return false;
    // With modifier r, 224-255 gives the small letters, 192-223 the capitals and 224-223 both,
    // each with its extra letter. Any other pair, such as 192-255, stays an ordinary range.
    const bool lower = first == SmallA && (last == SmallYa || last == CapitalYa);
    const bool upper = (first == CapitalA && last == CapitalYa) || (first == SmallA && last == CapitalYa);
    if (!lower && !upper) return false;
    if (lower) {
      for (unsigned code = SmallA; code <= SmallYa; ++code) AddChar(work, static_cast<unsigned char>(code));
      AddChar(work, SmallYo);
    }
    if (upper) {
      for (unsigned code = CapitalA; code <= CapitalYa; ++code) AddChar(work, static_cast<unsigned char>(code));
      AddChar(work, CapitalYo);
    }
    return true;
  }

  // --- writing ---

  // Under a case-insensitive mode of the dialect, the set it would match.
  bool ClosedUnderDialectFold(const TByteSet& set) const {
    // Closed means that folding adds nothing: {a, A} passes, {a} alone does not. Partners come in
    // pairs, so the complement of a closed set is closed too, and PlainSet may write either form.
    for (unsigned c = 1; c < 256; ++c)
      if (set[c] && (DialectFold(dialect_, static_cast<unsigned char>(c)) & ~set).any()) return false;
    return true;
  }

  // Whether the dialect is folding case at this point, keeping std::regex's
  // single whole-pattern setting consistent.
  bool DialectFolds() {
    // The text switches case mode wherever the modifier changes, so the modifier also tells the
    // dialect's state.
    if (!Ecma()) return On(ModCaseless);
    const TCase now = On(ModCaseless) ? TCase::On : TCase::Off;
    // The first atom that depends on case fixes the setting. "1(?i)a" works because the digit
    // never gets here, while "a(?i)b" fails.
    if (ecma_case_ == TCase::Unknown) ecma_case_ = now;
    if (ecma_case_ != now) Fail("case sensitivity changes within the pattern");
    return now == TCase::On;
  }

  // Whether any member has a case partner, in the engine or in the dialect.
  bool CaseMatters(const TByteSet& set) const {
    for (unsigned c = 1; c < 256; ++c) {
      const auto code = static_cast<unsigned char>(c);
      // Both sides count: a byte the engine folds but the dialect does not still needs its partner
      // written out.
      if (set[c] && (flip_(code) != code || DialectFold(dialect_, code).count() > 1)) return true;
    }
    return false;
  }

  void EmitSet(TByteSet set) {
    set.reset(0);
    const std::string plain = PlainSet(set);
    // The order matters: DialectFolds records or rejects a case setting, so it must run only for
    // sets in which case makes a difference.
    if (!CaseMatters(set) || !DialectFolds() || ClosedUnderDialectFold(set)) {
      out_ += plain;
    } else if (!Ecma()) {
      // For example, if flip_ leaves 0xE0 alone, RE2 would still match 0xC0; (?-i:[\xE0]) prevents
      // that.
      out_ += "(?-i:" + plain + ")";  // fold as the engine folded, not as the dialect would
    } else {
      Fail("a case-insensitive set that std::regex would fold differently");
    }
  }

  // A set as a bracket expression; ranges never cross 0x7F/0x80, so that
  // engines comparing signed chars read them alike.
  static std::string PlainSet(const TByteSet& set) {
    // With more than half of the bytes present, listing the absent ones is shorter.
    const bool negate = set.count() > 128;
    const TByteSet listed = negate ? ~set : set;
    std::string text = negate ? "[^" : "[";
    for (unsigned c = 1; c < 256;) {
      if (!listed[c]) {
        ++c;
        continue;
      }
      // A run of one is written as itself, two side by side, and three or more with a hyphen, so
      // the digits become [0-9]. Runs stop at 0x7F because 0x80 is negative as a signed char, and
      // a range across it would run backwards.
      unsigned end = c;
      while (end + 1 < 256 && listed[end + 1] && end + 1 != 0x80) ++end;
      text += SetChar(static_cast<unsigned char>(c));
      if (end > c + 1) text += '-';
      if (end > c) text += SetChar(static_cast<unsigned char>(end));
      c = end + 1;
    }
    return text + "]";
  }

  // Hex for everything but letters and digits, so ']', '^', '-' and the backslash lose their
  // special meaning inside brackets.
  static std::string SetChar(unsigned char c) { return IsAlnum(c) ? std::string(1, static_cast<char>(c)) : Hex(c); }

  void Literal(unsigned char c) {
    if (c == 0) Fail("a zero byte in the pattern");
    TByteSet ours;
    ours.set(c);
    if (On(ModCaseless)) ours.set(flip_(c));
    // The plain character will do when the dialect folds it to exactly our bytes, as with 'a' and
    // 'A'. If flip_ pairs 0xE0 with 0xC0 and the dialect does not, the set [\xC0\xE0] is written
    // instead.
    if (CaseMatters(ours) && DialectFolds() && ours != DialectFold(dialect_, c)) {
      EmitSet(ours);
      return;
    }
    out_ += PlainOutsideSet(c) ? std::string(1, static_cast<char>(c)) : Hex(c);
  }

  // --- quantifiers ---

  void Quantifier(bool quantifiable) {
    const char c = At(pos_);
    int min = 0, max = 0;
    std::size_t end = pos_;
    // Nothing is consumed, so the next Step writes the brace as \x7B.
    if (c == '{' && !Count(min, max, end)) return;  // a literal brace, next atom
    if (c != '*' && c != '+' && c != '?' && c != '{') return;
    if (!quantifiable) Fail("a quantifier on an atom that matches no text");
    if (c == '{') {
      // Piece by piece: GCC 12 takes "," + a temporary string for an
      // overlapping copy (a false -Wrestrict, its bug 105329).
      out_ += '{';
      out_ += std::to_string(min);
      // An open count has max -1: "{2,}" comes out unchanged, while "{3,3}" shrinks to "{3}".
      if (max != min) out_ += ',';
      if (max != min && max >= 0) out_ += std::to_string(max);
      out_ += '}';
      pos_ = end;
    } else {
      out_ += c;
      ++pos_;
    }
    const bool suffix = At(pos_) == '?';
    if (suffix) ++pos_;
    // Without modifier g every quantifier is lazy, and an explicit '?' keeps it lazy rather than
    // flipping it. Either way one '?' is written.
    if (suffix || !On(ModGreedy)) out_ += '?';
    const char after = At(pos_);
    // Refused because a dialect could give the pair its own meaning, as PCRE2 reads "a++" as
    // possessive.
    if (after == '*' || after == '+' || after == '?' || after == '{') Fail("a quantifier after a quantifier");
  }

  // Braces at pos_: "{n}", "{n,}" or "{n,m}"; max -1 = open. end is just after '}'.
  bool Count(int& min, int& max, std::size_t& end) const {
    std::size_t i = pos_ + 1;
    // A lower bound is required, so "{,5}" is literal text.
    if (!ReadNumber(i, min)) return false;
    max = min;
    if (At(i) == ',') {
      ++i;
      max = -1;  // stays open without digits
      ReadNumber(i, max);
    }
    if (At(i) != '}') return false;
    const int limit = dialect_ == TDialect::Re2 ? Re2MaxCount : OtherMaxCount;
    // Checked only after the closing brace is found, since without it the text is not a count. An
    // open max of -1 passes.
    if (min > limit || max > limit) Fail("a count above " + std::to_string(limit));
    end = i + 1;
    return true;
  }

  bool ReadNumber(std::size_t& i, int& value) const {
    constexpr std::size_t MaxDigits = 8;  // the engine's own limit
    const std::size_t first = i;
    long long number = 0;
    while (At(i) >= '0' && At(i) <= '9') number = number * 10 + (At(i++) - '0');
    // value is left untouched without digits, which is how Count keeps -1 for an open maximum.
    if (i == first) return false;
    if (i - first > MaxDigits) Fail("a count of more than 8 digits");
    value = static_cast<int>(number);
    return true;
  }

  std::string_view pattern_;
  TDialect dialect_;
  TCaseFlip flip_;
  std::uint32_t bits_;
  std::size_t pos_ = 0;
  std::string out_;
  int groups_ = 0;
  // One entry for each open group: the modifiers in force before its '('.
  std::vector<std::uint32_t> saved_bits_;
  TCase ecma_case_ = TCase::Unknown;
};

}  // namespace

// Each call uses a new translator, so no modifiers or case setting carry over. A pattern that
// cannot be expressed in the dialect ends in EUntranslatable, with no partial text returned.
TTranslation Translate(std::string_view pattern, TDialect dialect, TCaseFlip flip, std::uint32_t modifiers) {
  return TTranslator(pattern, dialect, flip, modifiers).Run();
}

}  // namespace morvane::bench
