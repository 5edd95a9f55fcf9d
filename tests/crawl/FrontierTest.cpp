// The frontier on its own, without a network: what a crawl and a batch ask
// for and when, every rule of the run (the seen set, scope, depth,
// max_pages, robots.txt and its waits, redirects, cancel), and with a state,
// what a resumed run asks for again and what it never does.
#include "app/crawl/Frontier.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/page/StartRequest.h"
#include "tests/crawl/TempFolder.h"

namespace morvane {
namespace {

const std::string Site = "http://a.test";
// Closes "/closed" and what lies below it to every agent and leaves the rest open. Inside TDriver
// the same name means the method, which hides this constant.
const std::string Robots = "User-agent: *\nDisallow: /closed\n";

// An answer that came over HTTP: ok is true even for a 404 or a 503, because the status alone
// tells those apart. A host that gave no answer is a default TFetchedPage with an error text
// instead.
TFetchedPage Answer(long status, std::string body = "") {
  TFetchedPage page;
  page.ok = true;
  page.status = status;
  page.body = std::move(body);
  return page;
}

// A frontier and what it asked for, as a run's glue would take it.
class TDriver {
 public:
  // The state is borrowed and may be null for a run without one. The tests declare the TRunState
  // before the driver, so it is destroyed after the frontier that points to it.
  explicit TDriver(TFrontierSettings settings, TRunState* state = nullptr)
      : frontier(settings, state) {}

  // Like Robots and Page, this ends with Take(), so asked and refusals are up to date on return. A
  // test that calls the frontier directly has to call Take() itself before it looks at them.
  void Start(const std::string& start) {
    frontier.Start(start);
    Take();
  }
  // robots.txt of origin answers.
  void Robots(const std::string& origin, const TFetchedPage& answer) {
    frontier.RobotsCame(Id(origin + "/robots.txt"), answer);
    Take();
  }
  // The page of path came, with its links (paths or whole addresses).
  void Page(const std::string& path, const std::vector<std::string>& links = {}, bool failed = false) {
    // The path has to start with "/" and has to have been asked for, and the frontier must still
    // know it, since the record is filled from what Asked() returns.
    const std::uint64_t id = Id(Site + path);
    TPageRecord record;
    record.address = frontier.Asked(id)->address;
    // The depth is read when the answer comes, not when the page was asked for, so a shorter way
    // found in between counts for the record and for the links below.
    record.depth = frontier.Asked(id)->depth;
    if (failed) record.SetReason({"HTTP 500", TReasonCode::HttpStatus});
    record.email = {path.substr(1) + "@a.test"};
    // The links as a worker reads them: each once, those it follows marked.
    std::vector<std::size_t> follow;
    for (const std::string& link : links) {
      // NormalAddress gives an optional that is dereferenced unchecked, so the tests may pass only
      // links that are valid addresses.
      const TAddress address = *NormalAddress(link.starts_with("/") ? Site + link : link);
      if (std::find(record.links.begin(), record.links.end(), address.text) != record.links.end()) continue;
      // follow holds positions in record.links. The size before the push_back is the position this
      // link is about to take, so the two lines must stay in this order.
      if (frontier.Follows(address, record.depth)) follow.push_back(record.links.size());
      record.links.push_back(address.text);
    }
    frontier.Finished(id, record, follow);
    Take();
  }
  // ids_ is never pruned, so this also answers for pages that are finished or that a cancel
  // dropped, which lets a test check that Asked() gives null for them. For an address that was
  // never asked for, it records a failure and returns the largest id, so the test runs on.
  std::uint64_t Id(const std::string& address) const {
    const auto found = ids_.find(address);
    EXPECT_NE(found, ids_.end()) << address << " was not asked for";
    return found == ids_.end() ? ~0ull : found->second;
  }
  // Empties both outputs of the frontier, keeping their order. The check holds both ways: a
  // request of kind Robots must be for a robots.txt, and a page or a sitemap must not be.
  void Take() {
    for (const TDownloadRequest& request : frontier.TakeRequests()) {
      asked.push_back(request.address);
      ids_[request.address] = request.id;
      EXPECT_EQ(request.kind == RequestKind::Robots, request.address.ends_with("/robots.txt"));
    }
    for (TFrontier::TRefusal& refusal : frontier.TakeRefusals()) refusals.push_back(std::move(refusal));
  }
  // What was asked for since the last look, as paths of Site.
  std::vector<std::string> News() {
    // shown_ moves on to the end of asked, so a second call returns only what came after the
    // first. asked itself keeps everything, which is why some tests check it directly for "nothing
    // at all".
    std::vector<std::string> news;
    for (; shown_ < asked.size(); ++shown_)
      news.push_back(asked[shown_].starts_with(Site) ? asked[shown_].substr(Site.size()) : asked[shown_]);
    return news;
  }

