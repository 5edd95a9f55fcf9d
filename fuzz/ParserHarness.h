// The fuzz harnesses of the parsers that read what a server sends: the link
// tokenizer, robots.txt, addresses, charset decoding and sitemaps. As for the engine
// (Harness.h), the libFuzzer targets and the replay of kept inputs in the
// test suite (tests/hostile) run the same functions; every sanitizer report,
// crash or hang is a fault too.
//
//   FuzzLinks: the input is a page. Its links must be a prefix of the links
//     of any longer page that starts with it (the tokenizer reads forward
//     and decides nothing by what comes after), valid UTF-8 when the page
//     is, and no more than MostLinksPerPage; its crawlable addresses
//     against a fixed page address must be normal addresses, each once, the
//     same with a resolution cache as without.
//   FuzzRobots: the input is a robots.txt, a zero byte, then paths split at
//     zero bytes. Whether each path is allowed must be what a slow reference
//     reading of the same text says (RobotsReference.h).
//   FuzzAddress: the input is an address, a second address and a reference,
//     split at zero bytes. A normal address normalised again must not
//     change, must parse back (by libcurl's URL parser) into the origin and
//     path it names, and must hold only the bytes and escapes of the normal
//     form; a reference resolved against the normal form of either address
//     must be a normal address, the same whether a resolution cache was
//     filled by the other address first or not, and an absolute reference
//     must resolve to its own normal form.
//   FuzzCharset: the first byte picks a character set (or a label and
//     detection, see CharsetHarness.cpp), the rest are the page's bytes.
//     The decoded text must be valid UTF-8 of the length the set's rule
//     gives: exactly the reference decoding for UTF-8 and UTF-16
//     (DecodeReference.h: one U+FFFD for each maximal ill-formed part), one
//     character a byte for the single-byte sets, at most one a byte for the
//     multi-byte ones. The page text made of it must have one projected byte
//     for each character, none of them zero, and cut characters where it
//     is asked to.
//   FuzzSitemap: the input is a sitemap file. Its locations must keep to
//     the bounds (MostSitemapAddresses, each neither empty nor past
//     MostAddressBytes, no blanks around it), none in a file that is no
//     sitemap; the file cut short must give a prefix of them (expat is fed
//     forward and decides nothing by what comes after), and the file
//     gzip-compressed, of one member or two, exactly them; a gzip file cut
//     short, a prefix and a reason.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCase.h"

namespace morvane::fuzz {

void FuzzLinks(Bytes input);
void FuzzRobots(Bytes input);
void FuzzAddress(Bytes input);
void FuzzCharset(Bytes input);
void FuzzSitemap(Bytes input);

// The harness of a parser target by its name ("links", "robots", "address",
// "charset", "sitemap"), or nullptr.
using TParserHarness = void (*)(Bytes);
TParserHarness ParserHarnessNamed(std::string_view name);

// The input as text.
std::string_view InputText(Bytes input);
// The text cut at its first count - 1 zero bytes into count parts, the last
// holding the rest (zero bytes included); missing parts are empty.
std::vector<std::string_view> SplitAtZeros(std::string_view text, std::size_t count);

// Reports a parser fault with the input's parts shown escaped and stops the
// process, so that the fuzzer keeps the input and a replaying test fails.
[[noreturn]] void FailParser(std::string_view target, std::string_view what,
                             std::initializer_list<std::string_view> parts);

}  // namespace morvane::fuzz
