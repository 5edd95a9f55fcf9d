// Writing records. Texts come decoded to UTF-8, but an address as read may
// hold any bytes; JSON output replaces what is not UTF-8 rather than fail.
#include "app/crawl/Record.h"

#include <nlohmann/json.hpp>

#include <array>
#include <ctime>
#include <sstream>
#include <unordered_set>

#include "app/page/PageJson.h"
#include "app/text/UtcTime.h"
#include "app/fetch/Address.h"
#include "app/fetch/RussianText.h"

namespace morvane {

namespace {

// Walks the list once and keeps the first of each value in its place: a, b, a becomes a, b. seen
// holds views of the strings in kept, not copies.
void DropRepeatsIn(std::vector<std::string>& list) {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> kept;
  // Room for the whole list up front means kept never reallocates. Growing would move the strings,
  // and a short one takes its characters along, which would leave the views in seen dangling.
  kept.reserve(list.size());
  for (std::string& value : list)
    if (!seen.count(value)) {
      kept.push_back(std::move(value));
      // The view has to be of the kept string, since value has just been moved from.
      seen.insert(kept.back());
    }
  list = std::move(kept);
}

// Cells a spreadsheet reads as a formula begin with one of these (OWASP's
// list for CSV injection).
bool LooksLikeFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A CSV field, quoted when it holds a comma, a quote or a line break, and
// with a leading ' where a spreadsheet would take it for a formula.
void WriteCsvField(std::string_view text, TCsvCells cells, std::ostream& out) {
  // The guard goes inside the quotes, so that it is part of the cell's text: guarded, =a"b is
  // written as "'=a""b".
  const bool guard = cells == TCsvCells::Guarded && LooksLikeFormula(text);
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (quote) out << '"';
  if (guard) out << '\'';
  if (!quote) {
    out << text;
    return;
  }
  // Each round writes up to and including the next quote, adds a second one and cuts that part
  // off. What follows the last quote goes out below with the closing one.
  for (std::size_t quote_at; (quote_at = text.find('"')) != std::string_view::npos;
       text.remove_prefix(quote_at + 1))
    out << text.substr(0, quote_at + 1) << '"';
  out << text << '"';
}

constexpr std::string_view CsvLineEnd = "\r\n";

// kind goes out as it stands, so it has to be a word without commas, quotes or line breaks.
void WriteRow(std::string_view address, std::string_view kind, std::string_view value, TCsvCells cells,
              std::ostream& out) {
  WriteCsvField(address, cells, out);
  out << ',' << kind << ',';
  WriteCsvField(value, cells, out);
  out << CsvLineEnd;
}

}  // namespace

std::string ReasonInRussian(const TPageRecord& record, const TFetchSettings& bounds) {
  if (!record.reason) return "";
  switch (record.reason_code) {
    case TReasonCode::HttpStatus:
      return HttpStatusInRussian(record.status.value_or(0));
    case TReasonCode::CutOff:
      return "Страница получена не полностью — " + EarlyEndInRussian(record.Reason().curl_code);
    case TReasonCode::Address:
      // Two refusals share the code Address, and only the reason's text tells them apart.
      if (record.reason == AddressRefusedReason) return std::string(AddressRefusedInRussian);
      return "Обход идёт только по адресам http и https";
    default:
      return DownloadFailureInRussian(record.Reason(), record.final_address, bounds);
  }
}

// links is left as it is.
void DropRepeats(TPageRecord& record) {
  DropRepeatsIn(record.email);
  DropRepeatsIn(record.url);
  DropRepeatsIn(record.javascript);
}

// The keys written here and those RecordOfJsonLine reads have to change together. curl_code,
// refused_target and own_error_shown are not passed on, so a record read back has their defaults.
void WriteJsonLine(const TPageRecord& record, std::ostream& out, TSourceInLine source) {
  TJsonWriter json(out, TJsonWriter::TLayout::Line);
  WriteAddresses(json, record.address, record.final_address);
  json.Number("depth", record.depth);
  WriteStatus(json, record.status);
  WriteCharset(json, record.charset);
  WriteMatches(json, record.email, record.url, record.javascript);
  json.Text("description", record.description);
  json.Text("keywords", record.keywords);
  json.Text("own", record.own);
  WriteOwnError(json, record.own_error);
  WriteOutcome(json, record.partial, record.reason, record.reason_code, record.fetched_at, record.rendered);
  json.List("links", record.links);
  // With Left neither branch runs, so the key is missing even when the record holds a source.
  // Written leaves it out only when there is none.
  if (record.source && source != TSourceInLine::Left)
    json.Text("source", std::string_view(*record.source));
  else if (source == TSourceInLine::Every)
    json.Text("source", std::nullopt);
  json.End();
}

std::string JsonLine(const TPageRecord& record) {
  std::ostringstream out;
  WriteJsonLine(record, out);
  // str() on an rvalue stream hands over its buffer instead of copying it.
  return std::move(out).str();
}

namespace {

using TJson = nlohmann::ordered_json;

// A missing key and a null one both give nullopt. A value of another type throws from get, which
// RecordOfJsonLine catches.
std::optional<std::string> TextOrNull(const TJson& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  return found->get<std::string>();
}

TReasonCode ReasonCodeOf(std::string_view word) {
  for (const TReasonCode code : AllReasonCodes)
    if (ReasonWord(code) == word) return code;
  // An unknown word still leaves the record readable, with the general code.
  return TReasonCode::Other;
}

// The moment UtcTimeText wrote, or nullopt.
std::optional<TWallClock::time_point> MomentOf(const std::string& text) {
  // Zeroed first, as strptime need not fill every field. The text must match to its end, and
  // timegm reads the parts as UTC, where mktime would take them as local time.
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (!end || *end != '\0') return std::nullopt;
  return TWallClock::from_time_t(timegm(&parts));
}

}  // namespace

std::optional<TPageRecord> RecordOfJsonLine(std::string_view line) {
  // With exceptions off, a malformed line gives a discarded value, which is no object and so fails
  // the next check. Only address is required; other missing keys fall back to defaults.
  const TJson json = TJson::parse(line, nullptr, false);
  if (!json.is_object() || !json.contains("address")) return std::nullopt;
  try {
    TPageRecord record;
    record.address = json.at("address").get<std::string>();
    record.final_address = json.value("final_address", std::string());
    record.depth = json.value("depth", 0);
    // Looked up by hand because status may be null, and value() uses its default only for a
    // missing key.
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
    // A moment that does not parse leaves fetched_at empty and keeps the record.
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

// Goes through the same writer as the records and back through the parser, so both replace bytes
// alike. This parse throws on bad JSON, so it counts on WriteJsonString writing a whole JSON
// string.
std::string AsRecordText(std::string_view text) {
  std::ostringstream written;
  WriteJsonString(text, written);
  return TJson::parse(written.str()).get<std::string>();
}

std::string CsvHeader() { return "address,kind,value" + std::string(CsvLineEnd); }

// Failed() implies a reason, so it can be dereferenced here. A partial page takes the other path:
// its values are written and its reason is not. A page with no values gives no row.
void WriteCsvRows(const TPageRecord& record, TCsvCells cells, std::ostream& out) {
  if (record.Failed()) {
    WriteRow(record.address, "error", *record.reason, cells, out);
    return;
  }
  // Pointers into record, so that no list is copied.
  const std::array<std::pair<std::string_view, const std::vector<std::string>*>, 3> lists = {
      {{"email", &record.email}, {"url", &record.url}, {"javascript", &record.javascript}}};
  for (const auto& [kind, list] : lists)
    for (const std::string& value : *list) WriteRow(record.address, kind, value, cells, out);
  const std::array<std::pair<std::string_view, const std::optional<std::string>*>, 3> picks = {
      {{"description", &record.description}, {"keywords", &record.keywords}, {"own", &record.own}}};
  for (const auto& [kind, pick] : picks)
    if (*pick) WriteRow(record.address, kind, **pick, cells, out);
}

std::string CsvRows(const TPageRecord& record, TCsvCells cells) {
  std::ostringstream out;
  WriteCsvRows(record, cells, out);
  return std::move(out).str();
}

// position maps a value to its index in values, and a new value gets the current size because it
// is appended next. With a and b on page 0 and a on page 1, values holds a: 0, 1 and b: 0.
void TSummary::TIndex::Add(const std::string& value, std::size_t page) {
  const auto [found, added] = position.try_emplace(value, values.size());
  // A map's keys stay where they are, however it grows.
  if (added) values.emplace_back(&found->first, std::vector<std::size_t>());
  std::vector<std::size_t>& pages = values[found->second].second;
  // A page's records come whole, so a repeat on one page is the last entry.
  if (pages.empty() || pages.back() != page) pages.push_back(page);
}

// Each record counts as either failed or grabbed, but its values are indexed in both cases.
void TSummary::Add(const TPageRecord& record) {
  ++(record.Failed() ? failed_ : pages_);
  AddValues(record.address, record.email, record.url);
}

// Adds to the counts, so records added before it still count.
void TSummary::Resume(std::size_t pages, std::size_t failed) {
  pages_ += pages;
  failed_ += failed;
}

// Each call that brings values takes a new place in addresses_, even for an address seen before. A
// page's values must therefore come in one call, or its address is listed twice under a value they
// share.
void TSummary::AddValues(const std::string& address, const std::vector<std::string>& email,
                         const std::vector<std::string>& url) {
  if (email.empty() && url.empty()) return;
  const std::size_t page = addresses_.size();
  addresses_.push_back(address);
  for (const std::string& value : email) email_.Add(value, page);
  for (const std::string& value : url) url_.Add(value, page);
}

// Page numbers turn back into addresses only here. One value a on one page p gives
// {"email":{"a":["p"]},"url":{},"pages":1,"failed":0}.
void TSummary::Write(std::ostream& out) const {
  const auto object = [&](std::string_view key, const TIndex& index) {
    out << '"' << key << "\":{";
    for (std::size_t i = 0; i < index.values.size(); ++i) {
      const auto& [value, pages] = index.values[i];
      if (i > 0) out << ',';
      WriteJsonString(*value, out);
      out << ":[";
      for (std::size_t j = 0; j < pages.size(); ++j) {
        if (j > 0) out << ',';
        WriteJsonString(addresses_[pages[j]], out);
      }
      out << ']';
    }
    out << '}';
  };
  out << '{';
  object("email", email_);
  out << ',';
  object("url", url_);
  out << ",\"pages\":" << pages_ << ",\"failed\":" << failed_ << "}\n";
}

std::string TSummary::Json() const {
  std::ostringstream out;
  Write(out);
  return std::move(out).str();
}

}  // namespace morvane