  TFrontier frontier;
  std::vector<std::string> asked;
  std::vector<TFrontier::TRefusal> refusals;

 private:
  std::map<std::string, std::uint64_t> ids_;
  std::size_t shown_ = 0;
};

using TPaths = std::vector<std::string>;

// With the defaults robots.txt is asked for first, so a crawl needs a Robots() call before its
// pages come. Passing true as the third argument spares a test that step.
TFrontierSettings Settings(int depth = 2, std::size_t max_pages = 100, bool ignore_robots = false) {
  TFrontierSettings settings;
  settings.depth = depth;
  settings.max_pages = max_pages;
  settings.ignore_robots = ignore_robots;
  return settings;
}

TEST(Frontier, AStartThatIsNoAddressGetsARecordAndNothingIsAsked) {
  const struct {
    std::string start;
    std::string reason;
  } cases[] = {
      {"not an address", std::string(AddressRefusedReason)},
      {"ftp://a.test/file", "Not an http or https address"},
  };
  // Both kinds of bad start share the code Address and differ only in the text. The refusal
  // carries the start as it was given, and it is there right after Start(), with no answer needed.
  for (const auto& c : cases) {
    TDriver crawl(Settings());
    crawl.Start(c.start);
    EXPECT_TRUE(crawl.asked.empty()) << c.start;
    ASSERT_EQ(crawl.refusals.size(), 1u) << c.start;
    EXPECT_EQ(crawl.refusals[0].address, c.start);
    EXPECT_EQ(crawl.refusals[0].reason.text, c.reason);
    EXPECT_EQ(crawl.refusals[0].reason.code, TReasonCode::Address);
  }
}

TEST(Frontier, RobotsTxtComesFirstAndOncePerOriginAndPagesWaitForIt) {
  TDriver crawl(Settings());
  crawl.Start(Site + "/");
  EXPECT_EQ(crawl.News(), TPaths{"/robots.txt"});
  // The one parked address is the start itself. It is let go only by the robots.txt answer, which
  // brings the count back to 0 and puts "/" among the requests.
  EXPECT_EQ(crawl.frontier.Parked(), 1u);
  EXPECT_EQ(crawl.frontier.ScopeRobots(), nullptr);
  crawl.Robots(Site, Answer(200, Robots));
  EXPECT_EQ(crawl.frontier.Parked(), 0u);
  EXPECT_EQ(crawl.News(), TPaths{"/"});
  // What the navigations in the browser are held to from now on.
  ASSERT_NE(crawl.frontier.ScopeRobots(), nullptr);
  EXPECT_FALSE(crawl.frontier.ScopeRobots()->Allows("/closed/x"));
  crawl.Page("/", {"/a", "/closed/x", "/b"});
  EXPECT_EQ(crawl.News(), (TPaths{"/a", "/b"}));  // the disallowed link: no request, no record
  EXPECT_TRUE(crawl.refusals.empty());
  // --ignore-robots asks none
  TDriver ignoring(Settings(2, 100, true));
  ignoring.Start(Site + "/");
  EXPECT_EQ(ignoring.News(), TPaths{"/"});
  EXPECT_EQ(ignoring.frontier.ScopeRobots(), nullptr);
}

TEST(Frontier, WhatEachRobotsAnswerMeansForTheStart) {
  TFetchedPage unreachable;
  unreachable.error = "Could not connect";
  // A 404 means there are no rules, so the start is fetched, while a 503 and a failed connection
  // close the site. The last two cases differ only in the agent named: the group for Morvane2
  // binds this crawl, the one for "other" does not.
  const struct {
    TFetchedPage answer;
    bool requested;
  } cases[] = {
      {Answer(200, "User-agent: *\nDisallow: /\n"), false},
      {Answer(404), true},
      {Answer(503), false},  // taken as closed
      {unreachable, false},
      {Answer(200, "User-agent: Morvane2\nDisallow: /\n"), false},
      {Answer(200, "User-agent: other\nDisallow: /\n"), true},
  };
  for (const auto& c : cases) {
    TDriver crawl(Settings());
    crawl.Start(Site + "/");
    crawl.Robots(Site, c.answer);
    const TPaths expected = c.requested ? TPaths{"/robots.txt", "/"} : TPaths{"/robots.txt"};
    EXPECT_EQ(crawl.News(), expected) << c.answer.body;
    // A start that may not be fetched says why; a link would say nothing.
    ASSERT_EQ(crawl.refusals.size(), c.requested ? 0u : 1u) << c.answer.body;
    if (!c.requested) {
      EXPECT_EQ(crawl.refusals[0].reason.code, TReasonCode::Robots);
    }
  }
}

TEST(Frontier, HoldsTheDepthAndTheScope) {
  for (const int depth : {0, 1, 2}) {
    TDriver crawl(Settings(depth, 100, true));
    crawl.Start(Site + "/d0");
    // Each page links to the next, and the last one answered sits at the limit. With depth 1,
    // "/d0" (0) leads to "/d1" (1), whose link "/d2" would be at 2 and is not asked for. With
    // depth 0 only the start is fetched.
    for (int i = 0; i <= depth; ++i) {
      const std::string next = "/d" + std::to_string(i + 1);
      crawl.Page("/d" + std::to_string(i), {next});
    }
    TPaths expected;
    for (int i = 0; i <= depth; ++i) expected.push_back("/d" + std::to_string(i));
    EXPECT_EQ(crawl.News(), expected) << depth;
  }
  // prefix: below the start's folder; host: the same scheme, host and port
  for (const ScopeKind kind : {ScopeKind::Prefix, ScopeKind::Host}) {
    TFrontierSettings settings = Settings(2, 100, true);
    settings.scope = kind;
    TDriver crawl(settings);
    crawl.Start(Site + "/docs/index.html");
    // One link for each way out of scope: "/other" leaves the folder "/docs/" and is dropped by
    // Prefix only, while another scheme, port or host is dropped by both. The last link shows that
    // subfolders are in scope and that the query is kept.
    crawl.Page("/docs/index.html", {"/docs/a", "/other", "https://a.test/docs/b", "http://a.test:81/docs/c",
                                    "http://b.test/docs/d", "/docs/sub/e?q"});
    EXPECT_EQ(crawl.News(), kind == ScopeKind::Prefix ? (TPaths{"/docs/index.html", "/docs/a", "/docs/sub/e?q"})
                                                      : (TPaths{"/docs/index.html", "/docs/a", "/other", "/docs/sub/e?q"}));
  }
}

TEST(Frontier, AsksForEachAddressOnceAndForMaxPagesAtMost) {
  // With max_pages 1 the start uses up the whole allowance, so "/a" is dropped although depth 5
  // would let it through.
  TDriver alone(Settings(5, 1));
  alone.Start(Site + "/");
  alone.Robots(Site, Answer(404));
  alone.Page("/", {"/a"});
  EXPECT_EQ(alone.News(), (TPaths{"/robots.txt", "/"}));

  TDriver crawl(Settings(5, 4));
  crawl.Start(Site + "/");
  crawl.Robots(Site, Answer(404));
  // Six links, two new pages: "/" is the start, and "/a", "/a#part" and "/./a" are all the same
  // page.
  crawl.Page("/", {"/", "/a", "/a", "/a#part", "/./a", "/b"});
  EXPECT_EQ(crawl.News(), (TPaths{"/robots.txt", "/", "/a", "/b"}));
  // Three of the four pages are used up by "/", "/a" and "/b". The link to "/b" is known and costs
  // nothing, "/c" takes the last place, and "/d" and "/e" get none. A page that finishes does not
  // free its place, as "/f" shows below.
  crawl.Page("/a", {"/b", "/c", "/d", "/e"});
  // robots.txt does not count: four pages
  EXPECT_EQ(crawl.News(), TPaths{"/c"});
  EXPECT_EQ(crawl.frontier.Requested(), 4u);
  crawl.Page("/c", {"/f"});
  EXPECT_TRUE(crawl.News().empty());
}

TEST(Frontier, WhereARedirectMayGo) {
  TDriver crawl(Settings());
  crawl.Start(Site + "/");
  crawl.Robots(Site, Answer(200, Robots));
  crawl.Page("/", {"/mine", "/r"});
  const std::uint64_t r = crawl.Id(Site + "/r");
  // The order matters: Redirect() returns no reason when the target is allowed, and it then counts
  // the target as seen. That is why "/new" passes the first time and is refused with Other the
  // second time.
  const struct {
    std::string target;
    std::optional<TReasonCode> refused;
  } cases[] = {
      {"ftp://a.test/file", TReasonCode::Redirects},
      {"http://b.test/", TReasonCode::Scope},
      {Site + "/closed/page", TReasonCode::Robots},
      {Site + "/mine", TReasonCode::Other},  // requested by the crawl on its own
      {Site + "/new", std::nullopt},
      {Site + "/new", TReasonCode::Other},  // now it is
  };
  for (const auto& c : cases) {
    const std::optional<TReason> reason = crawl.frontier.Redirect(r, c.target);
    EXPECT_EQ(reason ? std::optional(reason->code) : std::nullopt, c.refused) << c.target;
  }
  // A link to the target a redirect reached is not asked for again.
  crawl.News();
  crawl.Page("/mine", {"/new"});
  EXPECT_TRUE(crawl.News().empty());
}

TEST(Frontier, ACancelDropsWhatNeverWentOutWithoutARecord) {
  TDriver crawl(Settings(5, 100));
  crawl.Start(Site + "/");
  crawl.Robots(Site, Answer(404));
  crawl.Page("/", {"/a", "/b", "/c"});
  EXPECT_EQ(crawl.News(), (TPaths{"/robots.txt", "/", "/a", "/b", "/c"}));
  // /c never started; /a and /b run.
  std::deque<TDownloadRequest> never_started{{crawl.Id(Site + "/c"), Site + "/c", RequestKind::Page}};
  crawl.frontier.Cancel(never_started);
  EXPECT_TRUE(crawl.frontier.Cancelling());
  EXPECT_EQ(crawl.frontier.Asked(crawl.Id(Site + "/c")), nullptr);
  ASSERT_NE(crawl.frontier.Asked(crawl.Id(Site + "/a")), nullptr);
  // A page that came still gives its record; its links are not followed.
  crawl.Page("/a", {"/x"});
  EXPECT_TRUE(crawl.News().empty());
  EXPECT_TRUE(crawl.refusals.empty());
}

TEST(Frontier, ACancelForgetsRobotsTxtAndWhatWaitsForIt) {
  TDriver crawl(Settings());
  crawl.Start(Site + "/");
  const std::uint64_t robots = crawl.Id(Site + "/robots.txt");
  // Nothing is queued, yet the running robots.txt request is forgotten too, along with the start
  // parked behind it, and without a refusal.
  crawl.frontier.Cancel({});
  EXPECT_EQ(crawl.frontier.Parked(), 0u);
  EXPECT_EQ(crawl.frontier.Asked(robots), nullptr);
  // A late answer for an id that is no longer known must change nothing. A 404 would otherwise
  // open the site and send out "/" after the cancel.
  crawl.frontier.RobotsCame(robots, Answer(404));
  crawl.Take();
  EXPECT_EQ(crawl.News(), TPaths{"/robots.txt"});
  EXPECT_TRUE(crawl.refusals.empty());
}

TEST(Frontier, ABatchAsksForEachKeyOnceAndRefusesWhatIsNoAddress) {
  TFrontierSettings settings = Settings();
  settings.level = 3;
  TDriver batch(settings);
  // The second line is the first one once trimmed and normalised, so it is not asked for again.
  // The comment and the empty line leave no trace, while "no address" is refused each time it
  // comes. No robots.txt is asked for, although ignore_robots is false.
  for (const char* line : {"http://a.test/x", "  HTTP://A.TEST:80/./x  ", "# a comment", "", "no address",
                           "no address", "http://a.test/y"})
    batch.frontier.Listed(line);
  batch.Take();
  EXPECT_EQ(batch.News(), (TPaths{"/x", "/y"}));
  // Listed addresses and refusals alike take settings.level as their depth.
  EXPECT_EQ(batch.frontier.Asked(batch.Id(Site + "/y"))->depth, 3);
  // a line is a record, however often it comes
  ASSERT_EQ(batch.refusals.size(), 2u);
  EXPECT_EQ(batch.refusals[0].address, "no address");
  EXPECT_EQ(batch.refusals[0].depth, 3);
  EXPECT_EQ(batch.refusals[0].reason.code, TReasonCode::Address);
  // A batch follows no redirect check and no link.
  EXPECT_FALSE(batch.frontier.Redirect(batch.Id(Site + "/x"), "http://elsewhere.test/"));
  EXPECT_FALSE(batch.frontier.Follows(*NormalAddress(Site + "/z"), 0));
}

// ---- with a state

// A test's folder with its state file.
class TStateFolder : public test::TTempFolder {
 public:
  // Hides the base's File(name), hence the qualified call. A second TRunState on this path, with
  // an equal identity, is a resumed run. The tests close the first run in an inner block, so that
  // its driver and state are gone before the file is opened again.
  std::string File() const { return TTempFolder::File("state"); }
};

const TRunIdentity Identity{{"--crawl", Site + "/"}};

// Parallel answers come in any order: "/e" is found through "/b" and "/d"
// (three hops) before the slow "/c" shows it is two hops away.
TEST(Frontier, APageFoundNearerBeforeItsAnswerCameTakesTheNearerDepth) {
  const TStateFolder folder;
  {
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(3, 100, true), &state);
    crawl.Start(Site + "/");
    crawl.Page("/", {"/b", "/c"});
    crawl.Page("/b", {"/d"});
    crawl.Page("/d", {"/e"});
    crawl.Page("/c", {"/e"});
    // By way of "/b" and "/d" the page was at depth 3, and by way of "/c" it is at 2. The limit is
    // 3, so this decides whether its link "/f" is followed: at depth 3 or, out of reach, at 4.
    EXPECT_EQ(crawl.frontier.Asked(crawl.Id(Site + "/e"))->depth, 2);
    crawl.frontier.Commit(std::nullopt);
  }
  // and a resumed run asks for it at that depth, so its links are followed
  TRunState state(folder.File(), Identity, false);
  TDriver crawl(Settings(3, 100, true), &state);
  crawl.Start(Site + "/");
  EXPECT_EQ(crawl.News(), TPaths{"/e"});
  crawl.Page("/e", {"/f"});
  EXPECT_EQ(crawl.News(), TPaths{"/f"});
  EXPECT_EQ(crawl.frontier.Asked(crawl.Id(Site + "/f"))->depth, 3);

