// A page source that downloads a page, then has the browser render it: the
// single page's and the window's way to render (many-pages runs render on
// their workers, Run.h). The download keeps every bound and rule of its
// own; the page's own requests go through requests, over http and https
// only.
#pragma once

#include <atomic>
#include <string>

#include "app/fetch/Download.h"
#include "app/render/Renderer.h"

namespace morvane {

class TRenderingPageSource : public TPageSource {
 public:
  // download, renderer and requests must outlive this. charset: the set
  // the browser reads the page in ("" = the page's own).
  TRenderingPageSource(TPageSource& download, TRenderer& renderer, TPageRequests& requests,
                       std::string charset = "")
      : download_(download), renderer_(renderer), requests_(requests), charset_(std::move(charset)) {}

  TFetchedPage Fetch(std::string_view address) override;
  // From any thread: the page under way is taken as it stands, and later
  // pages are not rendered. The download has a Cancel of its own.
  void Cancel() { cancelled_.store(true); }

 private:
  TPageSource& download_;
  TRenderer& renderer_;
  TPageRequests& requests_;
  const std::string charset_;
  std::atomic<bool> cancelled_{false};
};

}  // namespace morvane
