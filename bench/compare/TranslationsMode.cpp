// Printing the translations, pattern by pattern and dialect by dialect.
#include <cstdio>
#include <utility>

#include "bench/compare/Modes.h"
#include "bench/compare/Selection.h"
#include "bench/compare/Translate.h"
#include "engine/Pattern.h"

namespace morvane::bench {

// For each selected pattern, prints its own text and then one line a dialect. A dialect that
// raises EUntranslatable shows the reason on its line and the loop goes on to the next, so the
// result is 0 even when nothing could be translated.
int ShowTranslations(const TOptions& options) {
  constexpr std::pair<TDialect, std::string_view> Dialects[] = {
      {TDialect::Pcre2, "PCRE2"}, {TDialect::Re2, "RE2"}, {TDialect::Boost, "Boost.Regex"}, {TDialect::Ecma, "std::regex"}};
  for (const TBenchPattern* p : SelectedPatterns(options)) {
    std::printf("%.*s\n  TPattern     %.*s\n", static_cast<int>(p->label.size()), p->label.data(),
                static_cast<int>(p->text.size()), p->text.data());
    for (const auto& [dialect, name] : Dialects) {
      try {
        const TTranslation t = Translate(p->text, dialect, &TPattern::FlipCase);
        // Padding to 12 columns plus a space lines the text up with the TPattern line above:
        // "PCRE2" gets seven spaces of padding, "Boost.Regex" one.
        std::printf("  %-12.*s %s%s\n", static_cast<int>(name.size()), name.data(), t.text.c_str(),
                    t.caseless ? "   (icase)" : "");
      } catch (const EUntranslatable& error) {
        std::printf("  %-12.*s no exact translation: %s\n", static_cast<int>(name.size()), name.data(), error.what());
      }
    }
  }
  return 0;
}


}  // namespace morvane::bench