  // Once its answer came, a page keeps its depth and is not asked again.
  TDriver late(Settings(3, 100, true));
  // Here "/e" is answered while still at depth 3, so "/f" would be at 4 and is dropped. The nearer
  // way through "/c" comes too late to change that.
  late.Start(Site + "/");
  late.Page("/", {"/b", "/c"});
  late.Page("/b", {"/d"});
  late.Page("/d", {"/e"});
  late.Page("/e", {"/f"});
  late.Page("/c", {"/e"});
  EXPECT_EQ(late.News(), (TPaths{"/", "/b", "/c", "/d", "/e"}));
}

TEST(FrontierState, AResumedCrawlAsksOnlyForWhatIsNotWritten) {
  const TStateFolder folder;
  {
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(5, 100), &state);
    crawl.Start(Site + "/");
    crawl.Robots(Site, Answer(200, Robots));
    crawl.Page("/", {"/a", "/b", "/closed/c"});
    crawl.Page("/a", {"/d"});
    // Fixes what the next run finds: "/" and "/a" are written, "/b" and "/d" are asked for but
    // open.
    crawl.frontier.Commit(std::nullopt);
    // after the commit: lost with the run
    crawl.Page("/b", {"/e"});
    EXPECT_EQ(crawl.News(), (TPaths{"/robots.txt", "/", "/a", "/b", "/d", "/e"}));
  }
  TRunState state(folder.File(), Identity, false);
  EXPECT_TRUE(state.Resumed());
  TDriver crawl(Settings(5, 100), &state);
  EXPECT_EQ(crawl.frontier.KeptRecords(), 2u);
  crawl.Start(Site + "/");
  // robots.txt kept; "/" and "/a" written; "/b" and "/d" asked for again
  EXPECT_EQ(crawl.News(), (TPaths{"/b", "/d"}));
  ASSERT_NE(crawl.frontier.ScopeRobots(), nullptr);
  EXPECT_FALSE(crawl.frontier.ScopeRobots()->Allows("/closed/c"));
  // The two written pages plus "/b" and "/d". Asking for an open page again does not count it
  // twice.
  EXPECT_EQ(crawl.frontier.Requested(), 4u);
  // "/a" is already written and "/closed/c" is barred by the kept robots.txt. "/e" is new, because
  // the first run found it only after its commit.
  crawl.Page("/b", {"/e", "/a", "/closed/c"});
  EXPECT_EQ(crawl.News(), TPaths{"/e"});
}

