// Draws a pattern piece by piece and writes each piece for both engines at
// once, keeping the facts that decide which quantifiers are allowed.
#include "tests/differential/CaseGenerator.h"

#include <cstdio>
#include <vector>

#include "engine/Pattern.h"

namespace morvane::differential {

namespace {

// PCRE2 option bits (pcre2.h), so that the generator needs no PCRE2 header.
constexpr std::uint32_t PcreCaseless = 0x00000008u, PcreDotAll = 0x00000020u,
                        PcreDollarEndOnly = 0x00000010u, PcreExtended = 0x00000080u,
                        PcreMultiline = 0x00000400u, PcreAltCircumflex = 0x00200000u;

// Small sizes keep cases fast and make matches, and near misses, frequent.
constexpr int MostDepth = 3;
constexpr int MostPieces = 4;
constexpr int MostAlternatives = 3;
// Bounds the minimum and the span above it separately, so a drawn maximum can reach 3 + 3 = 6.
constexpr int MostCount = 3;
constexpr int MostGroups = 14;       // TPattern's limit
constexpr int MostBackRefGroup = 9;  // \1..\9
constexpr int MostSubject = 24;
// Now and then a subject long enough for the scanners' whole blocks.
constexpr int MostLongSubject = 300;
constexpr int MostSetElements = 4;

// Few characters, so that patterns and subjects meet often.
const std::string Alphabet = "abcAB01 \n\r-_\xE0\xC0\xB8\xFF\xB0";
// Without the characters whose case only TPattern knows.
const std::string CaselessAlphabet = "abcAB01 \n\r-_\xB0\xBB";
// Both lists come without brackets, so that they serve alone as "[...]" or "[^...]" and also
// inside a larger set.
const std::string SpaceList = "\\x{20}\\x{09}\\x{0a}\\x{0d}\\x{0c}";
const std::string WordList = "0-9A-Za-z_";

// One piece of the pattern in both spellings. The two emptiness flags are not opposites: a back
// reference to (a?) has non_empty set, yet may_be_empty is true as well, because the group can
// capture nothing. Quantified needs both to decide on a loop.
struct TPiece {
  std::string ours, pcre;
  bool non_empty = false;    // the compiler's FlagNonEmpty
  bool may_be_empty = true;  // whether it can really match the empty string
  bool zero_width = false;   // anchor, comment, modifier group: never quantified
  bool group = false;        // a complex operand
};

struct TMods {
  bool i, s, g;
};

// Tests ASCII ranges, not the locale, so a byte from 0x80 up is never alphanumeric and goes
// through the callers' escaping branches.
bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Pads to two digits in either form; the longest result, such as \x{ff}, takes six characters and
// the terminator.
std::string Hex(unsigned char c, bool braced) {
  char buf[12];
  std::snprintf(buf, sizeof buf, braced ? "\\x{%02x}" : "\\x%02X", c);
  return buf;
}

class TBuilder {
 public:
  // caseless can be true while the i bit is off. It then still restricts the alphabet, and that is
  // what allows an inline i later in the pattern.
  TBuilder(std::mt19937_64& random, std::uint32_t bits, bool caseless)
      : random_(random), bits_(bits), alphabet_(caseless ? CaselessAlphabet : Alphabet),
        mods_{(bits & ModCaseless) != 0, (bits & ModDotAll) != 0, (bits & ModGreedy) != 0},
        inline_i_(caseless) {}

  // Joins one to three branches. The result is non-empty only if every branch is, and may be empty
  // as soon as one branch may. Branches are drawn left to right with shared state, so a modifier
  // set in one branch still holds in mods_ for the next.
  TPiece Alternation(int depth) {
    TPiece all = Sequence(depth);
    int more = Below(MostAlternatives);
    for (int k = 0; k < more; ++k) {
      TPiece next = Sequence(depth);
      all.ours += "|" + next.ours;
      all.pcre += "|" + next.pcre;
      all.non_empty = all.non_empty && next.non_empty;
      all.may_be_empty = all.may_be_empty || next.may_be_empty;
    }
    return all;
  }

  const std::string& UsedChars() const { return used_; }

