// Drawing patterns, settings and subjects for the linear path's differential
// test; see LinearCases.h. Every draw takes raw numbers from the generator,
// so that a seed means the same cases with every standard library.
#include "tests/differential/LinearCases.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace morvane::differential {

namespace {

// Small sizes keep cases fast and make matches, and near misses, frequent.
constexpr int MostDepth = 3;
// Sequence draws from 0 up to and including this, so a branch can be empty and a pattern such as
// "a||b" is an ordinary case.
constexpr int MostPieces = 4;
constexpr int MostAlternatives = 3;
constexpr int MostSmallCount = 3;
// Now and then a count large enough for many unrolled states.
constexpr int MostLargeCount = 40;
constexpr int MostSubject = 24;
constexpr int MostLongSubject = 80;
constexpr int MostSetElements = 4;

// Few characters, so that patterns and subjects meet often: letters of both
// cases, digits, white space, line breaks, Cyrillic letters (with ё and Ё).
constexpr std::string_view Alphabet = "abcAB01 _-\t\xE0\xC0\xB8\xA8\xFF\xDF";
// CR and LF stand here and not in Alphabet, so a pattern meets line breaks through escapes,
// classes, dots and anchors, not through raw literals. The tab is the reverse: a pattern can hold
// it raw, a subject never does.
constexpr std::string_view SubjectAlphabet = "abcAB01 _-\r\n\xE0\xC0\xB8\xA8\xFF\xDF";
constexpr std::string_view MetaChars = "^$.[()|?+*\\{";

// Builds pattern text by mutual recursion: Alternation joins Sequences, a Sequence joins Pieces,
// and an Atom may be a group around another Alternation. It borrows the random engine, so each
// draw moves the engine on for whoever draws next, and the engine must outlive this object.
class TDraw {
 public:
  explicit TDraw(std::mt19937_64& random) : random_(random) {}

  // Gives 0 to n - 1; n must be positive, since 0 would divide by zero.
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  char From(std::string_view chars) { return chars[static_cast<std::size_t>(Below(static_cast<int>(chars.size())))]; }
  template <std::size_t N>
  const char* OneOf(const char* const (&texts)[N]) {
    return texts[Below(static_cast<int>(N))];
  }

  // Below(3) adds 0 to 2 branches to the first. The depth goes down unchanged, since only a group
  // in Atom uses it up. With every branch empty and none added, the result is an empty string,
  // which Next has to catch.
  std::string Alternation(int depth) {
    std::string out = Sequence(depth);
    for (int n = Below(MostAlternatives); n > 0; --n) out += "|" + Sequence(depth);
    return out;
  }

 private:
  std::string Sequence(int depth) {
    std::string out;
    for (int n = Below(MostPieces + 1); n > 0; --n) out += Piece(depth);
    return out;
  }

  std::string Piece(int depth) {
    std::string atom = Atom(depth);
    // Anchors, comments and modifier groups take no quantifier (error 106),
    // and the generator does not spend cases on that error.
    bool zero_width = atom.starts_with("(?") || atom == "^" || atom == "$" ||
                      (atom.size() == 2 && std::string_view("AZbB").find(atom[1]) != std::string_view::npos &&
                       atom[0] == '\\');
    // In "ab" from two literals the quantifier binds to the b alone. The backslash test above
    // keeps such a pair from being taken for the anchor \b.
    if (!zero_width && Chance(35)) atom += Quantifier();
    return atom;
  }

  std::string Quantifier() {
    static const char* const plain[] = {"*", "+", "?"};
    std::string q;
    if (Chance(60)) {
      q = OneOf(plain);
    } else {
      // One count in about seven may reach 40; the others stay at 3 or less.
      int most = Chance(15) ? MostLargeCount : MostSmallCount;
      int min = Below(most + 1);
      switch (Below(3)) {
        case 0: q = "{" + std::to_string(min) + "}"; break;
        case 1: q = "{" + std::to_string(min) + ",}"; break;
        // The upper bound is min plus a fresh draw, so it is never below min: with most 3, min 2
        // and a draw of 1 this writes {2,3}. It can reach twice most, which is {40,80} at the
        // extreme.
        default: q = "{" + std::to_string(min) + "," + std::to_string(min + Below(most + 1)) + "}"; break;
      }
    }
    if (Chance(30)) q += "?";
    return q;
  }

  std::string Literal() {
    char c = From(Alphabet);
    if (MetaChars.find(c) != std::string_view::npos) return std::string("\\") + c;
    return std::string(1, c);
  }

  std::string Atom(int depth) {
    static const char* const classes[] = {"\\d", "\\D", "\\s", "\\S", "\\w", "\\W"};
    static const char* const anchors[] = {"^", "$", "\\A", "\\Z", "\\b", "\\B"};
    static const char* const modifiers[] = {"(?i)", "(?-i)", "(?s)", "(?-s)", "(?m)", "(?-m)", "(?g)",
                                            "(?-g)", "(?x)", "(?-x)", "(?r)", "(?-r)", "(?is)", "(?)"};
    static const char* const escapes[] = {"\\t", "\\n", "\\r", "\\x41", "\\x{e0}", "\\-", "\\."};
    static const char* const zeros[] = {"\\x00", "\\x{}"};
    // The limits below are cumulative: 30 to 37 is a pair of literals, 8 in 100. At depth 0 the
    // group test fails, and its numbers 70 to 84 fall through to the modifiers, which then get 19
    // in 100 instead of 4.
    int kind = Below(100);
    if (kind < 30) return Literal();
    if (kind < 38) return Literal() + Literal();
    if (kind < 46) return ".";
    if (kind < 54) return OneOf(classes);
    if (kind < 64) return Set();
    if (kind < 70) return OneOf(anchors);
    // Each group lowers the depth by one, which ends the recursion: starting from MostDepth,
    // groups nest at most three deep.
    if (kind < 85 && depth > 0) return "(" + Alternation(depth - 1) + ")";
    if (kind < 89) return OneOf(modifiers);
    if (kind < 90) return "(?#c)";
    if (kind < 92) return OneOf(zeros);
    if (kind < 96) return OneOf(escapes);
    return Literal();
  }