TEST(FrontierState, ParkedAddressesWaitForRobotsTxtAgain) {
  const TStateFolder folder;
  {
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(), &state);
    crawl.Start(Site + "/");
    crawl.frontier.Commit(std::nullopt);  // robots.txt never came
  }
  TRunState state(folder.File(), Identity, false);
  TDriver crawl(Settings(), &state);
  crawl.Start(Site + "/");
  // The start is known from the first run but still has no rules to go by, so robots.txt has to be
  // asked for again before it.
  EXPECT_EQ(crawl.News(), TPaths{"/robots.txt"});
  crawl.Robots(Site, Answer(404));
  EXPECT_EQ(crawl.News(), TPaths{"/"});
}

TEST(FrontierState, ARedirectsTargetCountsOnlyWithItsPagesRecord) {
  for (const bool written : {true, false}) {
    const TStateFolder folder;
    {
      TRunState state(folder.File(), Identity, false);
      TDriver crawl(Settings(5, 100, true), &state);
      crawl.Start(Site + "/");
      crawl.Page("/", {"/r", "/s"});
      // No reason returned means the redirect is allowed, so "/target" now counts as seen in this
      // run. Whether it still does in the next run depends on "/r" having its record by the
      // commit.
      EXPECT_FALSE(crawl.frontier.Redirect(crawl.Id(Site + "/r"), Site + "/target"));
      if (written) crawl.Page("/r");
      crawl.frontier.Commit(std::nullopt);
    }
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(5, 100, true), &state);
    crawl.Start(Site + "/");
    EXPECT_EQ(crawl.News(), written ? TPaths{"/s"} : (TPaths{"/r", "/s"})) << written;
    // Unwritten, /r may redirect to its target again, as it did before.
    if (!written) {
      // Had the state kept the target without the record of "/r", it would be refused here as
      // already requested.
      EXPECT_FALSE(crawl.frontier.Redirect(crawl.Id(Site + "/r"), Site + "/target"));
    }
    // In both cases the target is taken by now, from the state or from the redirect just allowed,
    // so a plain link to it adds no request.
    crawl.Page("/s", {"/target"});
    EXPECT_TRUE(crawl.News().empty()) << written;
  }
}

