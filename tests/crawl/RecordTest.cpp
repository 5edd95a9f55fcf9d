// How records are written: JSON strings exactly as the JSON library would
// write them, whatever bytes they hold, and CSV cells that no spreadsheet
// runs as a formula.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "app/text/JsonText.h"
#include "app/crawl/Record.h"

namespace morvane {
namespace {

std::string Written(std::string_view text) {
  std::ostringstream out;
  WriteJsonString(text, out);
  return out.str();
}

TEST(Records, JsonStringsAreTheLibrarysOwn) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  const std::vector<std::string> texts = {
      "", "plain", "quote \" and \\ backslash", std::string("zero \0 inside", 13), "\b\f\n\r\t\x01\x1f\x7f",
      "Привет, мир 世界 😀", "\xC2\x85 C1 and \xE2\x80\xAE override", "broken \xC3 utf-8 \xFF\xFE", every_byte,
      std::string(200'000, 'x') + "\xE4\xB8",  // long, and cut in a character
  };
  for (const std::string& text : texts)
    EXPECT_EQ(Written(text), nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << text.substr(0, 40);
}

TEST(Records, AJsonLineParsesBackToTheRecord) {
  TPageRecord record;
  record.address = "http://a.org/\xFF";
  record.final_address = "http://a.org/x";
  record.status = 200;
  record.email = {"a@b.org", "c@d.org"};
  record.description = "line\r\nbreak";
  record.reason = "why";
  record.links = {"http://a.org/1"};
  const std::string line = JsonLine(record);
  ASSERT_TRUE(line.ends_with("}\n"));
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_EQ(json["address"], "http://a.org/\xEF\xBF\xBD");
  EXPECT_EQ(json["status"], 200);
  EXPECT_EQ(json["email"], nlohmann::json::array({"a@b.org", "c@d.org"}));
  EXPECT_EQ(json["description"], "line\r\nbreak");
  EXPECT_TRUE(json["own"].is_null());
  EXPECT_EQ(json["partial"], false);
  EXPECT_FALSE(json.contains("source"));
}

TEST(Records, CsvCellsThatLookLikeFormulasGetALeadingQuote) {
  struct TCase {
    std::string value;
    std::string guarded;  // the cell as written by default
  };
  const std::vector<TCase> cases = {
      {"=1+1", "'=1+1"},      {"+1", "'+1"},           {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"}, {"\tx", "'\tx"},        {"\rx", "\"'\rx\""},
      {"=a,b", "\"'=a,b\""},  {"a=b", "a=b"},          {"x@a.org", "x@a.org"},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
  };
  for (const TCase& c : cases) {
    TPageRecord record;
    record.address = "http://a.org/";
    record.description = c.value;
    EXPECT_EQ(CsvRows(record), "http://a.org/,description," + c.guarded + "\r\n") << c.value;
    const std::string raw = CsvRows(record, TCsvCells::Raw);
    EXPECT_EQ(raw.find("'"), c.value.find("'")) << c.value;
  }
  // The address cell, which a list may fill with anything, too.
  TPageRecord refused;
  refused.address = "=cmd";
  refused.reason = "no address";
  EXPECT_EQ(CsvRows(refused), "'=cmd,error,no address\r\n");
}

}  // namespace
}  // namespace morvane
