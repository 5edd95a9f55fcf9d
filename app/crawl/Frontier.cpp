// TFrontier: the rules of a many-pages run on one thread. Every address is
// kept by its normal form (a batch's by the key the list reader gave it);
// an address is requested from Consider alone, or by a batch line.
#include "app/crawl/Frontier.h"

#include <utility>

#include "app/fetch/Address.h"
#include "app/fetch/Download.h"
#include "app/crawl/LineReader.h"
#include "app/main.h"

namespace morvane {

namespace {

TFetchedPage PageOf(const TRobotsAnswer& answer) {
  TFetchedPage page;
  page.ok = answer.ok;
  page.status = answer.status;
  page.partial = answer.partial;
  page.body = answer.body;
  page.error = answer.error;
  return page;
}

TRobotsAnswer AnswerOf(const TFetchedPage& page) {
  return {page.ok, page.status, page.partial, page.body, page.error};
}

}  // namespace

TFrontier::TFrontier(TFrontierSettings settings, TRunState* state)
    : settings_(std::move(settings)), state_(state) {
  if (!state_) return;
  writer_.emplace(*state_);
  TRunState::TKept kept = state_->TakeKept();
  kept_records_ = kept.records;
  kept_failed_ = kept.failed;
  for (auto& [origin, answer] : kept.robots) {
    TOrigin& known = origins_[origin];
    known.asked = known.known = true;
    known.rules = RulesFromAnswer(PageOf(answer), settings_.robots_agent);
  }
  sitemaps_read_ = kept.sitemaps_read;
  kept_refusals_ = std::move(kept.refused);
  for (auto& entry : kept.addresses) {
    const auto [depth, fate] = entry.second;
    switch (fate) {
      case TFate::Written:
        ++requested_;
        seen_.emplace(entry.first, TSeen{TSeen::THow::Requested, depth});
        break;
      case TFate::Reached:
        seen_.emplace(entry.first, TSeen{TSeen::THow::Requested, depth});
        break;
      case TFate::Requested:
        ++requested_;
        seen_.emplace(entry.first, TSeen{TSeen::THow::Requested, depth});
        unfinished_.push_back(std::move(entry));
        break;
      case TFate::Parked:
        seen_.emplace(entry.first, TSeen{TSeen::THow::Parked, depth});
        unfinished_.push_back(std::move(entry));
        break;
    }
  }
}

void TFrontier::Start(std::string_view start) {
  crawl_ = true;
  // The one address rule of every mode; a crawl then needs http or https.
  const std::string address = AddressForRequest(start);
  if (!LooksLikeAddress(address))
    return Refuse(std::string(start), 0, {std::string(AddressRefusedReason), TReasonCode::Address});
  const std::optional<TAddress> normal = NormalAddress(WithScheme(address));
  if (!normal) return Refuse(std::string(start), 0, {NotNormalReason(WithScheme(address)), TReasonCode::Address});
  scope_.emplace(settings_.scope, *normal);
  start_origin_ = normal->origin;
  ShareScopeRobots();
  // A resumed crawl goes on in the order its addresses were first taken.
  for (auto& [text, fate] : std::exchange(unfinished_, {})) {
    if (fate.second == TFate::Requested) {
      seen_[text].id = Ask({RequestKind::Page, text, text, fate.first});
    } else if (const std::optional<TAddress> parked = NormalAddress(text)) {
      Consider(*parked, fate.first);
    }
  }
  if (Wanted(normal->text)) Consider(*normal, 0);
  // The sitemaps wait for the start's robots.txt, unless it is known.
  if (settings_.sitemaps && !sitemaps_read_) {
    if (settings_.ignore_robots)
      SeekSitemaps(nullptr);
    else if (const auto origin = origins_.find(start_origin_); origin != origins_.end() && origin->second.known)
      SeekSitemaps(&origin->second.rules);
  }
}

void TFrontier::Listed(std::string line) {
  if (cancelling_) return;
  TListLine read = ReadListLine(line);
  switch (read.kind) {
    case TListLine::Kind::Skipped:
      return;
    case TListLine::Kind::Refused:
      return Refuse(std::move(line), settings_.level, {std::move(read.reason), TReasonCode::Address});
    case TListLine::Kind::Requested:
      if (seen_.try_emplace(read.key, TSeen{TSeen::THow::Requested, settings_.level}).second)
        Ask({RequestKind::Page, std::move(line), std::move(read.address), settings_.level},
            std::move(read.key));
      return;
  }
}

// Nothing more is considered once max_pages are requested, and nothing twice.
bool TFrontier::Wanted(const std::string& address) const {
  return !cancelling_ && requested_ < settings_.max_pages && !seen_.count(address);
}

void TFrontier::Consider(const TAddress& address, int depth) {
  if (cancelling_ || requested_ >= settings_.max_pages) return;
  if (!settings_.ignore_robots) {
    TOrigin& origin = origins_[address.origin];
    if (!origin.known) {
      if (!std::exchange(origin.asked, true)) AskRobots(address.origin);
      if (seen_.emplace(address.text, TSeen{TSeen::THow::Parked, depth}).second && state_)
        changes_.Took(address.text, depth, TFate::Parked);
      origin.parked.emplace_back(address, depth);
      ++parked_;
      return;
    }
    if (!origin.rules.Allows(address.PathAndQuery())) {
      // The start gets a record, so that the person learns why nothing came.
      if (depth == 0) Refuse(address.text, 0, {origin.rules.Refusal(), TReasonCode::Robots});
      return;
    }
  }
  if (state_) changes_.Took(address.text, depth, TFate::Requested);
  ++requested_;
  const std::uint64_t id = Ask({RequestKind::Page, address.text, address.text, depth});
  seen_[address.text] = {TSeen::THow::Requested, depth, id};
}

// Until its answer comes, a page found nearer the start than before is
// asked for at the nearer depth; parked, it is considered at it.
void TFrontier::Nearer(const std::string& address, int depth) {
  const auto seen = seen_.find(address);
  if (seen == seen_.end() || seen->second.depth <= depth) return;
  const bool requested = seen->second.how == TSeen::THow::Requested;
  if (requested) {
    const auto asked = asked_.find(seen->second.id);
    if (asked == asked_.end()) return;  // written, or never asked for by itself
    asked->second.asked.depth = depth;
  }
  seen->second.depth = depth;
  if (state_) changes_.Took(address, depth, requested ? TFate::Requested : TFate::Parked);
}

void TFrontier::AskRobots(const std::string& origin) {
  Ask({RequestKind::Robots, origin, origin + "/robots.txt", 0});
}

std::uint64_t TFrontier::Ask(TAsked asked, std::string key, bool listed_by_index) {
  const std::uint64_t id = next_id_++;
  requests_.push_back({id, asked.requested, asked.kind});
  asked_.emplace(id, TPageAsked{std::move(asked), std::move(key), listed_by_index});
  return id;
}

const TFrontier::TAsked* TFrontier::Asked(std::uint64_t id) const {
  const auto found = asked_.find(id);
  return found == asked_.end() ? nullptr : &found->second.asked;
}

void TFrontier::RobotsCame(std::uint64_t id, const TFetchedPage& answer) {
  const auto found = asked_.find(id);
  if (found == asked_.end() || found->second.asked.kind != RequestKind::Robots) return;
  const std::string name = std::move(found->second.asked.address);
  asked_.erase(found);
  TOrigin& origin = origins_[name];
  origin.known = true;
  origin.rules = RulesFromAnswer(answer, settings_.robots_agent);
  ShareScopeRobots();
  if (state_) changes_.Robots(name, AnswerOf(answer));
  if (settings_.sitemaps && !sitemaps_read_ && name == start_origin_) SeekSitemaps(&origin.rules);
  const std::vector<std::pair<TAddress, int>> parked = std::exchange(origin.parked, {});
  parked_ -= parked.size();
  // One that a redirect reached meanwhile is requested already; one found
  // nearer meanwhile goes at the nearer depth.
  for (const auto& parked_address : parked)
    if (const TSeen seen = seen_[parked_address.first.text]; seen.how != TSeen::THow::Requested)
      Consider(parked_address.first, seen.depth);
}

// Once the robots.txt of the scope's origin is known, its rules are there
// for other threads: they are never set again, and the map keeps them where
// they are.
void TFrontier::ShareScopeRobots() {
  if (!scope_ || settings_.ignore_robots || scope_robots_.load()) return;
  const auto origin = origins_.find(scope_->Origin());
  if (origin != origins_.end() && origin->second.known) scope_robots_.store(&origin->second.rules);
}

// The start's sitemaps: those robots.txt names, else /sitemap.xml where
// robots.txt (if read) allows it.
void TFrontier::SeekSitemaps(const TRobotsRules* robots) {
  if (settings_.depth < 1) return;  // their pages are at depth 1
  if (robots)
    for (const std::string& listed : robots->Sitemaps())
      if (const std::optional<TAddress> address = NormalAddress(listed)) sitemaps_.Add(address->text, false);
  constexpr std::string_view Guess = "/sitemap.xml";
  if (sitemaps_.Empty() && (!robots || robots->Allows(Guess)))
    sitemaps_.Add(start_origin_ + std::string(Guess), false);
  AskNextSitemap();
}

void TFrontier::AskNextSitemap() {
  if (cancelling_) return;
  std::optional<TSitemapFiles::TFile> file;
  if (requested_ < settings_.max_pages) file = sitemaps_.Next();
  if (!file) {
    // None left, or none would add a page: the sitemaps are done with.
    if (sitemaps_.Empty() || requested_ >= settings_.max_pages) {
      sitemaps_read_ = true;
      if (state_) changes_.SitemapsRead();
    }
    return;
  }
  Ask({RequestKind::Sitemap, file->address, file->address, 1}, {}, file->listed_by_index);
}

void TFrontier::SitemapCame(std::uint64_t id, const TFetchedPage& page) {
  const auto found = asked_.find(id);
  if (found == asked_.end() || found->second.asked.kind != RequestKind::Sitemap) return;
  const std::string file = std::move(found->second.asked.address);
  const bool listed_by_index = found->second.listed_by_index;
  asked_.erase(found);
  sitemaps_.Came();
  const auto note = [&](const std::string& what) { notes_.push_back("sitemap " + file + ": " + what); };
  if (!page.ok || page.status >= 400) {
    note("not read (" + (page.ok ? StatusText(page.status) : page.error) + ")");
  } else {
    const TSitemap sitemap = ReadSitemap(page.body);
    if (!sitemap.problem.empty()) note(sitemap.problem);
    const std::optional<TAddress> index = NormalAddress(page.final_address);
    for (const std::string& location : sitemap.locations) {
      const std::optional<TAddress> address = NormalAddress(location);
      if (!address) continue;
      if (sitemap.kind == TSitemap::TKind::UrlSet) {
        if (!scope_->Contains(*address)) continue;
        if (Wanted(address->text))
          Consider(*address, 1);
        else
          Nearer(address->text, 1);
      } else if (!listed_by_index && index && address->origin == index->origin) {
        sitemaps_.Add(address->text, true);
      }
    }
    if (sitemap.kind == TSitemap::TKind::Index && listed_by_index)
      note("an index listed by an index, which is not read");
  }
  AskNextSitemap();
}

std::optional<TReason> TFrontier::Redirect(std::uint64_t id, const std::string& target) {
  if (!crawl_) return std::nullopt;
  const std::optional<TAddress> normal = NormalAddress(target);
  if (!normal)
    return TReason{"Redirects to " + target + ", which is no http or https address",
                   TReasonCode::Redirects};
  if (!scope_->Contains(*normal))
    return TReason{"Redirects to " + normal->text + ", outside the crawl's scope", TReasonCode::Scope};
  if (!settings_.ignore_robots) {
    const auto origin = origins_.find(normal->origin);
    if (origin != origins_.end() && origin->second.known &&
        !origin->second.rules.Allows(normal->PathAndQuery()))
      return TReason{"Redirects to " + normal->text + ", which robots.txt disallows",
                     TReasonCode::Robots};
  }
  const auto found = asked_.find(id);
  const int depth = found != asked_.end() ? found->second.asked.depth : 0;
  const auto [seen, added] = seen_.try_emplace(normal->text, TSeen{TSeen::THow::Requested, depth});
  if (!added && seen->second.how == TSeen::THow::Requested)
    return TReason{"Redirects to " + normal->text + ", which this crawl requests on its own",
                   TReasonCode::Other};
  seen->second = {TSeen::THow::Requested, depth};
  if (state_ && found != asked_.end()) changes_.Reached(normal->text, depth, found->second.asked.address);
  return std::nullopt;
}

bool TFrontier::Follows(const TAddress& link, int depth) const {
  return crawl_ && depth < settings_.depth && scope_->Contains(link);
}

void TFrontier::Finished(std::uint64_t id, const TPageRecord& record, std::span<const std::size_t> follow) {
  const auto found = asked_.find(id);
  if (found == asked_.end() || found->second.asked.kind != RequestKind::Page) return;
  const TPageAsked asked = std::move(found->second);
  asked_.erase(found);
  if (state_) {
    const std::string& key = asked.key.empty() ? asked.asked.address : asked.key;
    // The summary's values, where it is kept and the page has any.
    const bool values = state_->KeepsSummary() && !(record.email.empty() && record.url.empty());
    const TKeptRecord kept =
        values ? TKeptRecord{record.address, record.Failed(), record.email, record.url} : TKeptRecord();
    changes_.Wrote(key, record.Failed(), values ? &kept : nullptr);
  }
  // A followed link is in the scope, so its origin is the scope's.
  for (const std::size_t link : follow) {
    const std::string& address = record.links[link];
    if (Wanted(address))
      Consider({address, scope_->Origin()}, record.depth + 1);
    else
      Nearer(address, record.depth + 1);
  }
}

void TFrontier::Abandoned(std::uint64_t id) { asked_.erase(id); }

void TFrontier::Refuse(std::string address, int depth, TReason reason) {
  if (state_) {
    // The earlier part of the run wrote this address's first records.
    const std::size_t occurrence = ++refusal_counts_[address];
    const auto kept = kept_refusals_.find(address);
    if (kept != kept_refusals_.end() && occurrence <= kept->second) return;
    refusal_occurrences_.push_back(occurrence);
  }
  refusals_.push_back({std::move(address), depth, std::move(reason)});
}

std::vector<TFrontier::TRefusal> TFrontier::TakeRefusals() {
  if (state_)
    for (std::size_t i = 0; i < refusals_.size(); ++i)
      changes_.Refused(refusals_[i].address, refusal_occurrences_[i], true, nullptr);
  refusal_occurrences_.clear();
  return std::exchange(refusals_, {});
}

// What never went out is dropped without a record: only the downloads
// under way end as cancelled, each with its own.
void TFrontier::Cancel(const std::deque<TDownloadRequest>& never_started) {
  cancelling_ = true;
  for (const TDownloadRequest& request : never_started) asked_.erase(request.id);
  // robots.txt and sitemaps under way: their answers are of no use now
  for (auto entry = asked_.begin(); entry != asked_.end();)
    entry = entry->second.asked.kind != RequestKind::Page ? asked_.erase(entry) : std::next(entry);
  sitemaps_.Clear();
  for (const TDownloadRequest& request : std::exchange(requests_, {})) asked_.erase(request.id);
  for (auto& [name, origin] : origins_) origin.parked.clear();
  parked_ = 0;
}

void TFrontier::Commit(const std::optional<TOutputMark>& output) {
  if (!state_) return;
  if (output) changes_.Output(*output);
  writer_->Commit(std::exchange(changes_, {}));
}

void TFrontier::End(const std::optional<TOutputMark>& output, bool complete) {
  if (!state_) return;
  if (complete && !cancelling_) changes_.Finished();
  Commit(output);
  writer_->Flush();
}

}  // namespace morvane
