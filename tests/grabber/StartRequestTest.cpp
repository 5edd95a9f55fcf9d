// The Start request through a recording window, with pages from a real
// server: the boxes after each request, and the order of the writes.
#include <gtest/gtest.h>

#include <atomic>

#include "RecordingView.h"
#include "TestPages.h"
#include "TestServer.h"
#include "app/page/StartRequest.h"
#include "engine/Pattern.h"

namespace morvane {
namespace {

using test::TGate;
using test::TRecordingView;
using test::TTestServer;
using Writes = std::vector<std::string>;

// Drives RunStartRequest with a recording view in place of a window, and with pages that
// TCurlPageSource downloads from a TTestServer in the same process. Start puts a served URL into
// the view and hands over to Run, which empties the call log and makes one request. The tests then
// compare the boxes, the memo, the error texts and the logged order of writes. A box still reading
// "old N" shows that the request left box N alone. The group number table at the top stands apart
// and needs no server.
struct TGroupTextCase {
  std::string_view text;
  bool whole;
  std::uint8_t group;
};

TEST(GroupNumberOf, Table) {
  // Negative numbers wrap by adding 256: -1 + 256 = 255 and -255 + 256 = 1. The 23-digit row
  // exceeds 64 bits, so reading it through a built-in integer would overflow.
  const TGroupTextCase cases[] = {
      // whole numbers, by their low 8 bits
      {"1", true, 1},
      {"0", true, 0},
      {"14", true, 14},
      {"255", true, 255},
      {"256", true, 0},
      {"257", true, 1},
      {"-1", true, 255},
      {"-256", true, 0},
      {"-255", true, 1},
      {"+5", true, 5},
      {" 7 ", true, 7},
      {"007", true, 7},
      {"99999999999999999999999", true, 255},  // 10^23 - 1; 10^23 is a multiple of 256
      // anything else counts as 0
      {"", false, 0},
      {"-", false, 0},
      {"abc", false, 0},
      {"12abc", false, 0},
      {"1.5", false, 0},
      {"1 2", false, 0},
      {"0x10", false, 0},
      {"--1", false, 0},
  };
  for (const TGroupTextCase& c : cases) {
    EXPECT_EQ(IsWholeNumber(c.text), c.whole) << "'" << c.text << "'";
    // The casts to int make a failure print numbers, since a uint8_t is a character type to gtest.
    EXPECT_EQ(int(GroupNumberOf(c.text)), int(c.group)) << "'" << c.text << "'";
  }
}

// The boxes that the rich page gives, by box number.
const std::array<std::string, SourceBox + 1> RichBoxes = {
    "",
    "admin@example.org\r\ninfo@example.org\r\n",
    "http://example.org/a\r\nhttp://example.org/b\r\n",
    "<script type=\"text/javascript\">var x = 1;</script>\r\n",
    "A test page\r\n",
    "one, two\r\n",
    "",  // the own box depends on the test
    std::string(test::RichPage),
};

// Each test gets a fixture of its own, and with it a new server, a new port and a hit count of
// zero.
class StartRequest : public ::testing::Test {
 protected:
  StartRequest()
      : server_([this](httplib::Server& routes, TGate&) {
          test::ServePages(routes);
          // The logger runs on the server's side for each answered request, so hits_ counts what
          // really reached the server, whichever route was asked for.
          routes.set_logger([this](const httplib::Request&, const httplib::Response&) { ++hits_; });
        }) {}

  // One request for the page at path, in view.
  void Start(TRecordingView& view, std::string_view path) {
    view.address = server_.Url(path);
    Run(view);
  }
  void Run(TRecordingView& view) {
    // Only the log is emptied. Boxes, memo and patterns stay, so a second request on the same view
    // shows what it replaces and what it leaves.
    view.calls.clear();
    // The source lives for one request, so no connection is carried into the next.
    TCurlPageSource source(settings_);
    RunStartRequest(view, source);
  }

  // Both ends are included: from LinksBox to SourceBox checks boxes 2 to 7, the own box 6 among
  // them.
  static void ExpectBoxesKept(const TRecordingView& view, int from, int to) {
    for (int box = from; box <= to; ++box)
      EXPECT_EQ(view.boxes[box], "old " + std::to_string(box)) << "box " << box;
  }