 private:
  // n must be above zero. Plain modulo is used because the standard fixes the output of mt19937_64
  // but leaves the algorithms of its distributions to each library.
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  unsigned char Pick(const std::string& from) {
    return static_cast<unsigned char>(from[static_cast<std::size_t>(Below(static_cast<int>(from.size())))]);
  }

  // Joins zero to four pieces, so a branch can be the empty string. The flags combine the other
  // way round from Alternation: one non-empty piece makes the sequence non-empty, and it may be
  // empty only if all its pieces may.
  TPiece Sequence(int depth) {
    TPiece seq;
    seq.non_empty = false;
    seq.may_be_empty = true;
    int pieces = Below(MostPieces + 1);
    for (int k = 0; k < pieces; ++k) {
      TPiece p = Quantified(depth);
      if ((bits_ & ModExtended) && Chance(20)) seq.ours += ExtendedSpace();
      seq.ours += p.ours;
      seq.pcre += p.pcre;
      seq.non_empty = seq.non_empty || p.non_empty;
      seq.may_be_empty = seq.may_be_empty && p.may_be_empty;
    }
    return seq;
  }

  // White space and comments that extended mode skips, between atoms only.
  std::string ExtendedSpace() {
    static const char* const spaces[] = {" ", "\t", "\n", "  ", "# note\n"};
    return spaces[Below(5)];
  }

  // Adds a quantifier to somewhat under half of the atoms that can take one, and works out the
  // flags of the result. It returns a copy of the atom with text appended, so group numbers given
  // out inside it stay valid.
  TPiece Quantified(int depth) {
    TPiece atom = Atom(depth);
    if (atom.zero_width || Chance(55)) return atom;
    // A loop over a group that may match empty is left out (see the header).
    bool loop_ok = atom.non_empty && !(atom.group && atom.may_be_empty);
    // Only '?' is left for an atom that must not loop, since it makes at most one pass. The group
    // (\1), with group 1 being (a?), is such a case: non_empty is set, but a pass may consume
    // nothing.
    int kind = loop_ok ? Below(4) : 0;
    bool lazy = !mods_.g || Chance(30);
    std::string q;
    TPiece out = atom;
    switch (kind) {
      case 0: q = "?"; out.non_empty = false; out.may_be_empty = true; break;
      case 1: q = "*"; out.non_empty = false; out.may_be_empty = true; break;
      // The flags stay those of the atom, as at least one pass is made.
      case 2: q = "+"; break;
      default: {
        int min = Below(MostCount + 1);
        // Form 0 writes {min}, form 1 {min,} and form 2 {min,max}.
        int form = Below(3);
        int max = min + Below(MostCount + 1);
        // No group repeated at most zero times (see the header).
        if (atom.group && (form == 0 ? min : form == 2 ? max : 1) == 0) {
          // Both "{0}" and "{0,0}" on a group become "{0,1}". The minimum is 0 in either case, so
          // it stays below the new maximum.
          form = 2;
          max = 1;
        }
        q = "{" + std::to_string(min) + (form == 0 ? "}" : form == 1 ? ",}" : "," + std::to_string(max) + "}");
        out.non_empty = min > 0;
        out.may_be_empty = min == 0 || atom.may_be_empty;
        break;
      }
    }
    // With g off every quantifier is lazy already; a '?' suffix changes nothing.
    bool suffix = mods_.g ? lazy : Chance(20);
    // With g on, both engines get the same suffix. With g off, "a+" and "a+?" mean the same to
    // TPattern, while PCRE2 must get "a+?" each time.
    out.ours += q + (suffix ? "?" : "");
    out.pcre += q + (lazy ? "?" : "");
    return out;
  }

