// What a many-pages run asks for next, and why not: the addresses seen,
// the crawl's scope and depth, max_pages, the waits for each origin's
// robots.txt, the site's sitemaps, the redirect policy, and what a cancel
// leaves. It holds no thread, socket or page: the run feeds it what
// happened (a start, a list line, a robots.txt answer, a sitemap, a
// redirect, a page finished) and takes what it decided (requests to make,
// records of addresses never requested, notes), so every rule can be tried
// without a network. See Run.h for the threads around it, and RunState.h
// for the state it keeps with --state.
//
// With a state, every decision that matters to a resumed run (an address
// taken, its fate, a robots.txt answer, a redirect's target, a record
// written) goes into the changes of the next commit, and a frontier made on
// a state that was resumed starts where the kept one stopped: the pages
// whose records are written are never asked for again, those that were
// asked for and not written are asked for again, the parked ones wait for
// robots.txt again, and a record of an address never requested is not
// written twice.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/fetch/ReasonCode.h"
#include "app/crawl/Address.h"
#include "app/crawl/Downloader.h"
#include "app/crawl/Record.h"
#include "app/crawl/Robots.h"
#include "app/crawl/RunState.h"
#include "app/crawl/Sitemap.h"

namespace morvane {

struct TFrontierSettings {
  // --crawl only
  int depth = 2;                // link hops from the start
  std::size_t max_pages = 100;  // addresses requested at most, robots.txt aside
  ScopeKind scope = ScopeKind::Host;
  bool ignore_robots = false;
  std::string robots_agent = std::string(RobotsAgent);  // the token robots.txt groups are chosen by
  // The in-scope addresses of the site's sitemaps are crawled too, at depth
  // 1 (so none at depth 0), counted in max_pages and held to robots.txt:
  // the sitemaps that the start's robots.txt names, else its origin's
  // /sitemap.xml where robots.txt allows it (with ignore_robots,
  // /sitemap.xml), and those that an index among them names on its own
  // origin (see Sitemap.h), read one at a time.
  bool sitemaps = false;
  // --batch only: the depth its records give (a level of a crawl)
  int level = 0;
};

class TFrontier {
 public:
  // A request made and not yet finished, by its id.
  struct TAsked {
    RequestKind kind = RequestKind::Page;
    std::string address;    // Page: for the record, as read or found; Robots: the origin;
                            // Sitemap: the file
    std::string requested;  // as given to the download
    int depth = 0;
  };
  // A record for an address that is never requested.
  struct TRefusal {
    std::string address;
    int depth = 0;
    TReason reason;
  };

  // Without a state nothing is kept; with one, what it kept is taken over.
  // Its own writer thread commits the changes (TStateWriter).
  explicit TFrontier(TFrontierSettings settings, TRunState* state = nullptr);

  // --crawl: the start, as typed. It sets the scope, which never changes
  // after.
  void Start(std::string_view start);
  // --batch: a line of the list, read as ReadListLine reads it: an
  // address is asked for once however it is spelt, a line that is no
  // address gets a record, a blank line or a comment nothing.
  void Listed(std::string line);

  // What is asked for under id, or nullptr when it is not (any more): its
  // answer is then of no use.
  const TAsked* Asked(std::uint64_t id) const;
  // The robots.txt asked for under id came: the addresses parked for its
  // origin go on.
  void RobotsCame(std::uint64_t id, const TFetchedPage& answer);
  // The sitemap asked for under id came: its pages join the crawl at depth
  // 1 as links do, an index's sitemaps on its own origin are read in turn,
  // and then the next file.
  void SitemapCame(std::uint64_t id, const TFetchedPage& answer);
  // A redirect of the page asked for under id: why not to follow it, or
  // nullopt to follow it (its target then counts as requested).
  std::optional<TReason> Redirect(std::uint64_t id, const std::string& target);
  // Whether a link of a page at depth is followed: within the depth and the
  // scope. It reads only what Start fixed, so workers may ask it while the
  // run's thread goes on.
  bool Follows(const TAddress& link, int depth) const;
  // The page asked for under id has its record, and it was written: the
  // links at the places follow of record.links (those Follows takes) join
  // the crawl one hop further than record.depth. One seen before at a
  // greater depth takes this one until its answer comes (and the links it
  // then leads to one more); one already fetched keeps the depth it had.
  void Finished(std::uint64_t id, const TPageRecord& record, std::span<const std::size_t> follow = {});
  // The page asked for under id ends without a record, to be asked for
  // again by a resumed run (a cancel cut it short).
  void Abandoned(std::uint64_t id);

  // Nothing new is asked for. The requests that never started (given back
  // by the downloads) and the addresses parked for robots.txt are dropped
  // without a record, and the robots.txt answers and sitemaps still to come
  // are of no use; the pages downloading end as they end.
  void Cancel(const std::deque<TDownloadRequest>& never_started);
  bool Cancelling() const { return cancelling_; }
  // Pages cut short by a cancel are better asked for again than written as
  // cancelled: a resumed run will.
  bool Resumes() const { return state_ != nullptr; }

