// The six extractions of a Start request over a page's characters: what the
// window's boxes show, and what the records of many-pages runs hold, from
// one piece of code. See PageText.h for how a page is searched.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Charset.h"
#include "app/Extraction.h"
#include "app/PageText.h"
#include "engine/Pattern.h"

namespace morvane {

// The patterns of Edit2..Edit7 as a person sees them (UTF-8), and the group
// of SpinEdit1 for the own pattern.
struct TExtractionPatterns {
  std::string email, links, scripts, description, keywords, own;
  std::uint8_t own_group = 1;
};

// Whether every search makes its engine object afresh, as the window's
// request does (one object per extraction, compiled for the page), or keeps
// its objects compiled from page to page, as workers of many-pages runs do.
enum class TPatternObjects { FreshPerSearch, Kept };

// One pattern, written in code page 1251, and the object that searches it.
// A pattern that code page 1251 cannot hold fails (ECharset) at every search,
// as a malformed one fails (EPattern), so both modes fail alike.
class TExtraction {
 public:
  // word_chars: the object's WordCharList, "" for the engine's own.
  TExtraction(std::string_view utf8_pattern, std::string word_chars, TPatternObjects objects);

  std::vector<TSpan> Matches(const TPageText& page);
  std::optional<TSpan> FirstGroup(const TPageText& page, std::uint8_t group);

 private:
  std::unique_ptr<TPattern> NewObject() const;
  // Runs search on the kept object, or on a fresh one that goes with the
  // search (with it goes its copy of the page).
  template <typename TSearch>
  auto WithObject(TSearch search);

  std::string pattern_;  // code page 1251
  std::optional<ECharset> encode_error_;  // the pattern cannot be written in code page 1251
  std::string word_chars_;
  TPatternObjects objects_;
  std::unique_ptr<TPattern> kept_;
};

class TPageExtractor {
 public:
  // The own pattern's objects take Cp1251WordChars(); the others the engine's
  // own list, as the window's patterns always had.
  TPageExtractor(const TExtractionPatterns& patterns, TPatternObjects objects);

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