TEST(FrontierState, ARecordOfAnAddressNeverRequestedIsNotWrittenTwice) {
  const TStateFolder folder;
  const TRunIdentity identity{{"--crawl", Site + "/closed/"}};
  {
    TRunState state(folder.File(), identity, false);
    TDriver crawl(Settings(), &state);
    crawl.Start(Site + "/closed/");
    crawl.Robots(Site, Answer(200, Robots));
    ASSERT_EQ(crawl.refusals.size(), 1u);
    // The start is disallowed, so its refusal is the only record of the run and counts as a failed
    // one below. The resumed run must not hand it out a second time.
    crawl.frontier.End(std::nullopt, true);
  }
  TRunState state(folder.File(), identity, false);
  TDriver crawl(Settings(), &state);
  EXPECT_EQ(crawl.frontier.KeptRecords(), 1u);
  EXPECT_EQ(crawl.frontier.KeptFailed(), 1u);
  crawl.Start(Site + "/closed/");
  EXPECT_TRUE(crawl.asked.empty());  // robots.txt is kept
  EXPECT_TRUE(crawl.refusals.empty());
}

TEST(FrontierState, ABatchSkipsWhatItWroteAndRefusesEachLineAsOftenAsBefore) {
  const TStateFolder folder;
  const TRunIdentity identity{{"--batch", "list"}};
  {
    TRunState state(folder.File(), identity, false);
    TDriver batch(Settings(), &state);
    for (const std::string& line : {Site + "/x", Site + "/y", std::string("bad")}) batch.frontier.Listed(line);
    batch.Take();
    batch.Page("/x");
    batch.frontier.Commit(std::nullopt);
  }
  TRunState state(folder.File(), identity, false);
  TDriver batch(Settings(), &state);
  // The list read again from its start, with one more line
  for (const std::string& line : {Site + "/x", Site + "/y", std::string("bad"), std::string("bad"), Site + "/x"})
    batch.frontier.Listed(line);
  batch.Take();
  EXPECT_EQ(batch.News(), TPaths{"/y"});
  EXPECT_EQ(batch.refusals.size(), 1u);  // the second "bad" only
}