  // What to ask for, in the order decided.
  std::vector<TDownloadRequest> TakeRequests() { return std::exchange(requests_, {}); }
  // Records of addresses never requested, to be written now.
  std::vector<TRefusal> TakeRefusals();
  // What the run has to tell beside its records (a sitemap that could not
  // be read), for the person.
  std::vector<std::string> TakeNotes() { return std::exchange(notes_, {}); }
  // With a state: the changes since the last commit, committed with the
  // output's mark (how far its records go), in one transaction, on the
  // state's writer thread. Throws ERunState when an earlier commit failed.
  void Commit(const std::optional<TOutputMark>& output);
  // The run ended: the last commit, and with complete (the run was not
  // cut short: not cancelled, its list read to the end) the state is
  // finished for good; run again, it asks for nothing. Returns once all is
  // committed; throws as Commit.
  void End(const std::optional<TOutputMark>& output, bool complete);
  // Changes waiting for Commit.
  std::size_t Uncommitted() const { return changes_.Size(); }

  // What the state kept of the records written before: their count, and
  // how many failed.
  std::size_t KeptRecords() const { return kept_records_; }
  std::size_t KeptFailed() const { return kept_failed_; }

  std::size_t Parked() const { return parked_; }
  std::size_t Requested() const { return requested_; }
  const std::optional<TScope>& Scope() const { return scope_; }
  // From any thread: what the robots.txt of the scope's origin says, once
  // it is known (null before, and with ignore_robots). It stays as it is.
  const TRobotsRules* ScopeRobots() const { return scope_robots_.load(); }

 private:
  // What the frontier keeps of an address it took: one waiting for its
  // origin's robots.txt, or one requested (and the id it is asked for
  // under). Others (disallowed, past max_pages) are not kept: they would
  // be judged the same again. Its depth is the shortest known: the answers
  // of parallel downloads come in any order, so a page may be found far
  // from the start before it is found near it.
  struct TSeen {
    enum class THow { Parked, Requested };
    THow how = THow::Parked;
    int depth = 0;
    std::uint64_t id = NotAsked;
  };
  static constexpr std::uint64_t NotAsked = ~std::uint64_t{0};
  // What robots.txt says for one origin, and the addresses waiting for it.
  struct TOrigin {
    bool asked = false;
    bool known = false;
    TRobotsRules rules;
    std::vector<std::pair<TAddress, int>> parked;
  };
  // An asked-for page's key in the seen set, when it is not its address;
  // whether an asked-for sitemap was listed by an index.
  struct TPageAsked {
    TAsked asked;
    std::string key;
    bool listed_by_index = false;
  };

  bool Wanted(const std::string& address) const;
  void Consider(const TAddress& address, int depth);
  void AskRobots(const std::string& origin);
  void ShareScopeRobots();
  void SeekSitemaps(const TRobotsRules* robots);
  void AskNextSitemap();
  void Nearer(const std::string& address, int depth);
  std::uint64_t Ask(TAsked asked, std::string key = {}, bool listed_by_index = false);
  void Refuse(std::string address, int depth, TReason reason);

  const TFrontierSettings settings_;
  TRunState* const state_;
  bool crawl_ = false;
  bool cancelling_ = false;
  std::optional<TScope> scope_;
  std::string start_origin_;
  std::unordered_map<std::string, TSeen> seen_;
  std::map<std::uint64_t, TPageAsked> asked_;
  std::map<std::string, TOrigin> origins_;
  std::atomic<const TRobotsRules*> scope_robots_{nullptr};  // the rules of the scope's origin in origins_
  std::uint64_t next_id_ = 0;
  std::size_t requested_ = 0;
  std::size_t parked_ = 0;
  std::vector<TDownloadRequest> requests_;
  std::vector<TRefusal> refusals_;
  std::vector<std::string> notes_;
  TSitemapFiles sitemaps_;
  // Every sitemap was read (or no more will be): a resumed run reads none.
  bool sitemaps_read_ = false;
  // With a state: the records of addresses never requested that the state
  // kept and that this run made, by address; which occurrence each refusal
  // waiting in refusals_ is; the addresses a resumed crawl goes on with, in
  // the order first taken; the changes not yet committed.
  std::unordered_map<std::string, std::size_t> kept_refusals_, refusal_counts_;
  std::vector<std::size_t> refusal_occurrences_;
  std::size_t kept_records_ = 0, kept_failed_ = 0;
  std::vector<std::pair<std::string, std::pair<int, TFate>>> unfinished_;
  TStateChanges changes_;
  std::optional<TStateWriter> writer_;
};

}  // namespace morvane