  std::string Set() {
    static const char* const elements[] = {"\\d", "\\s", "\\w", "\xE0-\xFF", "\xC0-\xDF", "\xE0-\xDF", "\\x41", "]"};
    std::string out = Chance(25) ? "[^" : "[";
    for (int n = 1 + Below(MostSetElements); n > 0; --n) {
      int kind = Below(10);
      if (kind < 5) {
        // A drawn '-' goes in bare, so the single characters b, -, c in a row also spell a range.
        char c = From(Alphabet);
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
      } else if (kind < 7) {
        char a = From(Alphabet), b = From(Alphabet);
        // Compared as unsigned bytes, because where char is signed \xE0 is negative and would sort
        // before 'a', turning the range a to \xE0 round.
        if (static_cast<unsigned char>(a) > static_cast<unsigned char>(b)) std::swap(a, b);
        out += std::string(1, a) + "-" + std::string(1, b);
      } else {
        out += OneOf(elements);
      }
    }
    return out + "]";
  }

  std::mt19937_64& random_;
};

// Fills in everything but the pattern and the subject, which Next adds.
fuzz::TFuzzCase Settings(TDraw& draw) {
  fuzz::TFuzzCase c;
  c.modifier_bits = (draw.Chance(25) ? ModCaseless : 0) | (draw.Chance(85) ? ModRussian : 0) |
                    (draw.Chance(70) ? ModDotAll : 0) | (draw.Chance(80) ? ModGreedy : 0) |
                    (draw.Chance(30) ? ModMultiLine : 0) | (draw.Chance(15) ? ModExtended : 0);
  static const char* const pairs[] = {"ab", "\n\r", "\r\n"};
  // One draw decides between three cases: below 15 no pairs, 15 to 29 one of the listed pairs, and
  // from 30 on the defaults of TFuzzCase stay.
  int paired = draw.Below(100);
  if (paired < 15) {
    c.paired_mode = 2;  // none
  } else if (paired < 30) {
    c.paired_mode = 1;
    c.paired = draw.OneOf(pairs);
  }
  static const char* const words[] = {"abc", "", "a1_\xE0"};
  static const char* const breaks[] = {"\n", "", "a", "\r\n;"};
  static const char* const spaces[] = {" ", "a", ""};
  // The assignment in the condition is meant: it records that the list is set and draws its text
  // only then. The flag is needed because an empty list is one of the choices and differs from a
  // list left alone.
  if ((c.set_word = draw.Chance(15))) c.word = draw.OneOf(words);
  if ((c.set_breaks = draw.Chance(15))) c.breaks = draw.OneOf(breaks);
  if ((c.set_space = draw.Chance(10))) c.space = draw.OneOf(spaces);
  static const fuzz::TFlipKind flips[] = {fuzz::TFlipKind::Identity, fuzz::TFlipKind::Xor, fuzz::TFlipKind::Add,
                                          fuzz::TFlipKind::Wrapped, fuzz::TFlipKind::Constant};
  if (draw.Chance(20)) {
    // The 5 must stay equal to the number of entries in flips.
    c.flip = flips[draw.Below(5)];
    c.flip_key = static_cast<std::uint8_t>(c.flip == fuzz::TFlipKind::Constant ? 'a' : draw.Chance(50) ? 0x20 : 1);
  }
  return c;
}

std::string Subject(TDraw& draw) {
  // The length is inclusive and may be 0: up to 24 characters as a rule, up to 80 in one case out
  // of ten.
  int length = draw.Below((draw.Chance(10) ? MostLongSubject : MostSubject) + 1);
  std::string subject;
  for (int i = 0; i < length; ++i) subject += draw.Chance(1) ? '\0' : draw.From(SubjectAlphabet);
  return subject;
}

}  // namespace

// The order of the draws is part of what a seed means: settings, pattern, subject, offset. An
// added or moved draw changes this case and the ones after it, so a fixed-seed run would then
// cover other cases.
TLinearCase TLinearCaseGenerator::Next() {
  TDraw draw(random_);
  TLinearCase c;
  c.settings = Settings(draw);
  c.settings.pattern = draw.Alternation(MostDepth);
  if (c.settings.pattern.empty()) c.settings.pattern = "a";  // an empty Expression is no pattern (1003)
  c.settings.subject = Subject(draw);
  std::size_t kept = c.settings.subject.find('\0');
  // Only the text before the first zero byte counts for the offset.
  auto length = static_cast<int>(kept == std::string::npos ? c.settings.subject.size() : kept);
  // Offsets count from 1. For a length of 5 the draw gives 1 to 7: 6 is the end of the text and 7
  // lies one past it, so searches that start out of range are tried too.
  c.offset = draw.Chance(70) ? 1 : 1 + draw.Below(length + 2);
  return c;
}

}  // namespace morvane::differential