  // Draws one atom by weight, and draws again when no group is closed yet for a back reference or
  // a new group is refused. A refusal changes nothing but the random state. A finished piece must
  // not be dropped, because its groups are already counted in groups_ and later back references
  // may name them.
  TPiece Atom(int depth) {
    for (;;) {
      int kind = Below(100);
      if (kind < 30) return Literal();
      if (kind < 35) return Dot();
      if (kind < 41) return ClassEscape();
      if (kind < 53) return Set();
      if (kind < 59) return Anchor();
      if (kind < 65) {
        if (auto ref = BackRef(); !ref.ours.empty()) return ref;
        continue;
      }
      if (kind < 90) {
        // Groups thin out with depth, which keeps most cases small.
        if (depth < MostDepth && groups_ < MostGroups && Chance(70 - 25 * depth)) return Group(depth);
        // A group is allowed with 70, 45 and 20 percent at depths 0, 1 and 2, and not at all at
        // depth 3, which ends the recursion.
        continue;
      }
      if (kind < 93) return Comment();
      return InlineModifiers();
    }
  }

  static TPiece Consuming(std::string ours, std::string pcre) {
    TPiece p{std::move(ours), std::move(pcre)};
    p.non_empty = true;
    p.may_be_empty = false;
    return p;
  }

  // Leaves non_empty false and may_be_empty true, so an anchor or comment never makes a sequence
  // count as consuming.
  static TPiece ZeroWidth(std::string ours, std::string pcre) {
    TPiece p{std::move(ours), std::move(pcre)};
    p.zero_width = true;
    return p;
  }

  // One character as TPattern reads it outside a set, in one of its spellings.
  std::string OurChar(unsigned char c) {
    if (IsAlnum(c) || (c >= 0x80 && Chance(50))) return std::string(1, static_cast<char>(c));
    // Alphanumerics were returned above, because a backslash before one could turn it into an
    // escape such as \b. Space is outside this range and ends up as hex, so extended mode cannot
    // skip it.
    if (c > 32 && c < 127 && Chance(40)) return std::string("\\") + static_cast<char>(c);
    if (c == '\n' && Chance(50)) return "\\n";
    if (c == '\r' && Chance(50)) return "\\r";
    return Hex(c, Chance(30));
  }
  static std::string PcreChar(unsigned char c) {
    // Everything but ASCII letters and digits is written as hex, so no literal can be read as an
    // operator or as skipped white space.
    return IsAlnum(c) ? std::string(1, static_cast<char>(c)) : Hex(c, true);
  }

  TPiece Literal() {
    unsigned char c = Pick(alphabet_);
    used_ += static_cast<char>(c);
    return Consuming(OurChar(c), PcreChar(c));
  }

  TPiece Dot() { return Consuming(".", "."); }

  TPiece ClassEscape() {
    static const char* const ours[] = {"\\d", "\\D", "\\s", "\\S", "\\w", "\\W"};
    const std::string pcre[] = {"[0-9]", "[^0-9]", "[" + SpaceList + "]", "[^" + SpaceList + "]",
                                "[" + WordList + "]", "[^" + WordList + "]"};
    int k = Below(6);
    return Consuming(ours[k], pcre[k]);
  }

  TPiece Anchor() {
    static const char* const ours[] = {"^", "$", "\\A", "\\Z", "\\b", "\\B"};
    static const char* const pcre[] = {"^", "$", "\\A", "\\z", "\\b", "\\B"};
    int k = Below(6);
    return ZeroWidth(ours[k], pcre[k]);
  }

  // Returns a piece with empty text when no group is closed yet, which Atom takes as a sign to
  // draw again.
  TPiece BackRef() {
    std::vector<int> closed;
    for (int g = 1; g <= std::min(groups_, MostBackRefGroup); ++g) {
      // A group still being drawn is not closed, so no reference lands inside the group it names.
      if (closed_[g]) closed.push_back(g);
    }
    if (closed.empty()) return {};
    int g = closed[static_cast<std::size_t>(Below(static_cast<int>(closed.size())))];
    // One named number: GCC 12 takes "\\" + a temporary string for an
    // overlapping copy (a false -Wrestrict, its bug 105329).
    const std::string number = std::to_string(g);
    // The braces end the number: a reference to group 1 followed by the literal 0 reads \g{1}0.
    TPiece p = Consuming("\\" + number, "\\g{" + number + "}");
    // Overrides what Consuming set, since the text repeated is empty if the group captured
    // nothing.
    p.may_be_empty = group_may_be_empty_[g];
    return p;
  }

