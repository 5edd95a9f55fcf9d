// Normal addresses, link resolution and the crawl's scope, as tables.
#include <gtest/gtest.h>

#include <thread>

#include "app/crawl/Address.h"

namespace morvane {
namespace {

struct TNormalCase {
  std::string_view address;
  std::string_view normal;  // "" when it is no crawlable address
};

TEST(NormalAddress, OnePageHasOneSpelling) {
  const TNormalCase cases[] = {
      // scheme and host case, default ports, the root path
      {"HTTP://Example.COM:80/a", "http://example.com/a"},
      {"https://example.com:443", "https://example.com/"},
      {"http://example.com:8080/", "http://example.com:8080/"},
      {"http://example.com:/x", "http://example.com/x"},
      // dot segments, escaped ones too
      {"http://a.org/a/./b/../c", "http://a.org/a/c"},
      {"http://a.org/a/%2e%2E/c", "http://a.org/c"},
      // escapes: unreserved ones decoded, the others in upper case
      {"http://a.org/%7euser/%41%2f%3a", "http://a.org/~user/A%2F%3A"},
      {"http://a.org/p?q=%e2%82%ac&r=%2B", "http://a.org/p?q=%E2%82%AC&r=%2B"},
      // what may not stand in an address is escaped
      {"http://a.org/a b\"<>`{|}^", "http://a.org/a%20b%22%3C%3E%60%7B%7C%7D%5E"},
      {"http://a.org/страница", "http://a.org/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0"},
      {"http://a.org/100%", "http://a.org/100%25"},
      {std::string_view("http://a.org/\0b", 15), "http://a.org/%00b"},
      // the fragment goes; an empty query stays (RFC 3986, 6.2.3)
      {"http://a.org/p#part", "http://a.org/p"},
      {"http://a.org/p?#part", "http://a.org/p?"},
      {"http://a.org/page.html?", "http://a.org/page.html?"},
      {"http://a.org/?", "http://a.org/?"},
      {"http://a.org/p?x=1#part", "http://a.org/p?x=1"},
      {"http://a.org/p??", "http://a.org/p??"},
      {"http://a.org/p?x?", "http://a.org/p?x?"},
      // hosts: IDNA, an IPv4 address in any form, IPv6
      {"http://Пример.РФ/", "http://xn--e1afmkfd.xn--p1ai/"},
      {"http://127.1/x", "http://127.0.0.1/x"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://%41.org/", "http://a.org/"},
      {"http://%38/", "http://0.0.0.8/"},
      {"http://\u325A/", "http://0.0.0.30/"},
      // what a browser cuts or drops
      {"  \t http://a.org/x \n", "http://a.org/x"},
      {"http://a.org/x\ty\nz", "http://a.org/xyz"},
      {"http:\\\\a.org\\x\\y", "http://a.org/x/y"},
      // no crawlable address
      {"ftp://a.org/", ""},
      {"mailto:x@a.org", ""},
      {"javascript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"http://", ""},
      {"http://a b.org/", ""},
      {"http://a%25b.org/", ""},
      {"http://a%Db.org/", ""},
      {"http://a%7Fb.org/", ""},
      {"http://a%3Ab.org/", ""},
      {"http://%5B::1%5D/", ""},
      {"http://[fe80::1%25eth0]/", ""},
      {"http://u@[::1%25@x]:81/", ""},
      {std::string_view("http://a\0.org/", 14), ""},
      {"http://a.org:99999/", ""},
      {"/relative/path", ""},
      {"", ""},
  };
  for (const TNormalCase& c : cases) {
    const std::optional<TAddress> address = NormalAddress(c.address);
    // An empty expectation stands for refusal, so one table holds both outcomes; the rest of the
    // loop body reads the address and is left out for such a case.
    if (c.normal.empty()) {
      // The message is built only when the expectation fails, which is just when address holds a
      // value, so address->text is not read from an empty optional.
      EXPECT_FALSE(address) << c.address << " gave " << address->text;
      continue;
    }
    // ASSERT, not EXPECT: it leaves the test at once, where EXPECT would go on to dereference an
    // empty optional.
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(address->text, c.normal) << c.address;
    // normalising again changes nothing
    const std::optional<TAddress> again = NormalAddress(address->text);
    ASSERT_TRUE(again) << c.address;
    EXPECT_EQ(again->text, address->text);
  }
}

// User and password stay in the text but are no part of the origin, while a port other than the
// default stays in both. The scope test below counts on this split: a link with a user name is
// still on the same host.
TEST(NormalAddress, TellsOriginAndPath) {
  const std::optional<TAddress> address = NormalAddress("http://user:pw@A.org:81/d/p?q=1");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->text, "http://user:pw@a.org:81/d/p?q=1");
  EXPECT_EQ(address->origin, "http://a.org:81");
  EXPECT_EQ(address->PathAndQuery(), "/d/p?q=1");
}

TEST(NormalAddress, RefusesAnAddressPastTheBound) {
  const std::string path(MostAddressBytes, 'x');
  EXPECT_FALSE(NormalAddress("http://a.org/" + path));
  EXPECT_TRUE(NormalAddress("http://a.org/" + path.substr(100)));
}

struct TResolveCase {
  std::string_view reference;
  std::string_view resolved;  // "" when it leads to no crawlable address
};

TEST(Resolver, ResolvesAsABrowserDoes) {
  // The base has two directories, a file name and a query, so that the table can tell which parts
  // a reference replaces: "other.html" drops file and query, "?y=2" only the query, and "#top"
  // neither.
  const std::optional<TAddress> base = NormalAddress("http://a.org/d1/d2/page.html?x=1");
  ASSERT_TRUE(base);
  const TResolver resolver(*base);
  const TResolveCase cases[] = {
      {"other.html", "http://a.org/d1/d2/other.html"},
      {"../up.html", "http://a.org/d1/up.html"},
      {"../../../../top.html", "http://a.org/top.html"},
      {"/root", "http://a.org/root"},
      {"?y=2", "http://a.org/d1/d2/page.html?y=2"},
      {"?", "http://a.org/d1/d2/page.html?"},
      {"other.html?", "http://a.org/d1/d2/other.html?"},
      {"", "http://a.org/d1/d2/page.html?x=1"},
      {"#top", "http://a.org/d1/d2/page.html?x=1"},
      {".", "http://a.org/d1/d2/"},
      {"//B.org/x", "http://b.org/x"},
      {"https://a.org:443/s", "https://a.org/s"},
      {"a b.html", "http://a.org/d1/d2/a%20b.html"},
      {"\"quoted\".html", "http://a.org/d1/d2/%22quoted%22.html"},
      {"café.html", "http://a.org/d1/d2/caf%C3%A9.html"},
      {"  spaced.html  ", "http://a.org/d1/d2/spaced.html"},
      {"javascript:void(0)", ""},
      {"JavaScript:alert(1)", ""},
      {"mailto:x@a.org", ""},
      {"tel:+100", ""},
      {"data:text/html,<p>", ""},
      {"ftp://a.org/file", ""},
      {"http://[bad", ""},
      // a zero byte is escaped where escapes are put in normal form; in a
      // host libcurl would read only up to it
      {std::string_view("x\0y", 3), "http://a.org/d1/d2/x%00y"},
      {std::string_view("//b\0.org/x", 10), ""},
  };
  for (const TResolveCase& c : cases) {
    // No cache is passed here, so this table pins the plain answers that the cache test below
    // takes as its yardstick.
    const std::optional<TAddress> address = resolver.Resolve(c.reference);
    if (c.resolved.empty()) {
      EXPECT_FALSE(address) << c.reference << " gave " << address->text;
      continue;
    }
    ASSERT_TRUE(address) << c.reference;
    EXPECT_EQ(address->text, c.resolved) << c.reference;
  }
}

struct TScopeCase {
  std::string_view address;
  bool in_host;
  bool in_prefix;
};

TEST(Resolver, ACacheGivesWhatLibcurlGives) {
  // Every reference against every base, with one cache for all, from four
  // threads at once as a run's workers use it: each answer must be the
  // uncached one, whichever base filled the cache first.
  const char* const bases[] = {
      "http://a.test/dir/page.html",     "http://a.test/dir/other.html?q=1",
      "http://a.test/dir/sub/page.html", "http://a.test/",
      "http://user@a.test/dir/page",     "https://a.test/dir/page.html",
      "http://b.test:8080/dir/page",     "http://a.test/dir",
  };
  const char* const references[] = {
      "x.html", "./x.html", "../x.html", "../../../x", "sub/", "/root", "//c.test/p",
      "", "?only=query", "#fragment", "x.html?q=2#f", "http://d.test/", "HTTP://D.TEST/a/../b",
      "http:relative", "mailto:a@b.c", " spaced \t.html ", "%7Ex", "a%2Fb", "..", ".",
      "x.html#top", "#", "a b#c", "x#%zz", "q?a=1&b=%41",
      // what libcurl reads as a path, not a scheme: one not led by a
      // letter, and one longer than it takes
      "1http://d.test/%41", "hxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxttp://d.test/%41",
  };
  // Declared ahead of the threads and joined on before it goes out of scope. Nothing here locks
  // it, so the cache itself has to bear calls from several threads at once.
  TResolutionCache cache;
  // An ASSERT inside the lambda ends only the thread it fails in; the others run on and the test
  // still counts as failed.
  const auto check = [&] {
    // In the first round the timing of the threads decides who meets a pair first. In the second,
    // each thread asks again for pairs it has already put to the cache.
    for (int round = 0; round < 2; ++round) {
      for (const char* base_text : bases) {
        const std::optional<TAddress> base = NormalAddress(base_text);
        ASSERT_TRUE(base) << base_text;
        const TResolver resolver(*base);
        for (const char* reference : references) {
          const std::optional<TAddress> fresh = resolver.Resolve(reference);
          const std::optional<TAddress> cached = resolver.Resolve(reference, &cache);
          ASSERT_EQ(cached.has_value(), fresh.has_value()) << base_text << " + " << reference;
          if (!fresh) continue;
          EXPECT_EQ(cached->text, fresh->text) << base_text << " + " << reference;
          // Origin and path are checked beside the text, since a cached address could have the
          // right text and still carry parts that belong to another base.
          EXPECT_EQ(cached->origin, fresh->origin) << base_text << " + " << reference;
          EXPECT_EQ(cached->PathAndQuery(), fresh->PathAndQuery()) << base_text << " + " << reference;
        }
      }
    }
  };
  std::vector<std::thread> threads;
  // Each thread gets a copy of the closure, but the copy holds references, so all four work on the
  // one cache and the same tables.
  for (int i = 0; i < 4; ++i) threads.emplace_back(check);
  // The joins must come before the end of the test: the threads use its locals by reference, and
  // destroying a thread that is still joinable terminates the program.
  for (std::thread& thread : threads) thread.join();
}

TEST(Scope, HostAndPrefix) {
  // The start names a file, and the prefix expected from it is its directory with the closing
  // slash, "/docs/". That is why "/docs" and "/docsx/" are on the host but outside the prefix.
  const std::optional<TAddress> start = NormalAddress("http://a.org/docs/index.html");
  ASSERT_TRUE(start);
  const TScope host(ScopeKind::Host, *start);
  const TScope prefix(ScopeKind::Prefix, *start);
  const TScopeCase cases[] = {
      {"http://a.org/docs/other.html", true, true},
      {"http://a.org/docs/sub/deep.html", true, true},
      {"http://a.org/docs/", true, true},
      {"http://a.org/docs", true, false},
      {"http://a.org/docsx/", true, false},
      {"http://a.org/", true, false},
      {"http://A.ORG:80/docs/x", true, true},
      {"https://a.org/docs/x", false, false},
      {"http://a.org:8080/docs/x", false, false},
      {"http://www.a.org/docs/x", false, false},
      {"http://user@a.org/docs/x", true, true},
  };
  for (const TScopeCase& c : cases) {
    const std::optional<TAddress> address = NormalAddress(c.address);
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(host.Contains(*address), c.in_host) << c.address;
    EXPECT_EQ(prefix.Contains(*address), c.in_prefix) << c.address;
  }
}

}  // namespace
}  // namespace morvane