TEST(FrontierState, APageACancelCutShortIsAskedForAgain) {
  const TStateFolder folder;
  {
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(5, 100, true), &state);
    crawl.Start(Site + "/");
    crawl.Page("/", {"/a", "/b"});
    crawl.frontier.Cancel({});
    // "/a" was running and ends without a record, so it stays open in the state. "/b" still comes
    // in and is written, but its link "/c" is not followed after the cancel, which leaves "/a"
    // alone for the next run.
    crawl.frontier.Abandoned(crawl.Id(Site + "/a"));
    crawl.Page("/b", {"/c"});
    crawl.frontier.End(std::nullopt, true);  // cancelled: not finished
  }
  TRunState state(folder.File(), Identity, false);
  TDriver crawl(Settings(5, 100, true), &state);
  crawl.Start(Site + "/");
  EXPECT_EQ(crawl.News(), TPaths{"/a"});
}

TEST(FrontierState, ARobotsTxtAnswerAfterACancelIsNotKept) {
  const TStateFolder folder;
  {
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(), &state);
    crawl.Start(Site + "/");
    const std::uint64_t robots = crawl.Id(Site + "/robots.txt");
    crawl.frontier.Cancel({});
    TFetchedPage cancelled;
    // A failed fetch normally counts as a closed site. Were this one kept, the resumed run would
    // refuse its start instead of asking for robots.txt again.
    cancelled.error = "Cancelled";
    crawl.frontier.RobotsCame(robots, cancelled);  // it would close the site
    crawl.frontier.End(std::nullopt, true);
  }
  TRunState state(folder.File(), Identity, false);
  EXPECT_TRUE(state.Kept().robots.empty());
  EXPECT_FALSE(state.Kept().finished);
  TDriver crawl(Settings(), &state);
  crawl.Start(Site + "/");
  EXPECT_EQ(crawl.News(), TPaths{"/robots.txt"});
}

