// Listing a fingerprint's candidates while a subject is stored; see Listing.h.
#include "engine/Listing.h"

namespace morvane {

namespace {

// Enough blocks for pages of a few MiB full of candidates, at most 1 MiB of
// list; the scanner looks past where the list stops.
constexpr std::size_t MostBlocks = std::size_t{1} << 16;

}  // namespace

std::size_t TListing::CopyAndList(unsigned char* to, std::string_view text, const scan::TFingerprint& fingerprint,
                                  const scan::TCheck& check) {
  listed_ = true;
  return scan::CopyListing(to, reinterpret_cast<const unsigned char*>(text.data()), text.size(), fingerprint, check,
                           MostBlocks, list_);
}

std::size_t TListing::List(std::string_view text, const scan::TFingerprint& fingerprint, const scan::TCheck& check) {
  listed_ = true;
  return scan::ZeroListing(reinterpret_cast<const unsigned char*>(text.data()), text.size(), fingerprint, check,
                           MostBlocks, list_);
}

}  // namespace morvane