  TFetchSettings settings_ = test::QuickSettings();
  // Must be declared before server_: the logger on the server's thread touches it, so it has to
  // exist before the server starts and last until the server's destructor has joined that thread.
  // Atomic because the test reads it from another thread.
  std::atomic<int> hits_{0};
  TTestServer server_;
};

TEST_F(StartRequest, RefusesWhatIsNoAddress) {
  for (const std::string& address :
       {std::string("http://"), std::string(""), server_.Url("/rich").substr(7)}) {
    TRecordingView view;
    view.address = address;
    Run(view);
    EXPECT_EQ(view.boxes[EmailBox], BadAddressMessage) << address;
    ExpectBoxesKept(view, LinksBox, SourceBox);
    // The memo still holds a new view's text, as the log below has no SetPageText.
    EXPECT_EQ(view.memo, "Memo1") << address;
    EXPECT_TRUE(view.start_enabled);
    EXPECT_EQ(view.refusal, AddressRefusedReason);
    EXPECT_EQ(view.Writes(), (Writes{"SetStartEnabled 0", "ClearReasons", "SetResultText 1",
                                     "ShowAddressRefused", "SetStartEnabled 1"}));
  }
  // Only the third address names the running server, so a zero here shows that it was refused and
  // not completed with a scheme and fetched.
  EXPECT_EQ(hits_.load(), 0);
}

TEST_F(StartRequest, TakesAddressesAsTheyAreTypedAndPasted) {
  // Spaces around, a Russian path: trimmed, and the path sent as UTF-8.
  TRecordingView view;
  view.address = "  " + server_.Url("/страница") + " \n";
  Run(view);
  // The description can come only from a page that was found, so the server must have read the
  // path back as the UTF-8 name of its route.
  EXPECT_EQ(view.boxes[DescriptionBox], std::string(test::RussianDescription) + "\r\n");
  EXPECT_TRUE(view.download_error.empty()) << view.download_error;

  // A Russian host is looked up by its IDNA form.
  view.address = "http://пример.invalid/";
  // The reserved .invalid domain has no hosts, so the lookup fails and the error text shows the
  // very name that was asked for.
  Run(view);
  EXPECT_EQ(view.boxes[EmailBox], PageNotFoundMessage);
  EXPECT_EQ(view.download_error, "Could not resolve host: xn--e1afmkfd.invalid");
}

TEST_F(StartRequest, APageThatCannotBeOpened) {
  TRecordingView view;
  view.address = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  Run(view);
  EXPECT_EQ(view.boxes[EmailBox], PageNotFoundMessage);
  ExpectBoxesKept(view, LinksBox, SourceBox);
  EXPECT_EQ(view.memo, "***");
  EXPECT_FALSE(view.download_error.empty());
  EXPECT_TRUE(view.own_error.empty());
  // The download enables Start itself before the request's own last step.
  EXPECT_EQ(view.Writes(),
            (Writes{"SetStartEnabled 0", "ClearReasons", "SetResultText 1", "ShowPageFacts",
                    "ShowDownloadError", "SetStartEnabled 1", "SetPageText", "SetStartEnabled 1"}));
  EXPECT_EQ(view.download_error_code, TReasonCode::Connect);
}

TEST_F(StartRequest, AnUnresolvableHostTellsWhy) {
  TRecordingView view;
  view.address = "http://nowhere.invalid/";
  Run(view);
  EXPECT_EQ(view.boxes[EmailBox], PageNotFoundMessage);
  EXPECT_EQ(view.download_error, "Could not resolve host: nowhere.invalid");
  EXPECT_EQ(view.download_error_code, TReasonCode::Dns);
}

TEST_F(StartRequest, APageThatIsTheMarkerCountsAsFailed) {
  TRecordingView view;
  Start(view, "/marker");
  // Here even the first box is kept, while a failed download writes PageNotFoundMessage into it.
  ExpectBoxesKept(view, EmailBox, SourceBox);
  EXPECT_EQ(view.memo, "***");
  EXPECT_EQ(view.download_error, MarkerPageReason);
  // ShowPageFacts appears because an answer did arrive; the log of a refused connection has no
  // such entry.
  EXPECT_EQ(view.Writes(), (Writes{"SetStartEnabled 0", "ClearReasons", "SetPageText",
                                   "ShowPageFacts", "ShowDownloadError", "SetStartEnabled 1"}));

  // Nothing cuts a page at a zero byte any more, so this one is a page.
  Start(view, "/marker-zero");
  // The length is 3 + 1 + 4 = 8 bytes. Without it the string would be built only up to the zero
  // byte and equal the marker.
  EXPECT_EQ(view.memo, std::string("***\0tail", 8));
  EXPECT_EQ(view.boxes[SourceBox], std::string("***\0tail", 8));
}

TEST_F(StartRequest, FillsTheBoxesInTheirOrder) {
  TRecordingView view;
  Start(view, "/rich");
  for (int box : {EmailBox, LinksBox, ScriptsBox, DescriptionBox, KeywordsBox, SourceBox})
    EXPECT_EQ(view.boxes[box], RichBoxes[box]) << "box " << box;
  EXPECT_EQ(view.memo, test::RichPage);
  // The empty own pattern of a new window fails, and its box keeps its text.
  EXPECT_EQ(view.boxes[OwnBox], "old 6");
  // The expected text is taken from the engine itself, so a change of its wording does not break
  // this test.
  EXPECT_EQ(view.own_error, TPattern().ErrorText(1003));
  // Boxes 1 to 3 get their list before their text; 4, 5 and 7 get text alone. The own pattern
  // comes after the source box, which is why its failure costs no other box.
  EXPECT_EQ(view.Writes(),
            (Writes{"SetStartEnabled 0", "ClearReasons", "SetPageText", "ShowPageFacts",
                    "ShowPageCharset", "SetResultList 1", "SetResultText 1", "SetResultList 2",
                    "SetResultText 2", "SetResultList 3", "SetResultText 3", "SetResultText 4",
                    "SetResultText 5", "SetResultText 7", "ShowOwnPatternError",
                    "SetStartEnabled 1"}));
  // List items carry no line ends, while the box text for the same two addresses ends each with
  // "\r\n".
  EXPECT_EQ(view.lists[EmailBox], (std::vector<std::string>{"admin@example.org", "info@example.org"}));
  // One link has a quoted href and the other a bare one, so both spellings must be found.
  EXPECT_EQ(view.lists[LinksBox].size(), 2u);
  EXPECT_EQ(view.facts.status, 200);
  EXPECT_FALSE(view.facts.partial);
  // Neither the Content-Type header nor the page names a charset; this is what an unlabelled ASCII
  // page shows.
  EXPECT_EQ(view.shown_charset, "utf-8");
}

struct TOwnCase {
  std::string_view group;
  std::string_view own_box;
};

// The page holds "Code: 42-17", so group 1 is 42, group 2 is 17 and group 0 the whole match.
// "-254" selects group 2, as -254 + 256 = 2.
TEST_F(StartRequest, OwnPatternGroups) {
  const TOwnCase cases[] = {
      {"1", "42\r\n"},
      {"2", "17\r\n"},
      {"0", "Code: 42-17\r\n"},
      {"256", "Code: 42-17\r\n"},  // modulo 256
      {"-254", "17\r\n"},
      {"15", "\r\n"},              // no such group: a line end alone
      {"abc", "Code: 42-17\r\n"},  // not a number: 0
  };
  for (const TOwnCase& c : cases) {
    TRecordingView view;
    view.patterns[OwnEdit] = "Code: (\\d+)-(\\d+)";
    view.group = c.group;
    Start(view, "/rich");
    EXPECT_EQ(view.boxes[OwnBox], c.own_box) << "group " << c.group;
    // A group that the pattern lacks and a group text that is no number both count as results, not
    // as errors.
    EXPECT_TRUE(view.own_error.empty()) << view.own_error;
    EXPECT_EQ(view.Writes().back(), "SetStartEnabled 1");
  }
}

TEST_F(StartRequest, AMalformedOwnPatternKeepsItsBox) {
  TRecordingView view;
  view.patterns[OwnEdit] = "(";
  Start(view, "/rich");
  for (int box : {EmailBox, LinksBox, ScriptsBox, DescriptionBox, KeywordsBox, SourceBox})
    EXPECT_EQ(view.boxes[box], RichBoxes[box]) << "box " << box;
  EXPECT_EQ(view.boxes[OwnBox], "old 6");
  // Only the prefix is compared, which leaves the rest of the engine's message free to change.
  EXPECT_TRUE(view.own_error.starts_with("TPattern(comp): ")) << view.own_error;
  EXPECT_TRUE(view.start_enabled);
}

TEST_F(StartRequest, AFailingStepLeavesTheLaterBoxesSilently) {
  TRecordingView view;
  view.patterns[LinksEdit] = "(";
  Start(view, "/rich");
  EXPECT_EQ(view.boxes[EmailBox], RichBoxes[EmailBox]);
  ExpectBoxesKept(view, LinksBox, SourceBox);
  // The empty own pattern of a new view reports an error whenever it runs, so an empty own_error
  // shows that the request stopped before reaching it.
  EXPECT_TRUE(view.own_error.empty());
  // The log breaks off after box 1 with no error shown: the broken links pattern ends the request,
  // and only the enabling of Start still follows.
  EXPECT_EQ(view.Writes(),
            (Writes{"SetStartEnabled 0", "ClearReasons", "SetPageText", "ShowPageFacts",
                    "ShowPageCharset", "SetResultList 1", "SetResultText 1", "SetStartEnabled 1"}));
}

TEST_F(StartRequest, AWindowThatThrowsStillGetsStartBack) {
  TRecordingView view;
  view.throw_on_box = DescriptionBox;
  // The exception must not leave RunStartRequest, or it would end this test here as a failure.
  Start(view, "/rich");
  for (int box : {EmailBox, LinksBox, ScriptsBox}) EXPECT_EQ(view.boxes[box], RichBoxes[box]);
  ExpectBoxesKept(view, DescriptionBox, SourceBox);
  EXPECT_TRUE(view.start_enabled);
}

TEST_F(StartRequest, ANewPageReplacesAnEarlierMessage) {
  TRecordingView view;
  // The same view serves both requests, so the second has a real message to replace.
  Run(view);  // "http://"
  ASSERT_EQ(view.boxes[EmailBox], BadAddressMessage);
  Start(view, "/empty");
  // No match gives an empty box, without even the "\r\n" that a match with an empty group leaves.
  for (int box : {EmailBox, LinksBox, ScriptsBox, DescriptionBox, KeywordsBox})
    EXPECT_EQ(view.boxes[box], "") << "box " << box;
  EXPECT_EQ(view.boxes[SourceBox], test::EmptyPage);
}

TEST_F(StartRequest, ReasonsLastOneRequest) {
  TRecordingView view;
  view.address = "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/";
  Run(view);
  ASSERT_FALSE(view.download_error.empty());
  // An empty own pattern would set own_error on its own account, so a valid one is needed for the
  // last check to mean anything.
  view.patterns[OwnEdit] = "x";
  Start(view, "/rich");
  EXPECT_TRUE(view.download_error.empty());
  EXPECT_TRUE(view.own_error.empty());
}

TEST_F(StartRequest, AZeroByteHidesNothing) {
  TRecordingView view;
  Start(view, "/zero");
  EXPECT_EQ(view.memo, test::ZeroPage());
  // The second address lies behind the zero byte, so finding it shows that the search covers the
  // whole page.
  EXPECT_EQ(view.boxes[EmailBox], "a@b.cd\r\nc@d.ef\r\n");
  EXPECT_EQ(view.boxes[SourceBox], test::ZeroPage());
}

// The same Russian page in UTF-8 and in windows-1251, labelled each way.
class RussianPages : public StartRequest, public ::testing::WithParamInterface<const char*> {};

TEST_P(RussianPages, ShowUtf8AndFindTypedRussian) {
  TRecordingView view;
  view.patterns[OwnEdit] = "(привет)";
  view.group = "0";
  Start(view, GetParam());
  EXPECT_EQ(view.boxes[DescriptionBox], std::string(test::RussianDescription) + "\r\n");
  // The title's "Привет" begins with a capital and adds no line; the one match is the lower-case
  // word in the body.
  EXPECT_EQ(view.boxes[OwnBox], std::string(test::RussianPrivet) + "\r\n");
  EXPECT_EQ(view.boxes[EmailBox], "admin@example.org\r\n");
  // The literal is UTF-8, so finding it in the source box shows that the page text itself was
  // converted, not just the matches.
  EXPECT_NE(view.boxes[SourceBox].find("<title>Привет, мир</title>"), std::string::npos);
  EXPECT_TRUE(view.own_error.empty()) << view.own_error;
}

// Two of the routes carry no label, "/ru-utf8" and "/ru-unlabelled", so the charset must be told
// from the bytes in both directions.
INSTANTIATE_TEST_SUITE_P(Charsets, RussianPages,
                         ::testing::Values("/ru-utf8", "/ru-meta", "/ru-header", "/ru-unlabelled"));

TEST_F(StartRequest, AnOwnPatternCodePage1251CannotHold) {
  // The pattern is written in the engine's code page whatever the page's
  // set, so it fails alike on both pages, naming the character.
  for (std::string_view path : {"/ru-meta", "/ru-utf8"}) {
    TRecordingView view;
    view.patterns[OwnEdit] = "日本";
    Start(view, path);
    EXPECT_EQ(view.boxes[OwnBox], "old 6") << path;
    // The description is still found, since the own pattern fails only after the other boxes are
    // filled.
    EXPECT_EQ(view.boxes[DescriptionBox], std::string(test::RussianDescription) + "\r\n");
    EXPECT_NE(view.own_error.find("\"日\" (U+65E5)"), std::string::npos) << view.own_error;
    EXPECT_NE(view.own_error.find("code page 1251"), std::string::npos) << view.own_error;
  }
}

}  // namespace
}  // namespace morvane
