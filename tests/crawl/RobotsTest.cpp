// robots.txt: RFC 9309's own examples as tables, then what the RFC asks of
// groups, answers and bounds.
#include <gtest/gtest.h>

#include "app/crawl/Robots.h"

namespace morvane {
namespace {

struct TVerdict {
  std::string_view agent;
  std::string_view path;
  bool allowed;
};

void ExpectVerdicts(std::string_view text, std::initializer_list<TVerdict> verdicts) {
  for (const TVerdict& v : verdicts)
    EXPECT_EQ(TRobotsRules::Parse(text, v.agent).Allows(v.path), v.allowed)
        << v.agent << " " << v.path;
}

// Section 5.1, with its closing line.
constexpr std::string_view SimpleExample = R"(User-Agent: *
Disallow: *.gif$
Disallow: /example/
Allow: /publications/

User-Agent: foobot
Disallow:/
Allow:/example/page.html
Allow:/example/allowed.gif

User-Agent: barbot
User-Agent: bazbot
Disallow: /example/page.html

User-Agent: quxbot

EOF
)";

TEST(RobotsRfc, SimpleExample) {
  ExpectVerdicts(SimpleExample, {
      // a regular group: only the two allowed paths
      {"foobot", "/example/page.html", true},
      {"foobot", "/example/allowed.gif", true},
      {"foobot", "/", false},
      {"foobot", "/example/other.html", false},
      // one group for two agents
      {"barbot", "/example/page.html", false},
      {"bazbot", "/example/page.html", false},
      {"barbot", "/example/other.html", true},
      {"bazbot", "/", true},
      // an empty group at the end: everything
      {"quxbot", "/example/page.html", true},
      {"quxbot", "/picture.gif", true},
      // anyone else: the "*" group
      {"otherbot", "/picture.gif", false},
      {"otherbot", "/pictures/a.gif", false},
      {"otherbot", "/picture.gif?size=2", true},
      {"otherbot", "/example/page.html", false},
      {"otherbot", "/publications/", true},
      {"otherbot", "/", true},
      // product tokens match without regard to case
      {"FOOBOT", "/", false},
      {"QuxBot", "/example/", true},
  });
}

// Section 5.2.
TEST(RobotsRfc, LongestMatch) {
  ExpectVerdicts(
      "User-Agent: foobot\nAllow: /example/page/\nDisallow: /example/page/disallowed.gif\n",
      {
          {"foobot", "/example/page/", true},
          {"foobot", "/example/page/other.html", true},
          {"foobot", "/example/page/disallowed.gif", false},
      });
}

struct TEncodingRow {
  std::string_view path;      // as a rule or an address may write it
  std::string_view encoded;   // its encoded form
  std::string_view to_match;  // the form compared
};

// Section 2.2.2: each form of a row matches each other form, whichever is
// the rule and whichever the address.
TEST(RobotsRfc, PercentEncodingTable) {
  const TEncodingRow rows[] = {
      {"/foo/bar?baz=quz", "/foo/bar?baz=quz", "/foo/bar?baz=quz"},
      {"/foo/bar?baz=https://foo.bar", "/foo/bar?baz=https%3A%2F%2Ffoo.bar",
       "/foo/bar?baz=https%3A%2F%2Ffoo.bar"},
      {"/foo/bar/\xE3\x83\x84", "/foo/bar/%E3%83%84", "/foo/bar/%E3%83%84"},
      {"/foo/bar/%E3%83%84", "/foo/bar/%E3%83%84", "/foo/bar/%E3%83%84"},
      {"/foo/bar/%62%61%7A", "/foo/bar/%62%61%7A", "/foo/bar/baz"},
  };
  for (const TEncodingRow& row : rows)
    for (std::string_view rule : {row.path, row.encoded, row.to_match})
      for (std::string_view address : {row.path, row.encoded, row.to_match}) {
        const TRobotsRules rules =
            TRobotsRules::Parse("User-agent: *\nDisallow: " + std::string(rule) + "$\n");
        EXPECT_FALSE(rules.Allows(address)) << "rule " << rule << ", address " << address;
      }
  // Lower-case escapes are the same escapes.
  EXPECT_FALSE(TRobotsRules::Parse("User-agent: *\nDisallow: /foo/bar/%e3%83%84\n")
                   .Allows("/foo/bar/%E3%83%84"));
}

// Section 2.2.3: "#" starts a comment, "$" ends a pattern, "*" is any run;
// escaped, "*" and "$" are the characters.
TEST(RobotsRfc, SpecialCharacters) {
  ExpectVerdicts(R"(User-agent: *
Disallow: /  # all of it
Allow: /this/path/exactly$
Allow: /this/*/exactly
Allow: /path/file-with-a-%2A.html
Allow: /path/foo-%24
)",
                 {
                     {"x", "/this/path/exactly", true},
                     {"x", "/this/path/exactly/", true},  // by the "*" rule
                     {"x", "/this/one/exactly", true},
                     {"x", "/this/one/exactly-not", true},
                     {"x", "/this/exactly", false},
                     {"x", "/path/file-with-a-*.html", true},
                     {"x", "/path/file-with-a-x.html", false},
                     {"x", "/path/foo-$", true},
                     {"x", "/path/foo-", false},
                 });
  ExpectVerdicts("User-agent: *\nDisallow: /a$\nDisallow: /b*c$\n", {
                                                                         {"x", "/a", false},
                                                                         {"x", "/ab", true},
                                                                         {"x", "/bc", false},
                                                                         {"x", "/bxyzc", false},
                                                                         {"x", "/bxyzcd", true},
                                                                         {"x", "/bcbc", false},
                                                                     });
}

TEST(Robots, AllowWinsATieAndOrderDoesNotMatter) {
  for (std::string_view text : {"User-agent: *\nAllow: /page\nDisallow: /page\n",
                                "User-agent: *\nDisallow: /page\nAllow: /page\n",
                                "User-agent: *\nDisallow: /pag*\nAllow: /page\n"})
    EXPECT_TRUE(TRobotsRules::Parse(text).Allows("/page")) << text;
  EXPECT_FALSE(
      TRobotsRules::Parse("User-agent: *\nAllow: /\nDisallow: /cgi-bin\n").Allows("/cgi-bin/x"));
}

TEST(Robots, TheGroupsOfTheAgentAreJoinedAndTheStarGroupIsThenLeftAside) {
  const std::string_view text = R"(user-agent: *
disallow: /

User-agent: Morvane2/1.0
Disallow: /private

user-agent: other
user-agent: MORVANE2
disallow: /secret
)";
  ExpectVerdicts(text, {
                           {"Morvane2", "/", true},
                           {"Morvane2", "/private/x", false},
                           {"Morvane2", "/secret", false},
                           {"other", "/secret", false},
                           {"other", "/private", true},
                           {"Morvane2bot", "/", false},  // another token: the "*" group
                       });
  // No group for the agent and none for "*": no rules.
  EXPECT_TRUE(TRobotsRules::Parse("User-agent: a\nDisallow: /\n").Allows("/x"));
}

TEST(Robots, LinesThatAreNoRuleAreSkipped) {
  ExpectVerdicts(
      "\xEF\xBB\xBF"
      "Disallow: /before-any-group\r\n"
      "User-agent: *\r\n"
      "Sitemap: http://a.org/map.xml\r"
      "Disallow:\n"  // an empty rule
      "Disallow /no-colon\n"
      "Crawl-delay: 10\n"
      "\x01\x02\xFF\xFE binary: junk\n"
      "Disallow: private\n"  // a path without its slash
      "DISALLOW: /Shout\n",
      {
          {"x", "/before-any-group", true},
          {"x", "/no-colon", true},
          {"x", "/private/x", false},
          {"x", "/Shout", false},
          {"x", "/shout", true},  // paths keep their case
      });
}

TEST(Robots, RobotsTxtItselfIsAlwaysAllowed) {
  EXPECT_TRUE(TRobotsRules::Parse("User-agent: *\nDisallow: /\n").Allows("/robots.txt"));
  const TRobotsRules closed = TRobotsRules::DisallowAll("closed");
  EXPECT_TRUE(closed.Allows("/robots.txt"));
  EXPECT_FALSE(closed.Allows("/"));
  EXPECT_EQ(closed.Refusal(), "closed");
}

TFetchedPage Answer(long status, std::string body, bool partial = false) {
  TFetchedPage page;
  page.ok = true;
  page.status = status;
  page.body = std::move(body);
  page.partial = partial;
  return page;
}

TEST(Robots, WhatEachAnswerGives) {
  const std::string closed = "User-agent: *\nDisallow: /\n";
  EXPECT_FALSE(RulesFromAnswer(Answer(200, closed)).Allows("/x"));
  // 4xx: no robots.txt, so no rules, whatever the body says
  for (long status : {400, 401, 403, 404, 410, 429})
    EXPECT_TRUE(RulesFromAnswer(Answer(status, closed)).Allows("/x")) << status;
  // a redirect still standing after the ones followed: unavailable
  TFetchedPage redirects = Answer(301, "");
  redirects.ok = false;
  redirects.error = "The address redirects more than 5 times";
  EXPECT_TRUE(RulesFromAnswer(redirects).Allows("/x"));
  // 5xx or no answer: everything disallowed, with the reason
  for (long status : {500, 503}) {
    const TRobotsRules rules = RulesFromAnswer(Answer(status, ""));
    EXPECT_FALSE(rules.Allows("/x")) << status;
    EXPECT_NE(rules.Refusal().find(StatusText(status)), std::string::npos) << rules.Refusal();
  }
  TFetchedPage unreachable;
  unreachable.error = "Could not connect to server";
  const TRobotsRules rules = RulesFromAnswer(unreachable);
  EXPECT_FALSE(rules.Allows("/x"));
  EXPECT_NE(rules.Refusal().find("Could not connect"), std::string::npos) << rules.Refusal();
}

TEST(Robots, ALineCutByTheBoundIsDropped) {
  // "Disallow: /private" cut to "Disallow: /" would close the whole site.
  std::string head = "User-agent: *\n";
  head += std::string(MostRobotsBytes - head.size() - 12, '#') + "\nDisallow: /";
  ASSERT_EQ(head.size(), MostRobotsBytes);
  EXPECT_TRUE(RulesFromAnswer(Answer(200, head, true)).Allows("/x"));
  EXPECT_FALSE(RulesFromAnswer(Answer(200, head, false)).Allows("/x"));
}

TEST(Robots, AFileThatEndedEarlyIsOneThatCouldNotBeReached) {
  // Its time ran out, or it stalled: the site is taken as closed.
  TFetchedPage dripped = Answer(200, "User-agent: *\nDisallow: /private\n", true);
  dripped.partial_cause = "The download took longer than 30 seconds";
  const TRobotsRules rules = RulesFromAnswer(dripped);
  EXPECT_FALSE(rules.Allows("/x"));
  EXPECT_NE(rules.Refusal().find("longer than 30 seconds"), std::string::npos) << rules.Refusal();
}

TEST(Robots, ManyWildcardsCostOnePassEach) {
  // Between "*"s the pieces are found left to right, so a rule of many
  // "*"s against a long path takes no backtracking.
  std::string rule = "/";
  for (int i = 0; i < 1000; ++i) rule += "a*";
  rule += "b";
  const std::string path = "/" + std::string(100000, 'a');
  const TRobotsRules rules = TRobotsRules::Parse("User-agent: *\nDisallow: " + rule + "\n");
  EXPECT_TRUE(rules.Allows(path));
  EXPECT_FALSE(rules.Allows(path + "b"));
}

}  // namespace
}  // namespace morvane
