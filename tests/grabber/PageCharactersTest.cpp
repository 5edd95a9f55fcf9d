// Pages searched by their characters: the same page in every set the
// grabber reads, served with its label by a real server, through the whole
// Start request (the window and morvane2-grab both run it).
#include <gtest/gtest.h>
#include <iconv.h>

#include <mutex>

#include "RecordingView.h"
#include "TestServer.h"
#include "app/page/StartRequest.h"

namespace morvane {
namespace {

using test::TRecordingView;

// The person's test page; the cases below are the ones Russian users tried.
constexpr std::string_view TryPage = "<p id=\"t\">Мы были тут. ЁЛКА ёлка</p>";

// UTF-8 text in another set, by iconv: the tests' own conversion, the other
// way round from the grabber's decoding.
std::string Encoded(std::string_view utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  std::string out(utf8.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &to, &to_left), static_cast<std::size_t>(-1)) << charset;
  iconv_close(cd);
  out.resize(out.size() - to_left);
  return out;
}

// How a page comes in one set: its bytes and the answer's Content-Type.
struct TServedAs {
  std::string_view name;
  std::function<std::string(std::string_view)> bytes;
  std::string_view content_type;
};

const TServedAs ServedAs[] = {
    {"windows-1251 by meta",
     [](std::string_view page) {
       return "<meta charset=\"windows-1251\">" + Encoded(page, "WINDOWS-1251");
     },
     "text/html"},
    {"windows-1251 by header", [](std::string_view page) { return Encoded(page, "WINDOWS-1251"); },
     "text/html; charset=windows-1251"},
    {"UTF-8 unlabelled", [](std::string_view page) { return std::string(page); }, "text/html"},
    {"UTF-8 by header", [](std::string_view page) { return std::string(page); },
     "text/html; charset=utf-8"},
    {"KOI8-R by header", [](std::string_view page) { return Encoded(page, "KOI8-R"); },
     "text/html; charset=koi8-r"},
    {"UTF-16LE with its mark",
     [](std::string_view page) { return "\xFF\xFE" + Encoded(page, "UTF-16LE"); }, "text/html"},
    {"UTF-16BE with its mark",
     [](std::string_view page) { return "\xFE\xFF" + Encoded(page, "UTF-16BE"); }, "text/html"},
};

// One page at a time, whatever the test last put there.
class TOnePageServer {
 public:
  TOnePageServer()
      : server_([this](httplib::Server& routes, test::TGate&) {
          routes.Get("/page", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.set_content(body_, content_type_);
          });
        }) {}

  void Serve(std::string body, std::string_view content_type) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    content_type_ = content_type;
  }
  std::string Url() const { return server_.Url("/page"); }

 private:
  std::mutex mutex_;
  std::string body_;
  std::string content_type_;
  test::TTestServer server_;
};

class PageCharacters : public ::testing::Test {
 protected:
  // The request for the page served as given, with an own pattern and group.
  TRecordingView Request(const std::string& bytes, std::string_view content_type,
                         std::string_view own, std::string_view group = "1") {
    server_.Serve(bytes, content_type);
    TRecordingView view;
    view.address = server_.Url();
    view.patterns[OwnEdit] = own;
    view.group = group;
    TCurlPageSource source(test::QuickSettings());
    RunStartRequest(view, source);
    return view;
  }

  TOnePageServer server_;
};

struct TOwnCase {
  std::string_view pattern;
  std::string_view group_text;  // without its line end; "none" for no match
};

constexpr std::string_view NoMatch = "none";

std::string OwnBoxText(std::string_view expected) {
  return expected == NoMatch ? "" : std::string(expected) + "\r\n";
}

TEST_F(PageCharacters, PatternsSeeLettersInEverySet) {
  const TOwnCase cases[] = {
      {"(?i)(мы)", "Мы"},
      {"<p id=\"t\">([А-Яа-я]+ [а-я]+)", "Мы были"},
      {"<p id=\"t\">([а-я]+)", NoMatch},  // "М" is upper case
      {"<p id=\"t\">(.{2})", "Мы"},
      {"(?i)(ёлка) ", "ЁЛКА"},
      {"([а-я]+)</p>", "ёлка"},  // r: ё is in а-я
      {"(\\S+)\\.", "тут"},
      // words are words: the own pattern's word list knows Russian
      {"\\b(\\w+)\\b тут", "были"},
      {"(\\w+)</p>", "ёлка"},
      {"\\W(\\w{3})\\W", "тут"},
      {"(\\B\\w)\\b тут", "и"},
  };
  for (const TServedAs& served : ServedAs) {
    for (const TOwnCase& c : cases) {
      const TRecordingView view = Request(served.bytes(TryPage), served.content_type, c.pattern);
      EXPECT_EQ(view.boxes[OwnBox], OwnBoxText(c.group_text)) << served.name << ": " << c.pattern;
      EXPECT_TRUE(view.own_error.empty()) << view.own_error;
    }
    const TRecordingView view = Request(served.bytes(TryPage), served.content_type, "x");
    EXPECT_TRUE(view.boxes[SourceBox].ends_with(TryPage)) << served.name;
    EXPECT_FALSE(view.boxes[SourceBox].starts_with("\xEF\xBB\xBF")) << served.name;
  }
}

