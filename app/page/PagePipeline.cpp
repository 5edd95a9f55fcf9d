// One page's steps, each result handed over as soon as it is made.
#include "app/page/PagePipeline.h"

#include "app/text/Charset.h"
#include "engine/Pattern.h"

namespace morvane {

std::string PageCharsetOf(std::string_view bytes, std::string_view content_type, const std::string& chosen) {
  return chosen.empty() ? PageCharset(bytes, content_type) : chosen;
}

void RunPagePipeline(TPageExtractor& extractor, std::shared_ptr<const std::string> bytes,
                     std::string_view content_type, const std::string& charset, bool own, TPageSink& sink) {
  const std::string read_in = PageCharsetOf(*bytes, content_type, charset);
  const TPageText page = TPageText::Decode(std::move(bytes), read_in);
  sink.Charset(read_in);
  sink.List(EmailBox, extractor.Emails(page));
  sink.List(LinksBox, extractor.Links(page));
  sink.List(ScriptsBox, extractor.Scripts(page));
  sink.Pick(DescriptionBox, extractor.Description(page));
  sink.Pick(KeywordsBox, extractor.Keywords(page));
  sink.Source(page);
  if (!own) return;
  // The person's own pattern is the one that can fail in practice, so its
  // failure is the one told.
  try {
    sink.Pick(OwnBox, extractor.Own(page));
  } catch (const EPattern& error) {
    if (error.Code() == SearchCancelledCode) throw;  // the page's search, not the pattern's
    sink.OwnFailed({error.what(), error.what()});
  } catch (const ECharset& error) {
    sink.OwnFailed({error.what(), error.Russian()});
  }
}

}  // namespace morvane
