// The work one page needs once it came, for the Start request and the
// crawl's workers alike: the character set it is read in, its text decoded
// once, the six extractions over it, and what the own pattern said. Each
// result goes to a sink as soon as it is known, in the order of the
// window's boxes, so that the window writes each box as its text comes and
// a record takes each list as it is made. See PageExtraction.h for the
// extractions and PageText.h for how a page is searched.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/page/PageExtraction.h"
#include "app/text/PageText.h"

namespace morvane {

// The results by the boxes RichEdit1..RichEdit7 that show them.
enum ResultBox : int {
  EmailBox = 1,        // "Email"
  LinksBox = 2,        // "URL"
  ScriptsBox = 3,      // "JavaScript"
  DescriptionBox = 4,  // "Описание"
  KeywordsBox = 5,     // "Кейворды"
  OwnBox = 6,          // "Своё"
  SourceBox = 7,       // "Исходник"
};

// An own pattern that failed.
struct TOwnPatternError {
  std::string message;  // as records say it: the engine's message, or ours in English
  std::string shown;    // as the window shows it: the engine's as it is, ours in Russian
};

// Where one page's results go, in this order: the set, the three lists,
// the two picked groups, the text, the own pattern's group or its failure.
class TPageSink {
 public:
  virtual ~TPageSink() = default;
  virtual void Charset(const std::string& charset) = 0;
  // EmailBox, LinksBox or ScriptsBox: one element per match, in page order.
  virtual void List(int box, std::vector<std::string> list) = 0;
  // DescriptionBox, KeywordsBox or OwnBox: the picked group, nullopt when
  // nothing matched.
  virtual void Pick(int box, std::optional<std::string> group) = 0;
  // The page's decoded text (SourceBox): kept by a share of it, never copied.
  virtual void Source(const TPageText& text) = 0;
  // The own pattern failed (malformed, past its bound, not in code page
  // 1251); its box keeps what it had.
  virtual void OwnFailed(const TOwnPatternError& error) = 0;
};

// The set a page is read in: the one chosen, or "" for the page's own (as
// PageCharset finds it from its bytes and its Content-Type).
std::string PageCharsetOf(std::string_view bytes, std::string_view content_type, const std::string& chosen);

// The page (its bytes as they came) read in charset ("" for its own) and
// searched by extractor, each result told to sink as it is known; with own
// false the own pattern is not searched. A cancel of the search (error
// SearchCancelledCode), a page that cannot be held (std::bad_alloc) and a
// failure of any other pattern end it and pass through; what was told
// stands.
void RunPagePipeline(TPageExtractor& extractor, std::shared_ptr<const std::string> bytes,
                     std::string_view content_type, const std::string& charset, bool own, TPageSink& sink);

}  // namespace morvane
