// The six extractions of a Start request over a page's characters: what the
// window's boxes show, and what the records of many-pages runs hold, from
// one piece of code. See PageText.h for how a page is searched.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/Charset.h"
#include "app/page/Extraction.h"
#include "app/text/PageText.h"
#include "engine/Pattern.h"

namespace morvane {

// The own pattern's whole-search bound unless told otherwise
// (SearchStepLimit): about a second of searching on the machine this was
// written on, which makes 130 to 190 million steps a second whichever
// matcher runs (bench/request/StepRate.cpp). A pattern that backtracks
// without end, such as the doubled words of (\w+)\s+\1 over one long word,
// ends with error 1019 then instead of holding the request; the page's own
// patterns never come near it.
inline constexpr std::int64_t DefaultOwnStepLimit = 200'000'000;

// The engine's errors for a search past its step limit, and for one whose
// cancel flag was set.
inline constexpr std::int32_t SearchStepLimitCode = 1019;
inline constexpr std::int32_t SearchCancelledCode = 1020;

// The patterns of Edit2..Edit7 as a person sees them (UTF-8), and the group
// of SpinEdit1 for the own pattern, with its bound.
struct TExtractionPatterns {
  std::string email, links, scripts, description, keywords, own;
  std::uint8_t own_group = 1;
  std::int64_t own_step_limit = DefaultOwnStepLimit;  // 0 = none
};

// Numbers of the pattern boxes Edit2..Edit7.
enum PatternEdit : int {
  EmailEdit = 2,
  LinksEdit = 3,
  ScriptsEdit = 4,
  DescriptionEdit = 5,
  KeywordsEdit = 6,
  OwnEdit = 7,
};

// The built-in pattern (main.h) that pattern box edit starts with, for
// Edit2..Edit6; std::out_of_range for any other box (Edit7 has none).
std::string_view BuiltInPattern(int edit);
// Every built-in pattern in its place, and no own pattern: the patterns of
// a window just opened, of morvane2-grab and of every run.
TExtractionPatterns DefaultPatterns();

// Whether every search makes its engine object afresh, as the window's
// request does (one object per extraction, compiled for the page), or keeps
// its objects compiled from page to page, as workers of many-pages runs do.
enum class TPatternObjects { FreshPerSearch, Kept };

// One pattern, written in code page 1251, and the object that searches it.
// A pattern that code page 1251 cannot hold fails (ECharset) at every search,
// as a malformed one fails (EPattern), so both modes fail alike.
// What ends a search of an extraction early: its whole-search bound
// (SearchStepLimit, 0 = none) and a flag that, once set, cancels it
// (SetCancelFlag; nullptr = none), both given to every object it makes.
struct TSearchGuards {
  std::int64_t step_limit = 0;
  const std::atomic<bool>* cancel = nullptr;
};

class TExtraction {
 public:
  // word_chars: the object's WordCharList, "" for the engine's own.
  TExtraction(std::string_view utf8_pattern, std::string word_chars, TPatternObjects objects,
              TSearchGuards guards = {});

  std::vector<TSpan> Matches(const TPageText& page);
  std::optional<TSpan> FirstGroup(const TPageText& page, std::uint8_t group);

 private:
  std::unique_ptr<TPattern> NewObject() const;
  // Runs search on the kept object, or on a fresh one that goes with the
  // search (with it goes its copy of the page); a kept object goes too after
  // a large subject.
  template <typename TSearch>
  auto WithObject(std::size_t subject_bytes, TSearch search);

  std::string pattern_;  // code page 1251
  std::optional<ECharset> encode_error_;  // the pattern cannot be written in code page 1251
  std::string word_chars_;
  TPatternObjects objects_;
  TSearchGuards guards_;
  std::unique_ptr<TPattern> kept_;
};

class TPageExtractor {
 public:
  // The own pattern's objects take Cp1251WordChars() and its step limit;
  // the others the engine's own list, as the window's patterns always had.
  // A set cancel flag ends every search at once with error 1020.
  TPageExtractor(const TExtractionPatterns& patterns, TPatternObjects objects,
                 const std::atomic<bool>* cancel = nullptr);

  // One element per match, in page order; links lose the href prefix when
  // the link pattern is DefaultLinkPattern.
  std::vector<std::string> Emails(const TPageText& page);
  std::vector<std::string> Links(const TPageText& page);
  std::vector<std::string> Scripts(const TPageText& page);
  // The content group of the first match, nullopt when nothing matches.
  std::optional<std::string> Description(const TPageText& page);
  std::optional<std::string> Keywords(const TPageText& page);
  // The own group of the first match, nullopt when nothing matches; an
  // empty or malformed pattern raises EPattern, one that code page 1251
  // cannot hold ECharset.
  std::optional<std::string> Own(const TPageText& page);

 private:
  std::vector<std::string> List(TExtraction& extraction, const TPageText& page);
  std::optional<std::string> Pick(TExtraction& extraction, const TPageText& page,
                                  std::uint8_t group);

  bool strip_links_;
  std::uint8_t own_group_;
  TExtraction email_, links_, scripts_, description_, keywords_, own_;
};

// A list as its box shows it: every element followed by CR LF.
std::string ListText(const std::vector<std::string>& list);
// A picked group as its box shows it: the text and CR LF, "" for no match.
std::string PickText(const std::optional<std::string>& group);

}  // namespace morvane
