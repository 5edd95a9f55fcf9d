// The Start request: check, fetch, then the seven boxes in their fixed order.
#include "app/StartRequest.h"

#include "app/Address.h"
#include "app/Charset.h"
#include "app/main.h"
#include "engine/Pattern.h"

namespace morvane {

// The group text is reduced to 8 bits on the way, so "257" picks group 1.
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

// The six extractions over the page in Memo1. The window's request makes
// every engine object afresh, as the routines always have.
void ExtractPage(TRequestView& view) {
  const TPageBytes bytes = view.PageText();
  if (!bytes || *bytes == FailureMarker) return;
  std::string charset = view.CharsetChoice();
  if (charset.empty()) charset = PageCharset(*bytes, view.PageContentType());
  const TPageText page = TPageText::Decode(bytes, charset);
  view.ShowPageCharset(charset);

  TPageExtractor extractor(PatternsOf(view), TPatternObjects::FreshPerSearch);
  view.SetResultText(EmailBox, ListText(extractor.Emails(page)));
  view.SetResultText(LinksBox, ListText(extractor.Links(page)));
  view.SetResultText(ScriptsBox, ListText(extractor.Scripts(page)));
  view.SetResultText(DescriptionBox, PickText(extractor.Description(page)));
  view.SetResultText(KeywordsBox, PickText(extractor.Keywords(page)));
  view.SetResultText(SourceBox, page.Text());
  // The person's own pattern is the one that can fail in practice, so its
  // failure is the one told; the box keeps its earlier text.
  try {
    view.SetResultText(OwnBox, PickText(extractor.Own(page)));
  } catch (const EPattern& error) {
    view.ShowOwnPatternError(error.what());
  } catch (const ECharset& error) {
    view.ShowOwnPatternError(error.what());
  }
}

void RunSteps(TRequestView& view, TPageSource& source, AddressCheck check) {
  std::string address = view.AddressText();
  if (check == AddressCheck::Required) {
    address = AddressForRequest(address);
    if (!LooksLikeAddress(address)) {
      view.SetResultText(EmailBox, BadAddressMessage);
      return;
    }
  }
  TFetchedPage fetched = source.Fetch(address);
  if (!fetched.ok) {
    view.SetResultText(EmailBox, PageNotFoundMessage);
    view.ShowDownloadError(fetched.error);
    view.SetStartEnabled(true);
    view.SetPageText(std::make_shared<const std::string>(FailureMarker), "");
    return;
  }
  view.SetPageText(std::make_shared<const std::string>(std::move(fetched.body)),
                   fetched.content_type);
  ExtractPage(view);
}

// Runs the steps with Start disabled; whatever goes wrong is dropped
// without a word, and Start comes back.
template <typename TSteps>
void WithStartDisabled(TRequestView& view, TSteps steps) {
  try {
    view.SetStartEnabled(false);
    view.ClearReasons();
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

void RunStartRequest(TRequestView& view, TPageSource& source) {
  RunStartRequest(view, source, AddressCheck::Required);
}

void RunStartRequest(TRequestView& view, TPageSource& source, AddressCheck check) {
  WithStartDisabled(view, [&] { RunSteps(view, source, check); });
}

void RunExtractionsAgain(TRequestView& view) {
  WithStartDisabled(view, [&] { ExtractPage(view); });
}

}  // namespace morvane
