/*
 * Downloads a page and, if it is renderable, applies the chosen charset before handing it to the
 * renderer.
 */
#include "app/render/RenderingSource.h"

namespace morvane {

TFetchedPage TRenderingPageSource::Fetch(std::string_view address) {
  TFetchedPage page = download_.Fetch(address);
  if (!Renderable(page)) return page;
  ChooseCharset(page, charset_);
  return renderer_.Render(page, address, nullptr, cancelled_, requests_);
}

}  // namespace morvane