  TPiece Group(int depth) {
    // The number is taken before the contents are drawn, because groups count by their opening
    // bracket: in ((a)b) the outer one is 1 and the inner one 2.
    int number = ++groups_;
    TMods saved = mods_;
    TPiece inside = Alternation(depth + 1);
    mods_ = saved;  // inline modifiers end with their group
    closed_[number] = true;
    group_may_be_empty_[number] = inside.may_be_empty;
    TPiece p{"(" + inside.ours + ")", "(" + inside.pcre + ")"};
    p.non_empty = inside.non_empty;
    p.may_be_empty = inside.may_be_empty;
    p.group = true;
    return p;
  }

  TPiece Comment() {
    static const char* const texts[] = {"", "note", "a b", "x|y"};
    std::string text = std::string("(?#") + texts[Below(4)] + ")";
    return ZeroWidth(text, text);
  }

  TPiece InlineModifiers() {
    std::string on, off, pcre_on, pcre_off;
    // Leaves a letter out half the time, otherwise switches it on or off, and records the new
    // state in mods_ for the pieces that follow.
    auto choose = [&](char letter, bool& state, bool pcre_has) {
      if (!Chance(50)) return;
      bool to = Chance(50);
      (to ? on : off) += letter;
      if (pcre_has) (to ? pcre_on : pcre_off) += letter;
      state = to;
    };
    if (inline_i_) choose('i', mods_.i, true);
    choose('s', mods_.s, true);
    choose('g', mods_.g, false);
    std::string ours = "(?" + on + (off.empty() ? "" : "-" + off) + ")";
    // With i on and g off this gives "(?i-g)" and "(?i)". If only g changes, PCRE2 gets an empty
    // comment, and the change shows in the suffixes Quantified writes.
    std::string pcre = pcre_on.empty() && pcre_off.empty()
                           ? "(?#)"
                           : "(?" + pcre_on + (pcre_off.empty() ? "" : "-" + pcre_off) + ")";
    return ZeroWidth(ours, pcre);
  }

  // A bracket set: singles, ranges and class escapes, maybe negated.
  TPiece Set() {
    bool negated = Chance(30);
    std::string ours = negated ? "[^" : "[", pcre = ours;
    // At least one element, so the set never closes empty.
    int elements = 1 + Below(MostSetElements);
    for (int k = 0; k < elements; ++k) {
      int kind = Below(10);
      if (kind < 5) {
        unsigned char c = Pick(alphabet_);
        used_ += static_cast<char>(c);
        ours += SetChar(c);
        pcre += Hex(c, true);
      } else if (kind < 8) {
        Range(ours, pcre);
      } else {
        static const char* const escapes[] = {"\\d", "\\s", "\\w"};
        const std::string lists[] = {"0-9", SpaceList, WordList};
        int e = Below(3);
        ours += escapes[e];
        pcre += lists[e];
      }
    }
    return Consuming(ours + "]", pcre + "]");
  }

  // Unlike OurChar, writes high bytes and line ends only as hex. A '-' is always escaped or hex,
  // so it cannot form a range by accident.
  std::string SetChar(unsigned char c) {
    if (IsAlnum(c)) return std::string(1, static_cast<char>(c));
    if (c > 32 && c < 127 && Chance(40)) return std::string("\\") + static_cast<char>(c);
    return Hex(c, Chance(30));
  }

