// The Start request: check, fetch, then the seven boxes in their fixed order.
#include "app/page/StartRequest.h"

#include "app/fetch/Address.h"
#include "app/main.h"

namespace morvane {

TExtractionPatterns PatternsOf(TRequestView& view) {
  TExtractionPatterns patterns;
  patterns.email = view.PatternText(EmailEdit);
  patterns.links = view.PatternText(LinksEdit);
  patterns.scripts = view.PatternText(ScriptsEdit);
  patterns.description = view.PatternText(DescriptionEdit);
  patterns.keywords = view.PatternText(KeywordsEdit);
  patterns.own = view.PatternText(OwnEdit);
  patterns.own_group = GroupNumberOf(view.GroupNumberText());
  return patterns;
}

namespace {

// The boxes as the page's results come (see PagePipeline.h).
class TViewSink : public TPageSink {
 public:
  explicit TViewSink(TRequestView& view) : view_(view) {}
  void Charset(const std::string& charset) override { view_.ShowPageCharset(charset); }
  void List(int box, std::vector<std::string> list) override {
    const std::string text = ListText(list);
    view_.SetResultList(box, std::move(list));
    view_.SetResultText(box, text);
  }
  void Pick(int box, std::optional<std::string> group) override { view_.SetResultText(box, PickText(group)); }
  void Source(const TPageText& text) override { view_.SetSourceText(text.SharedText()); }
  void OwnFailed(const TOwnPatternError& error) override { view_.ShowOwnPatternError(error); }

 private:
  TRequestView& view_;
};

// The six extractions over the page in Memo1. The window's request makes
// every engine object afresh, as the routines always have. A rendered page
// is in UTF-8 whatever set was chosen: the browser read the page in that
// set. A cancel ends the request, whose person asked for nothing more.
enum class TChoice { Person, PageOwn };

void ExtractPage(TRequestView& view, const TRequestBounds& bounds, TChoice choice = TChoice::Person) {
  const TPageBytes bytes = view.PageText();
  if (!bytes || *bytes == FailureMarker) return;
  TExtractionPatterns patterns = PatternsOf(view);
  patterns.own_step_limit = bounds.own_step_limit;
  TPageExtractor extractor(patterns, TPatternObjects::FreshPerSearch, bounds.cancel);
  TViewSink sink(view);
  RunPagePipeline(extractor, bytes, view.PageContentType(),
                  choice == TChoice::Person ? view.CharsetChoice() : std::string(), true, sink);
}

TPageFacts FactsOf(const TFetchedPage& fetched) {
  TPageFacts facts;
  facts.status = fetched.status;
  facts.partial = fetched.partial;
  facts.final_address = fetched.final_address;
  facts.fetched_at = fetched.fetched_at;
  facts.elapsed = fetched.elapsed;
  facts.redirects = fetched.redirects;
  facts.bytes = fetched.body.size();
  facts.curl_code = fetched.curl_code;
  facts.rendered = fetched.rendered;
  if (fetched.partial) {
    facts.partial_reason = PartialPageReason(fetched.body.size(), fetched.expected_bytes);
    facts.expected_bytes = fetched.expected_bytes;
    facts.partial_cause = fetched.partial_cause;
  }
  return facts;
}

void RunSteps(TRequestView& view, TPageSource& source, AddressCheck check,
              const TRequestBounds& bounds) {
  std::string address = view.AddressText();
  if (check == AddressCheck::Required) {
    address = AddressForRequest(address);
    if (!LooksLikeAddress(address)) {
      view.SetResultText(EmailBox, BadAddressMessage);
      view.ShowAddressRefused(AddressRefusedReason);
      return;
    }
  }
  TFetchedPage fetched = source.Fetch(address);
  const TPageFacts facts = FactsOf(fetched);
  if (!fetched.ok) {
    view.SetResultText(EmailBox, PageNotFoundMessage);
    view.ShowPageFacts(facts);
    view.ShowDownloadError(fetched.Failure());
    view.SetStartEnabled(true);
    view.SetPageText(std::make_shared<const std::string>(FailureMarker), "");
    return;
  }
  view.SetPageText(std::make_shared<const std::string>(std::move(fetched.body)),
                   fetched.content_type);
  view.ShowPageFacts(facts);
  if (*view.PageText() == FailureMarker) {
    view.ShowDownloadError({std::string(MarkerPageReason), TReasonCode::Other});
    return;
  }
  ExtractPage(view, bounds, facts.rendered ? TChoice::PageOwn : TChoice::Person);
}

enum class TReasons { Cleared, Kept };

// Runs the steps with Start disabled; whatever goes wrong is dropped
// without a word, and Start comes back.
template <typename TSteps>
void WithStartDisabled(TRequestView& view, TReasons reasons, TSteps steps) {
  try {
    view.SetStartEnabled(false);
    if (reasons == TReasons::Cleared) view.ClearReasons();
    steps();
  } catch (...) {
  }
  try {
    view.SetStartEnabled(true);
  } catch (...) {
  }
}

}  // namespace

const std::string_view BadAddressMessage = "Введите корректный адрес!";
const std::string_view PageNotFoundMessage = "Страница не найдена!";


const std::string_view MarkerPageReason =
    "The page is \"***\", which marks a download that failed";


void RunStartRequest(TRequestView& view, TPageSource& source) {
  RunStartRequest(view, source, AddressCheck::Required);
}

void RunStartRequest(TRequestView& view, TPageSource& source, AddressCheck check,
                     TRequestBounds bounds) {
  WithStartDisabled(view, TReasons::Cleared, [&] { RunSteps(view, source, check, bounds); });
}

void RunExtractionsAgain(TRequestView& view, TRequestBounds bounds) {
  WithStartDisabled(view, TReasons::Kept, [&] { ExtractPage(view, bounds); });
}

}  // namespace morvane
