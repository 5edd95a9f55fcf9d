// Each case repeats a short piece to the size asked for.
#include "bench/compare/WorstCases.h"

namespace morvane::bench {

namespace {

// Word characters of the e-mail pattern's first set, '.' and '-' included.
constexpr std::string_view WordPiece = "mail.box-name_0123456789.example-";

std::string WordRun(std::size_t bytes) { return RepeatTo(WordPiece, bytes); }
// The run is one byte short to leave room for the '@', so the page is exactly `bytes` long;
// `bytes` must be at least 1.
std::string WordRunThenAt(std::size_t bytes) { return RepeatTo(WordPiece, bytes - 1) + "@"; }
std::string LessThanRun(std::size_t bytes) { return RepeatTo("<", bytes); }
std::string OpenScripts(std::size_t bytes) { return RepeatTo("<script type=text/javascript ", bytes - 1) + ">"; }
std::string OpenTitles(std::size_t bytes) { return RepeatTo("<title>page ", bytes); }
std::string DigitRun(std::size_t bytes) { return RepeatTo("0123456789", bytes); }

}  // namespace

std::string RepeatTo(std::string_view piece, std::size_t bytes) {
  std::string text;
  // The loop can overshoot by less than one piece, and the reserve covers that without
  // reallocation. For ten digits and 25 bytes, three copies make 30, cut back to 25. The piece
  // must not be empty, or the loop would not end for a nonzero size.
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  text.resize(bytes);
  return text;
}

const std::vector<TWorstCase>& WorstCases() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The table stores functions, and a page is only built when its make is called.
  static const std::vector<TWorstCase> cases{
      {"words", "word run, no '@'", "email", WordRun},
      {"words-at", "word run, '@' at its end", "email", WordRunThenAt},
      {"less-than", "run of '<', no 'script'", "scripts", LessThanRun},
      {"open-script", "'<script ' repeated, one '>' at the end", "scripts", OpenScripts},
      {"open-title", "'<title>' repeated, never closed", "title", OpenTitles},
      {"digits", "run of digits", "phone", DigitRun},
  };
  return cases;
}

}  // namespace morvane::bench
