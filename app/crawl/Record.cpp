// Writing records. Texts come decoded to UTF-8, but an address as read may
// hold any bytes; JSON output replaces what is not UTF-8 rather than fail.
#include "app/crawl/Record.h"

#include <nlohmann/json.hpp>

#include <array>
#include <ctime>
#include <unordered_set>

#include "app/RussianText.h"
#include "app/StartRequest.h"

namespace morvane {

namespace {

using TJson = nlohmann::ordered_json;

TJson OrNull(const std::optional<std::string>& text) { return text ? TJson(*text) : TJson(nullptr); }

std::string Dumped(const TJson& json) {
  return json.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

void DropRepeatsIn(std::vector<std::string>& list) {
  std::unordered_set<std::string> seen;
  std::erase_if(list, [&](const std::string& value) { return !seen.insert(value).second; });
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

constexpr std::string_view CsvLineEnd = "\r\n";

void AppendRow(std::string& out, std::string_view address, std::string_view kind,
               std::string_view value) {
  out += CsvField(address);
  out += ',';
  out += kind;
  out += ',';
  out += CsvField(value);
  out += CsvLineEnd;
}

}  // namespace

std::string ReasonInRussian(const TPageRecord& record, const TFetchSettings& bounds) {
  if (!record.reason) return "";
  switch (record.reason_code) {
    case TReasonCode::HttpStatus:
      return HttpStatusInRussian(record.status.value_or(0));
    case TReasonCode::CutOff:
      return *record.reason;  // PartialPageReason, in Russian already
    case TReasonCode::Address:
      if (record.reason == AddressRefusedReason) return *record.reason;
      return "Обход идёт только по адресам http и https";
    default:
      return DownloadFailureInRussian(record.Reason(), record.final_address, bounds);
  }
}

void DropRepeats(TPageRecord& record) {
  DropRepeatsIn(record.email);
  DropRepeatsIn(record.url);
  DropRepeatsIn(record.javascript);
}

std::string JsonLine(const TPageRecord& record) {
  TJson json = TJson::object();
  json["address"] = record.address;
  json["final_address"] = record.final_address;
  json["depth"] = record.depth;
  json["status"] = record.status ? TJson(*record.status) : TJson(nullptr);
  json["charset"] = OrNull(record.charset);
  json["email"] = record.email;
  json["url"] = record.url;
  json["javascript"] = record.javascript;
  json["description"] = OrNull(record.description);
  json["keywords"] = OrNull(record.keywords);
  json["own"] = OrNull(record.own);
  json["own_error"] = OrNull(record.own_error);
  json["partial"] = record.partial;
  json["reason"] = OrNull(record.reason);
  json["reason_code"] = record.reason ? TJson(ReasonWord(record.reason_code)) : TJson(nullptr);
  json["fetched_at"] = record.fetched_at ? TJson(UtcTimeText(*record.fetched_at)) : TJson(nullptr);
  json["rendered"] = record.rendered;
  json["links"] = record.links;
  if (record.source) json["source"] = *record.source;
  return Dumped(json) + "\n";
}

namespace {

std::optional<std::string> TextOrNull(const TJson& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  return found->get<std::string>();
}

TReasonCode ReasonCodeOf(std::string_view word) {
  for (const TReasonCode code : AllReasonCodes)
    if (ReasonWord(code) == word) return code;
  return TReasonCode::Other;
}

// The moment UtcTimeText wrote, or nullopt.
std::optional<TWallClock::time_point> MomentOf(const std::string& text) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (!end || *end != '\0') return std::nullopt;
  return TWallClock::from_time_t(timegm(&parts));
}

}  // namespace

std::optional<TPageRecord> RecordOfJsonLine(std::string_view line) {
  const TJson json = TJson::parse(line, nullptr, false);
  if (!json.is_object() || !json.contains("address")) return std::nullopt;
  try {
    TPageRecord record;
    record.address = json.at("address").get<std::string>();
    record.final_address = json.value("final_address", std::string());
    record.depth = json.value("depth", 0);
    if (const auto status = json.find("status"); status != json.end() && !status->is_null())
      record.status = status->get<long>();
    record.charset = TextOrNull(json, "charset");
    record.email = json.value("email", std::vector<std::string>());
    record.url = json.value("url", std::vector<std::string>());
    record.javascript = json.value("javascript", std::vector<std::string>());
    record.description = TextOrNull(json, "description");
    record.keywords = TextOrNull(json, "keywords");
    record.own = TextOrNull(json, "own");
    record.own_error = TextOrNull(json, "own_error");
    record.partial = json.value("partial", false);
    record.rendered = json.value("rendered", false);
    record.reason = TextOrNull(json, "reason");
    if (const std::optional<std::string> word = TextOrNull(json, "reason_code"))
      record.reason_code = ReasonCodeOf(*word);
    if (const std::optional<std::string> moment = TextOrNull(json, "fetched_at"))
      record.fetched_at = MomentOf(*moment);
    record.links = json.value("links", std::vector<std::string>());
    if (const std::optional<std::string> source = TextOrNull(json, "source"))
      record.source = std::make_shared<const std::string>(*source);
    return record;
  } catch (const TJson::exception&) {
    return std::nullopt;  // a key of another type
  }
}

std::string AsRecordText(std::string_view text) {
  return TJson::parse(Dumped(TJson(std::string(text)))).get<std::string>();
}

std::string CsvHeader() { return "address,kind,value" + std::string(CsvLineEnd); }

std::string CsvRows(const TPageRecord& record) {
  std::string out;
  if (record.Failed()) {
    AppendRow(out, record.address, "error", *record.reason);
    return out;
  }
  const std::array<std::pair<std::string_view, const std::vector<std::string>*>, 3> lists = {
      {{"email", &record.email}, {"url", &record.url}, {"javascript", &record.javascript}}};
  for (const auto& [kind, list] : lists)
    for (const std::string& value : *list) AppendRow(out, record.address, kind, value);
  const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 3> picks = {
      {{"description", &record.description}, {"keywords", &record.keywords}, {"own", &record.own}}};
  for (const auto& [kind, pick] : picks)
    if (*pick) AppendRow(out, record.address, kind, **pick);
  return out;
}

void TSummary::TIndex::Add(const std::string& value, std::size_t page) {
  const auto [found, added] = position.try_emplace(value, values.size());
  // A map's keys stay where they are, however it grows.
  if (added) values.emplace_back(&found->first, std::vector<std::size_t>());
  std::vector<std::size_t>& pages = values[found->second].second;
  // A page's records come whole, so a repeat on one page is the last entry.
  if (pages.empty() || pages.back() != page) pages.push_back(page);
}

void TSummary::Add(const TPageRecord& record) {
  ++(record.Failed() ? failed_ : pages_);
  if (record.email.empty() && record.url.empty()) return;
  const std::size_t page = addresses_.size();
  addresses_.push_back(record.address);
  for (const std::string& value : record.email) email_.Add(value, page);
  for (const std::string& value : record.url) url_.Add(value, page);
}

std::string TSummary::Json() const {
  const auto object = [this](const TIndex& index) {
    TJson json = TJson::object();
    for (const auto& [value, pages] : index.values) {
      TJson& addresses = json[*value] = TJson::array();
      for (std::size_t page : pages) addresses.push_back(addresses_[page]);
    }
    return json;
  };
  TJson json = TJson::object();
  json["email"] = object(email_);
  json["url"] = object(url_);
  json["pages"] = pages_;
  json["failed"] = failed_;
  return Dumped(json) + "\n";
}

}  // namespace morvane
