// The members a page's JSON has in both its forms, each written here alone:
// a record's line (morvane2-grab --batch and --crawl, the crawl dialog's
// saves) and the object of morvane2-grab --json and the window's saves.
// Each form writes its members in its own order (RequestRecord.h,
// crawl/Record.h); a value means the same in both.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/fetch/ReasonCode.h"
#include "app/text/JsonText.h"
#include "app/text/UtcTime.h"

namespace morvane {

// "address" as given or read, "final_address" after redirects.
void WriteAddresses(TJsonWriter& json, const std::optional<std::string>& address,
                    const std::optional<std::string>& final_address);
// "email", "url", "javascript": one element per match.
void WriteMatches(TJsonWriter& json, const std::vector<std::string>& email, const std::vector<std::string>& url,
                  const std::vector<std::string>& javascript);
// "status": the HTTP status, or null.
void WriteStatus(TJsonWriter& json, std::optional<long> status);
// "charset": the set the page was read in, or null.
void WriteCharset(TJsonWriter& json, const std::optional<std::string>& charset);
// "own_error": the own pattern's failure, or null.
void WriteOwnError(TJsonWriter& json, const std::optional<std::string>& error);
// "partial", "reason", "reason_code" (null beside no reason), "fetched_at"
// (UTC, ISO 8601, or null) and "rendered": how the page came.
void WriteOutcome(TJsonWriter& json, bool partial, const std::optional<std::string>& reason, TReasonCode code,
                  const std::optional<TWallClock::time_point>& fetched_at, bool rendered);

}  // namespace morvane
