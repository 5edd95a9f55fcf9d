// The test site: one route for every path, answered from the table.
#include "tests/crawl/TestSite.h"

#include <algorithm>

namespace morvane::test {

// Answers requests from fixed tables and logs each one. The route sends every GET to Answer, which
// logs it first, then tries a behaviour by path and last a page by full target. The tests read the
// log from another thread, so both sides take mutex_. The class declares server_ last, so it
// starts after the tables and log exist and is destroyed before them.
TTestSite::TTestSite(std::map<std::string, TAnswer> pages, std::map<std::string, TBehaviour> behaviours)
    : pages_(std::move(pages)),
      behaviours_(std::move(behaviours)),
      server_([this](httplib::Server& routes, TGate& gate) {
        routes.Get(".*", [this, &gate](const httplib::Request& request, httplib::Response& response) {
          Answer(request, response, gate);
        });
      }) {}

void TTestSite::Answer(const httplib::Request& request, httplib::Response& response, TGate& gate) {
  const std::string target = request.target;
  {
    // Held only while logging, so a behaviour that waits at the gate does not block Requests or
    // Count.
    std::lock_guard lock(mutex_);
    requests_.push_back(target);
    headers_.push_back(request.headers);
  }
  const std::string path = target.substr(0, target.find('?'));
  if (const auto behaviour = behaviours_.find(path); behaviour != behaviours_.end()) {
    behaviour->second(request, response, gate);
    return;
  }
  // Looked up with the query, unlike behaviours: "/a?x=1" needs an entry of its own or gets the
  // 404.
  const auto page = pages_.find(target);
  if (page == pages_.end()) {
    response.status = 404;
    response.set_content("<h1>Not here</h1><a href=/linked-from-404>x</a>", "text/html");
    return;
  }
  response.status = page->second.status;
  if (!page->second.location.empty()) response.set_header("Location", page->second.location);
  // A type the server does not compress: it compresses text/html with
  // brotli at its slowest setting, which takes seconds for a large page.
  response.set_content(page->second.body, "application/octet-stream");
}

std::vector<std::string> TTestSite::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<httplib::Headers> TTestSite::HeadersOf(const std::string& path) {
  std::lock_guard lock(mutex_);
  std::vector<httplib::Headers> of_path;
  for (std::size_t i = 0; i < requests_.size(); ++i)
    if (requests_[i] == path) of_path.push_back(headers_[i]);
  return of_path;
}

int TTestSite::Count(const std::string& path) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(requests_.begin(), requests_.end(), path));
}

}  // namespace morvane::test
