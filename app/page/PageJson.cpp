#include "app/page/PageJson.h"

namespace morvane {

void WriteAddresses(TJsonWriter& json, const std::optional<std::string>& address,
                    const std::optional<std::string>& final_address) {
  json.Text("address", address);
  json.Text("final_address", final_address);
}

void WriteMatches(TJsonWriter& json, const std::vector<std::string>& email, const std::vector<std::string>& url,
                  const std::vector<std::string>& javascript) {
  json.List("email", email);
  json.List("url", url);
  json.List("javascript", javascript);
}

void WriteStatus(TJsonWriter& json, std::optional<long> status) { json.Number("status", status); }

void WriteCharset(TJsonWriter& json, const std::optional<std::string>& charset) { json.Text("charset", charset); }

void WriteOwnError(TJsonWriter& json, const std::optional<std::string>& error) { json.Text("own_error", error); }

void WriteOutcome(TJsonWriter& json, bool partial, const std::optional<std::string>& reason, TReasonCode code,
                  const std::optional<TWallClock::time_point>& fetched_at, bool rendered) {
  json.Flag("partial", partial);
  json.Text("reason", reason);
  json.Text("reason_code", reason ? std::optional<std::string>(ReasonWord(code)) : std::nullopt);
  json.Text("fetched_at", fetched_at ? std::optional<std::string>(UtcTimeText(*fetched_at)) : std::nullopt);
  json.Flag("rendered", rendered);
}

}  // namespace morvane
