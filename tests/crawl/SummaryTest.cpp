// The summary of a run: every distinct e-mail and link with the pages it
// was found on, in the order first found, each page once, and the counts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/crawl/Record.h"

namespace morvane {
namespace {

using nlohmann::ordered_json;

TPageRecord Page(std::string address, std::vector<std::string> email, std::vector<std::string> url) {
  TPageRecord record;
  record.final_address = address;
  record.address = std::move(address);
  record.email = std::move(email);
  record.url = std::move(url);
  return record;
}

TEST(Summary, ValuesInTheOrderFoundWithTheirPagesEachOnce) {
  TSummary summary;
  summary.Add(Page("http://a/1", {"x@a.org", "y@a.org", "x@a.org"}, {"http://l/2", "http://l/1"}));
  summary.Add(Page("http://a/2", {}, {}));
  TPageRecord failed = Page("http://a/3", {}, {});
  failed.reason = "HTTP 404 Not Found";
  summary.Add(failed);
  summary.Add(Page("http://a/4", {"y@a.org"}, {"http://l/1", "http://l/1"}));
  const ordered_json json = ordered_json::parse(summary.Json());
  EXPECT_EQ(json.dump(), ordered_json::parse(R"({
    "email": {"x@a.org": ["http://a/1"], "y@a.org": ["http://a/1", "http://a/4"]},
    "url": {"http://l/2": ["http://a/1"], "http://l/1": ["http://a/1", "http://a/4"]},
    "pages": 3, "failed": 1})").dump());
}

TEST(Summary, AnEmptyRun) {
  EXPECT_EQ(TSummary().Json(), "{\"email\":{},\"url\":{},\"pages\":0,\"failed\":0}\n");
}

}  // namespace
}  // namespace morvane