TEST(FrontierState, SitemapsAreReadAgainOnlyUntilTheyWereAllRead) {
  const std::string urlset =
      "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>" + Site +
      "/a</loc></url><url><loc>" + Site + "/b</loc></url></urlset>";
  TFrontierSettings settings = Settings();
  settings.sitemaps = true;
  for (const bool read : {false, true}) {
    const TStateFolder folder;
    {
      TRunState state(folder.File(), Identity, false);
      TDriver crawl(settings, &state);
      crawl.Start(Site + "/");
      // The empty Disallow allows everything, and the Sitemap line makes the frontier ask for
      // "/map.xml" ahead of the start.
      crawl.Robots(Site, Answer(200, "User-agent: *\nDisallow:\nSitemap: " + Site + "/map.xml\n"));
      EXPECT_EQ(crawl.News(), (TPaths{"/robots.txt", "/map.xml", "/"}));
      if (read) {
        // Called on the frontier directly, hence the Take() after it. Both addresses in the
        // sitemap become pages to fetch, and since they are open at the commit, the resumed run
        // asks for them without reading the sitemap again.
        crawl.frontier.SitemapCame(crawl.Id(Site + "/map.xml"), Answer(200, urlset));
        crawl.Take();
        EXPECT_EQ(crawl.News(), (TPaths{"/a", "/b"}));
      }
      crawl.frontier.Commit(std::nullopt);
    }
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(settings, &state);
    crawl.Start(Site + "/");
    // robots.txt is kept; the sitemap was read, or it is read now
    EXPECT_EQ(crawl.News(), read ? (TPaths{"/", "/a", "/b"}) : (TPaths{"/", "/map.xml"})) << read;
  }
}

