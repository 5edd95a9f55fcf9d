// The files a crawl's records are saved in, and the sources a window keeps.
#include <gtest/gtest.h>

#include <ctime>

#include "app/crawl/RecordFile.h"
#include "app/crawl/SourceSpool.h"

namespace morvane {
namespace {

struct TFileCase {
  std::string typed;
  RecordFormat chosen;
  std::string path;
  RecordFormat format;
};

TEST(RecordFileFor, TheTypedExtensionDecides) {
  const RecordFormat J = RecordFormat::JsonLines, C = RecordFormat::Csv;
  const TFileCase cases[] = {
      {"/tmp/x.csv", J, "/tmp/x.csv", C},
      {"/tmp/x.CSV", J, "/tmp/x.CSV", C},
      {"/tmp/x.jsonl", C, "/tmp/x.jsonl", J},
      {"/tmp/x.ndjson", C, "/tmp/x.ndjson", J},
      {"/tmp/x.json", C, "/tmp/x.json", J},
      {"/tmp/x", C, "/tmp/x.csv", C},          // none typed: the filter's added
      {"/tmp/x", J, "/tmp/x.jsonl", J},
      {"/tmp/x.txt", C, "/tmp/x.txt", C},      // another: the filter's form, the name kept
      {"/tmp/.hidden", J, "/tmp/.hidden.jsonl", J},  // a leading dot opens no extension
      {"/tmp/a.b/x", C, "/tmp/a.b/x.csv", C},  // a dot in a folder is none of the file's
  };
  for (const TFileCase& c : cases) {
    const TRecordFile file = RecordFileFor(c.typed, c.chosen);
    EXPECT_EQ(file.path, c.path) << c.typed;
    EXPECT_EQ(file.format, c.format) << c.typed;
  }
}

TEST(SuggestedRecordFileName, TheHostAndTheDay) {
  std::tm day{};
  day.tm_year = 2024 - 1900;
  day.tm_mon = 4;
  day.tm_mday = 1;
  day.tm_hour = 12;
  const TWallClock::time_point noon = TWallClock::from_time_t(std::mktime(&day));
  EXPECT_EQ(SuggestedRecordFileName("https://www.example.org/docs/", noon, RecordFormat::Csv),
            "www.example.org-2024-05-01.csv");
  EXPECT_EQ(SuggestedRecordFileName("http://[::1]:8080/", noon, RecordFormat::JsonLines),
            "___1_-2024-05-01.jsonl");
  EXPECT_EQ(SuggestedRecordFileName("", noon, RecordFormat::JsonLines), "crawl-2024-05-01.jsonl");
}

TEST(SourceSpool, KeepsTextsToReadBack) {
  TSourceSpool spool;
  const std::string zero("a\0b", 3);
  const auto first = spool.Keep("первая страница");
  const auto empty = spool.Keep("");
  const auto second = spool.Keep(zero);
  ASSERT_TRUE(first && empty && second);
  EXPECT_EQ(*spool.Read(*second), zero);
  EXPECT_EQ(*spool.Read(*first), "первая страница");
  EXPECT_EQ(*spool.Read(*empty), "");
  EXPECT_EQ(spool.Read({second->offset, second->length + 1}), nullptr);  // past what it holds
}

}  // namespace
}  // namespace morvane