  void Range(std::string& ours, std::string& pcre) {
    struct TRange {
      unsigned char lo, hi;
      bool has_case;  // spans characters whose case only TPattern knows
    };
    static const TRange ranges[] = {
        {'a', 'c', false}, {'A', 'Z', false}, {'0', '9', false}, {'B', 'b', false},
        {' ', '/', false}, {'a', 'a', false}, {0xC0, 0xDF, true}, {0xE0, 0xFF, true},
        {0xE0, 0xDF, true}, {0xB0, 0xBF, true}, {0xA0, 0xE5, true}, {0xFF, 0xFF, true},
    };
    // The bound must equal the number of rows in the table.
    TRange r = ranges[Below(12)];
    bool russian = (bits_ & ModRussian) != 0;
    // Falls back to a-c for a range whose case the engines see differently, and for the reversed
    // 0xE0 to 0xDF, which only has a meaning under r.
    if ((r.has_case && alphabet_ == CaselessAlphabet) || (r.lo > r.hi && !russian)) {
      r = ranges[0];
    }
    ours += SetChar(r.lo) + "-" + SetChar(r.hi);
    // Under r the three alphabet ranges also hold ё and Ё.
    if (russian && r.lo == 0xE0 && r.hi == 0xDF) {
      // The reversed range stands for the whole alphabet in both cases, so PCRE2 gets 0xC0 to 0xFF
      // in ascending order and the two letters outside it.
      pcre += Hex(0xC0, true) + "-" + Hex(0xFF, true) + Hex(0xA8, true) + Hex(0xB8, true);
      return;
    }
    pcre += Hex(r.lo, true) + "-" + Hex(r.hi, true);
    // Only the exact alphabet ranges need the addition; 0xA0 to 0xE5, for one, already spans both
    // extra letters.
    if (russian && r.lo == 0xE0 && r.hi == 0xFF) pcre += Hex(0xB8, true);
    if (russian && r.lo == 0xC0 && r.hi == 0xDF) pcre += Hex(0xA8, true);
  }

  // Refers to the generator's own engine, so each draw here also moves the cases that follow.
  std::mt19937_64& random_;
  std::uint32_t bits_;
  const std::string& alphabet_;
  // The modifiers in force at the point being written; Group restores them at its end.
  TMods mods_;
  bool inline_i_;
  int groups_ = 0;
  // Indexed by group number from 1, hence the extra element.
  bool closed_[MostGroups + 1] = {};
  bool group_may_be_empty_[MostGroups + 1] = {};
  // Characters written as literals or single set elements, repeats included, so a frequent one is
  // also likelier in the subject.
  std::string used_;
};

}  // namespace

TCase TCaseGenerator::Next() {
  auto chance = [&](int percent) { return static_cast<int>(random_() % 100) < percent; };
  TCase c;
  c.our_bits = (chance(25) ? ModCaseless : 0) | (chance(85) ? ModRussian : 0) | (chance(75) ? ModDotAll : 0) |
               (chance(80) ? ModGreedy : 0) | (chance(25) ? ModMultiLine : 0) | (chance(15) ? ModExtended : 0);
  bool caseless = (c.our_bits & ModCaseless) || chance(30);
  TBuilder builder(random_, c.our_bits, caseless);
  // A builder serves one case. Drawing again after an empty result is harmless, as empty text
  // means no group was opened and no modifier changed.
  TPiece top = builder.Alternation(0);
  while (top.ours.empty()) top = builder.Alternation(0);  // "" is no pattern here
  c.ours = top.ours;
  c.pcre = top.pcre;
  c.pcre_options = PcreDollarEndOnly | PcreAltCircumflex;
  // Russian and greedy have no option here: the builder has already written their effect into the
  // PCRE2 pattern.
  if (c.our_bits & ModCaseless) c.pcre_options |= PcreCaseless;
  if (c.our_bits & ModDotAll) c.pcre_options |= PcreDotAll;
  if (c.our_bits & ModMultiLine) c.pcre_options |= PcreMultiline;
  if (c.our_bits & ModExtended) c.pcre_options |= PcreExtended;

  const std::string& used = builder.UsedChars();
  const std::string& alphabet = caseless ? CaselessAlphabet : Alphabet;
  int most = chance(10) ? MostLongSubject : MostSubject;
  // The length runs from 0 to most inclusive, so empty subjects occur too.
  int length = static_cast<int>(random_() % static_cast<unsigned>(most + 1));
  for (int k = 0; k < length; ++k) {
    // Leaning on the pattern's own characters makes matches likelier. A pattern without any, such
    // as a lone dot, falls back to the alphabet, which also keeps the modulo below from dividing
    // by zero.
    const std::string& from = (!used.empty() && chance(60)) ? used : alphabet;
    char ch = from[random_() % from.size()];
    // No CR directly before LF in multi-line mode (see the header).
    if ((c.our_bits & ModMultiLine) && ch == '\n' && !c.subject.empty() && c.subject.back() == '\r') ch = 'a';
    c.subject += ch;
  }
  return c;
}

}  // namespace morvane::differential
