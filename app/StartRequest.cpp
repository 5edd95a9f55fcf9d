// The Start request: check, fetch, then the seven boxes in their fixed order.
#include "app/StartRequest.h"

#include "app/Charset.h"
#include "app/main.h"
#include "engine/Pattern.h"

namespace morvane {

namespace {

// A text box keeps text only up to its first zero byte.
std::string UpToZero(std::string text) {
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

// One request over one fetched page. Memo1 is where the page lives, so every
// step reads it from there afresh.
class TRequest {
 public:
  TRequest(TRequestView& view, std::string charset) : view_(view), charset_(std::move(charset)) {}

  void Extract() {
    Show(EmailBox, ListMatches(Page(), Pattern(EmailEdit)));
    Show(LinksBox, ListMatches(Page(), Pattern(LinksEdit)));
    Show(ScriptsBox, ListMatches(Page(), Pattern(ScriptsEdit)));
    Show(DescriptionBox, PickGroup(Page(), Pattern(DescriptionEdit), MetaContentGroup));
    Show(KeywordsBox, PickGroup(Page(), Pattern(KeywordsEdit), MetaContentGroup));
    Show(SourceBox, Page());
    ShowOwn();
  }

 private:
  std::string Page() { return UpToZero(view_.PageText()); }
  std::string Pattern(int edit) { return EncodeFromUtf8(view_.PatternText(edit), charset_); }
  void Show(int box, std::string_view bytes) {
    view_.SetResultText(box, DecodeToUtf8(bytes, charset_));
  }

  // The person's own pattern is the one that can fail in practice, so its
  // failure is the one told; the box keeps its earlier text.
  void ShowOwn() {
    try {
      const std::string pattern = Pattern(OwnEdit);
      Show(OwnBox, PickGroup(Page(), pattern, GroupNumberOf(view_.GroupNumberText())));
    } catch (const EPattern& error) {
      view_.ShowOwnPatternError(error.what());
    } catch (const ECharset& error) {
      view_.ShowOwnPatternError(error.what());
    }
  }

  TRequestView& view_;
  const std::string charset_;
};

void RunSteps(TRequestView& view, TPageSource& source, AddressCheck check) {
  const std::string address = view.AddressText();
  if (check == AddressCheck::Required && !LooksLikeAddress(address)) {
    view.SetResultText(EmailBox, BadAddressMessage);
    return;
  }
  std::string content_type;
  view.SetPageText(UpToZero(FetchPage(address, view, source, &content_type)));
  const std::string page = UpToZero(view.PageText());
  if (page == FailureMarker) return;
  TRequest(view, PageCharset(page, content_type)).Extract();
}

}  // namespace

const std::string_view BadAddressMessage = "Введите корректный адрес!";
const std::string_view PageNotFoundMessage = "Страница не найдена!";

std::string FetchPage(std::string_view address, TRequestView& view, TPageSource& source,
                      std::string* content_type) {
  TFetchedPage page = source.Fetch(address);
  if (!page.ok) {
    view.SetResultText(EmailBox, PageNotFoundMessage);
    view.ShowDownloadError(page.error);
    view.SetStartEnabled(true);
    return std::string(FailureMarker);
  }
  if (content_type) *content_type = std::move(page.content_type);
  return std::move(page.body);
}

void RunStartRequest(TRequestView& view, TPageSource& source) {
  RunStartRequest(view, source, AddressCheck::Required);
}

void RunStartRequest(TRequestView& view, TPageSource& source, AddressCheck check) {
  // Whatever goes wrong is dropped without a word, and Start comes back.
  try {
    view.SetStartEnabled(false);
    view.ClearReasons();
    RunSteps(view, source, check);
  } catch (...) {
  }
  try {
    view.SetStartEnabled(true);
  } catch (...) {
  }
}

}  // namespace morvane
