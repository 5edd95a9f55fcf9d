/*
 * Runs the pattern searches over a page's characters and returns the matched text. Each pattern is
 * encoded to code page 1251 once, and its searches go through WithObject, which supplies a
 * compiled engine object, fresh or kept. The searches yield spans of the page's projection; List
 * and Pick then turn these into text through the page itself. ListText and PickText add the line
 * ends. Kept objects change during a search without a lock, so one extractor must not serve two
 * threads at once.
 */
#include "app/page/PageExtraction.h"

#include "app/text/Charset.h"
#include "app/text/CodePage1251.h"
#include "app/main.h"

namespace morvane {

namespace {

// The group the description and keywords patterns keep their content in.
constexpr std::uint8_t MetaContentGroup = 4;

// A kept object keeps a share of the last page it searched and the memory
// its matchers grew for it. Past this size it goes with the page instead,
// and the next page compiles the pattern again, which costs little beside
// searching a page this large.
constexpr std::size_t MostKeptSubjectBytes = 1 << 20;

}  // namespace

TExtraction::TExtraction(std::string_view utf8_pattern, std::string word_chars,
                         TPatternObjects objects, TSearchGuards guards)
    : word_chars_(std::move(word_chars)), objects_(objects), guards_(guards) {
  try {
    pattern_ = EncodeCp1251(utf8_pattern);
  } catch (const ECharset& error) {
    // pattern_ stays empty here, so NewObject must throw this error before it would compile the
    // empty text.
    encode_error_ = error;
  }
}

// The cancel flag is passed on as a bare pointer whenever an object is made, so the flag must
// outlive the extraction.
std::unique_ptr<TPattern> TExtraction::NewObject() const {
  if (encode_error_) throw *encode_error_;
  auto object = std::make_unique<TPattern>();
  if (!word_chars_.empty()) object->SetWordCharList(word_chars_);
  object->SetSearchStepLimit(guards_.step_limit);
  object->SetCancelFlag(guards_.cancel);
  object->SetExpression(pattern_);
  return object;
}

template <typename TSearch>
auto TExtraction::WithObject(std::size_t subject_bytes, TSearch search) {
  if (objects_ == TPatternObjects::FreshPerSearch) return search(*NewObject());
  // If NewObject throws, kept_ stays null and the next search tries again, failing the same way
  // for the same pattern.
  if (!kept_) kept_ = NewObject();
  // The destructor runs once the result is made, and also when the search throws. Results are
  // plain offsets, so they outlast the object. A subject of exactly 1048576 bytes keeps it; one
  // byte more drops it.
  struct TDropWhenLarge {
    std::unique_ptr<TPattern>& kept;
    bool large;
    ~TDropWhenLarge() {
      if (large) kept.reset();
    }
  } drop{kept_, subject_bytes > MostKeptSubjectBytes};
  return search(*kept_);
}

std::vector<TSpan> TExtraction::Matches(const TPageText& page) {
  return WithObject(page.Projection().size(),
                    [&page](TPattern& object) { return MatchSpans(object, page.SharedProjection()); });
}

std::optional<TSpan> TExtraction::FirstGroup(const TPageText& page, std::uint8_t group) {
  return WithObject(page.Projection().size(), [&page, group](TPattern& object) {
    return FirstGroupSpan(object, page.SharedProjection(), group);
  });
}

// Stripping is decided here by comparing the whole pattern text, so a link pattern that differs by
// one character lists its matches unstripped.
TPageExtractor::TPageExtractor(const TExtractionPatterns& patterns, TPatternObjects objects,
                               const std::atomic<bool>* cancel)
    : strip_links_(patterns.links == DefaultLinkPattern),
      own_group_(patterns.own_group),
      email_(patterns.email, "", objects, {0, cancel}),
      links_(patterns.links, "", objects, {0, cancel}),
      scripts_(patterns.scripts, "", objects, {0, cancel}),
      description_(patterns.description, "", objects, {0, cancel}),
      keywords_(patterns.keywords, "", objects, {0, cancel}),
      own_(patterns.own, Cp1251WordChars(), objects, {patterns.own_step_limit, cancel}) {}

std::vector<std::string> TPageExtractor::List(TExtraction& extraction, const TPageText& page) {
  std::vector<std::string> list;
  for (const TSpan span : extraction.Matches(page))
    list.emplace_back(page.Characters(span.first, span.count));
  return list;
}

// A match whose group took no part gives an empty string, not nullopt, so callers can tell it from
// no match.
std::optional<std::string> TPageExtractor::Pick(TExtraction& extraction, const TPageText& page,
                                                std::uint8_t group) {
  const std::optional<TSpan> span = extraction.FirstGroup(page, group);
  if (!span) return std::nullopt;
  return std::string(page.Characters(span->first, span->count));
}

std::vector<std::string> TPageExtractor::Emails(const TPageText& page) {
  return List(email_, page);
}

std::vector<std::string> TPageExtractor::Links(const TPageText& page) {
  std::vector<std::string> links = List(links_, page);
  // A match HREF="a.html becomes a.html, since the prefixes go in any letter case.
  if (strip_links_)
    for (std::string& link : links) link = WithoutLinkPrefixes(std::move(link));
  return links;
}

std::vector<std::string> TPageExtractor::Scripts(const TPageText& page) {
  return List(scripts_, page);
}

std::optional<std::string> TPageExtractor::Description(const TPageText& page) {
  return Pick(description_, page, MetaContentGroup);
}

std::optional<std::string> TPageExtractor::Keywords(const TPageText& page) {
  return Pick(keywords_, page, MetaContentGroup);
}

std::optional<std::string> TPageExtractor::Own(const TPageText& page) {
  return Pick(own_, page, own_group_);
}

std::string ListText(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& element : list) {
    text += element;
    text += LineEnd;
  }
  return text;
}

// An empty group still gives a lone CR LF; only nullopt gives empty text.
std::string PickText(const std::optional<std::string>& group) {
  return group ? *group + std::string(LineEnd) : std::string();
}

}  // namespace morvane
