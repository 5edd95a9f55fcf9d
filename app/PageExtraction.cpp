#include "app/PageExtraction.h"

#include "app/Charset.h"
#include "app/CodePage1251.h"
#include "app/main.h"

namespace morvane {

namespace {

// The group the description and keywords patterns keep their content in.
constexpr std::uint8_t MetaContentGroup = 4;

}  // namespace

TExtraction::TExtraction(std::string_view utf8_pattern, std::string word_chars,
                         TPatternObjects objects)
    : word_chars_(std::move(word_chars)), objects_(objects) {
  // The failure is stored instead of thrown, so one pattern that cannot be encoded does not stop
  // the other extractions from being built and run. NewObject() raises it at each search.
  try {
    pattern_ = EncodeCp1251(utf8_pattern);
  } catch (const ECharset& error) {
    encode_error_ = error.what();
  }
}

TPattern& TExtraction::Object() {
  if (!encode_error_.empty()) throw ECharset(encode_error_);
  if (object_ && objects_ == TPatternObjects::Kept) return *object_;
  object_ = std::make_unique<TPattern>();
  if (!word_chars_.empty()) object_->SetWordCharList(word_chars_);
  object_->SetExpression(pattern_);
  return *object_;
}

std::vector<TSpan> TExtraction::Matches(const TPageText& page) {
  return MatchSpans(Object(), page.Projection());
}

std::optional<TSpan> TExtraction::FirstGroup(const TPageText& page, std::uint8_t group) {
  return FirstGroupSpan(Object(), page.Projection(), group);
}

TPageExtractor::TPageExtractor(const TExtractionPatterns& patterns, TPatternObjects objects)
    : strip_links_(patterns.links == DefaultLinkPattern),
      own_group_(patterns.own_group),
      email_(patterns.email, "", objects),
      links_(patterns.links, "", objects),
      scripts_(patterns.scripts, "", objects),
      description_(patterns.description, "", objects),
      keywords_(patterns.keywords, "", objects),
      own_(patterns.own, Cp1251WordChars(), objects) {}

std::vector<std::string> TPageExtractor::List(TExtraction& extraction, const TPageText& page) {
  std::vector<std::string> list;
  for (const TSpan span : extraction.Matches(page))
    list.emplace_back(page.Characters(span.first, span.count));
  return list;
}

std::optional<std::string> TPageExtractor::Pick(TExtraction& extraction, const TPageText& page,
                                                std::uint8_t group) {
  const std::optional<TSpan> span = extraction.FirstGroup(page, group);
  if (!span) return std::nullopt;
  return std::string(page.Characters(span->first, span->count));
}

std::vector<std::string> TPageExtractor::Emails(const TPageText& page) {
  return List(email_, page);
}

// The prefixes are cut only when the link pattern equals the built-in one exactly; with any edited
// pattern the matches stay whole.
std::vector<std::string> TPageExtractor::Links(const TPageText& page) {
  std::vector<std::string> links = List(links_, page);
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

// The list "a", "b" becomes "a", CR LF, "b", CR LF; an empty list gives an empty text.
std::string ListText(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& element : list) {
    text += element;
    text += LineEnd;
  }
  return text;
}

// A match whose group is empty still gives a bare CR LF, which keeps it apart from no match.
std::string PickText(const std::optional<std::string>& group) {
  return group ? *group + std::string(LineEnd) : std::string();
}

}  // namespace morvane