TEST(FrontierState, AFinishedCrawlAsksForNothingAndMaxPagesCountsBothParts) {
  const TStateFolder folder;
  {
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(5, 3, true), &state);
    crawl.Start(Site + "/");
    // The start and two links fill max_pages 3, so "/c" is dropped.
    crawl.Page("/", {"/a", "/b", "/c"});
    crawl.frontier.Commit(std::nullopt);
  }
  {
    TRunState state(folder.File(), Identity, false);
    TDriver crawl(Settings(5, 3, true), &state);
    crawl.Start(Site + "/");
    EXPECT_EQ(crawl.News(), (TPaths{"/a", "/b"}));
    // "/a" and "/b" already had their places from the first run, so the count is still 3 and "/d"
    // gets none.
    crawl.Page("/a", {"/d"});
    crawl.Page("/b");
    EXPECT_TRUE(crawl.News().empty());  // three pages in all
    // Without a cancel and with no page left open, this marks the state finished, and the third
    // run then asks for nothing, not even the start.
    crawl.frontier.End(std::nullopt, true);
  }
  TRunState state(folder.File(), Identity, false);
  EXPECT_TRUE(state.Kept().finished);
  TDriver crawl(Settings(5, 3, true), &state);
  crawl.Start(Site + "/");
  EXPECT_TRUE(crawl.asked.empty());
  EXPECT_EQ(crawl.frontier.KeptRecords(), 3u);
}

}  // namespace
}  // namespace morvane
