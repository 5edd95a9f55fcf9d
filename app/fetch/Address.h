// The address a person typed, as the address check and the download take it.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Spaces around the address (as after a paste) are trimmed. A host written
// in other than ASCII ("пример.рф") takes its IDNA form, with "http://"
// before it when nothing names a scheme (such hosts are typed bare), and
// every byte outside ASCII in the rest is percent-encoded, as UTF-8 is. An
// address of ASCII alone comes back as typed but for the trim; a host that
// has no IDNA form is left as it is, for the check to refuse.
std::string AddressForRequest(std::string_view typed);

// The address with "http://" before it when it names no scheme (a "www."
// address as the check takes it), as the download guesses it too.
std::string WithScheme(std::string_view address);

// The host an address names, as libcurl reads it ("" when it names none);
// an address without a scheme is read as the download guesses it.
std::string HostOf(std::string_view address);

// The origin of an address, as libcurl reads it: its scheme, host and port
// (the scheme's own when none is written), each in lower case, "" when it
// names none. Two addresses of one origin give the same text.
std::string OriginOf(std::string_view address);

// The IDNA form of a host written in other than ASCII, or "" when it has none.
std::string IdnaHost(const std::string& host);

// What an address needs, in morvane2-grab's words (English: scripts read
// them; the window says it in Russian, RussianText.h), for one the check
// refuses.
extern const std::string_view AddressRefusedReason;

}  // namespace morvane
