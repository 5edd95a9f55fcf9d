// What went wrong, in the words the window shows: Russian, for a person who
// reads them without hovering. morvane2-grab keeps its English sentences
// (scripts read them); these are made from the same facts, the reason's code
// and libcurl's, never from the English text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/fetch/Download.h"
#include "app/fetch/ReasonCode.h"

namespace morvane {

// "HTTP 404 — страница не найдена": the status with its sense, by its class
// where HTTP names none ("HTTP 599 — ошибка сервера").
std::string HttpStatusInRussian(long status);

// Why a download of address failed: libcurl's failures that people meet by
// their code (name not found, refused, timed out, certificate, too many
// redirects, too large, cut off), the rest by their kind. The bounds are
// those the download was held to.
std::string DownloadFailureInRussian(const TReason& reason, std::string_view address,
                                     const TFetchSettings& bounds);

// What an address needs, as the window says it when one is refused.
extern const std::string_view AddressRefusedInRussian;
// The page is the failure marker.
extern const std::string_view MarkerPageInRussian;
// "Страница получена не полностью: N из M байт" (M when it is known).
std::string PartialPageInRussian(std::uint64_t received, std::optional<std::uint64_t> expected);

// Why a page came only in part, from libcurl's code for its end:
// "сервер оборвал соединение", "данные перестали приходить", ...
std::string EarlyEndInRussian(int curl_code);

}  // namespace morvane