TEST_F(PageCharacters, ACharacterTheCodePageLacksComesOutWhole) {
  // A stand-in byte takes their place in what the engine sees; no pattern
  // character equals it, and every text is cut from the decoded page.
  const std::string page =
      "<meta name=\"description\" content=\"Описание: 中文 😀 café\">"
      "<p id=\"t\">中文 😀 é Ω.</p>";
  const TOwnCase cases[] = {
      {"<p id=\"t\">(.)", "中"},
      {"<p id=\"t\">(\\S+)", "中文"},
      {"<p id=\"t\">\\S+ (.) (.)", "😀"},
      {"(.{3})\\.</p>", "é Ω"},
      {"<p id=\"t\">([^a-zа-я ]+)", "中文"},
      {"<p id=\"t\">(\\w)", NoMatch},  // no letter of the code page
  };
  for (const TServedAs& served : {ServedAs[2], ServedAs[5]}) {
    for (const TOwnCase& c : cases) {
      const TRecordingView view = Request(served.bytes(page), served.content_type, c.pattern);
      EXPECT_EQ(view.boxes[OwnBox], OwnBoxText(c.group_text)) << served.name << ": " << c.pattern;
    }
    const TRecordingView view = Request(served.bytes(page), served.content_type, "x");
    EXPECT_EQ(view.boxes[DescriptionBox], "Описание: 中文 😀 café\r\n") << served.name;
  }
  // In a set that has neither, a pattern cannot name them: a clear error.
  const TRecordingView view = Request(page, "text/html", "(中)");
  EXPECT_EQ(view.boxes[OwnBox], "old 6");
  EXPECT_NE(view.own_error.find("U+4E2D"), std::string::npos) << view.own_error;
}

TEST_F(PageCharacters, NothingEndsAtAZeroByte) {
  const std::string page = std::string("<p>a@b.cd</p>\0\0<p id=\"t\">после нуля</p>", 47) +
                           std::string("<b>x\0y</b> e@f.gh", 17);
  for (const TServedAs& served : {ServedAs[1], ServedAs[2], ServedAs[6]}) {
    TRecordingView view = Request(served.bytes(page), served.content_type, "<p id=\"t\">([^<]+)");
    EXPECT_EQ(view.boxes[OwnBox], "после нуля\r\n") << served.name;
    EXPECT_EQ(view.boxes[EmailBox], "a@b.cd\r\ne@f.gh\r\n") << served.name;
    EXPECT_EQ(view.boxes[SourceBox], page) << served.name;
    // The zero byte is a character like any other, which '.' matches.
    view = Request(served.bytes(page), served.content_type, "x(.)y");
    EXPECT_EQ(view.boxes[OwnBox], std::string("\0\r\n", 3)) << served.name;
  }
}

TEST_F(PageCharacters, AWrongUtf8LabelIsPassedOver) {
  // Sites declare UTF-8 and send windows-1251.
  const std::string bytes = Encoded(TryPage, "WINDOWS-1251");
  for (std::string_view label : {"text/html; charset=utf-8", "text/html"}) {
    const TRecordingView view = Request(bytes, label, "(?i)(мы)");
    EXPECT_EQ(view.shown_charset, "windows-1251") << label;
    EXPECT_EQ(view.boxes[OwnBox], "Мы\r\n") << label;
    EXPECT_EQ(view.boxes[SourceBox], TryPage) << label;
  }
  // A few bad bytes among UTF-8 keep it UTF-8, each shown as U+FFFD.
  const std::string damaged = std::string(TryPage) + "\xFF<i>конец</i>";
  const TRecordingView view = Request(damaged, "text/html; charset=utf-8", "<i>(.+)</i>");
  EXPECT_EQ(view.shown_charset, "utf-8");
  EXPECT_EQ(view.boxes[OwnBox], "конец\r\n");
}

TEST_F(PageCharacters, ThePersonsChoiceOfSetHolds) {
  // Served as windows-1251 bytes labelled KOI8-R: the label is believed,
  // then the person chooses again and the page is searched anew.
  server_.Serve(Encoded(TryPage, "WINDOWS-1251"), "text/html; charset=koi8-r");
  TRecordingView view;
  view.address = server_.Url();
  view.patterns[OwnEdit] = "<p id=\"t\">(.{2})";
  TCurlPageSource source(test::QuickSettings());
  RunStartRequest(view, source);
  EXPECT_EQ(view.shown_charset, "koi8-r");
  EXPECT_NE(view.boxes[OwnBox], "Мы\r\n");

  view.charset_choice = "windows-1251";
  view.calls.clear();
  RunExtractionsAgain(view);
  EXPECT_EQ(view.shown_charset, "windows-1251");
  EXPECT_EQ(view.boxes[OwnBox], "Мы\r\n");
  EXPECT_EQ(view.boxes[SourceBox], TryPage);
  EXPECT_EQ(view.Writes().front(), "SetStartEnabled 0");
  EXPECT_EQ(view.Writes().back(), "SetStartEnabled 1");

  // After a failed download there is nothing to search again.
  TRecordingView failed;
  failed.memo = "***";
  failed.charset_choice = "utf-8";
  RunExtractionsAgain(failed);
  EXPECT_EQ(failed.boxes[SourceBox], "old 7");
}

}  // namespace
}  // namespace morvane
