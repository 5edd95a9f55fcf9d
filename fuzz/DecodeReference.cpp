// The reference decoders: one table row for each form of well-formed UTF-8
// sequence, and a walk over UTF-16 code units.
#include "fuzz/DecodeReference.h"

#include <array>
#include <cstdint>

namespace morvane::fuzz {

namespace {

struct TRange {
  // Both ends belong to the range.
  std::uint8_t low, high;
};

// Table 3-7: the lead bytes of a row, then the range of each byte after it.
struct TSequenceForm {
  TRange lead;
  std::size_t length;
  // Holds length - 1 ranges in use; the rest are zero, and the length test in ReferenceUtf8 keeps
  // them from being read.
  std::array<TRange, 3> next;
};

// The lead ranges do not overlap, so at most one row fits a byte. The narrower second-byte ranges
// shut out overlong forms (after E0 and F0), surrogates (after ED) and values past U+10FFFF (after
// F4).
constexpr std::array<TSequenceForm, 8> SequenceForms = {{
    {{0xC2, 0xDF}, 2, {{{0x80, 0xBF}}}},
    {{0xE0, 0xE0}, 3, {{{0xA0, 0xBF}, {0x80, 0xBF}}}},
    {{0xE1, 0xEC}, 3, {{{0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xED, 0xED}, 3, {{{0x80, 0x9F}, {0x80, 0xBF}}}},
    {{0xEE, 0xEF}, 3, {{{0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xF0, 0xF0}, 4, {{{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xF1, 0xF3}, 4, {{{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {{0xF4, 0xF4}, 4, {{{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}}},
}};

bool In(TRange range, unsigned char byte) { return byte >= range.low && byte <= range.high; }

constexpr std::string_view Replacement = "\xEF\xBF\xBD";

// Does not check c: callers must pass neither a surrogate nor a value past 0x10FFFF. U+20AC, for
// example, becomes E2 82 AC.
void Put(TReferenceText& out, char32_t c) {
  ++out.characters;
  if (c < 0x80) {
    out.utf8 += static_cast<char>(c);
  } else if (c < 0x800) {
    out.utf8 += static_cast<char>(0xC0 | (c >> 6));
    out.utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out.utf8 += static_cast<char>(0xE0 | (c >> 12));
    out.utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out.utf8 += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out.utf8 += static_cast<char>(0xF0 | (c >> 18));
    out.utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out.utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out.utf8 += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Only this function raises replacements, so a U+FFFD properly encoded in the input is not counted
// as an error.
void PutReplacement(TReferenceText& out) {
  ++out.characters;
  ++out.replacements;
  out.utf8 += Replacement;
}

}  // namespace

TReferenceText ReferenceUtf8(std::string_view bytes) {
  TReferenceText out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
      Put(out, lead);
      ++pos;
      continue;
    }
    const TSequenceForm* form = nullptr;
    for (const TSequenceForm& candidate : SequenceForms)
      if (In(candidate.lead, lead)) form = &candidate;
    if (!form) {
      PutReplacement(out);
      ++pos;
      continue;
    }
    // The longest start of a well-formed sequence here: all of one, or a
    // maximal ill-formed part.
    std::size_t taken = 1;
    // Stops before the first byte that does not fit, which is then read afresh as a lead. E2 82 41
    // gives one U+FFFD for two bytes, then 'A'; ED A0 80 gives three, since A0 does not fit after
    // ED and neither A0 nor 80 can lead.
    while (taken < form->length && pos + taken < bytes.size() &&
           In(form->next[taken - 1], static_cast<unsigned char>(bytes[pos + taken])))
      ++taken;
    if (taken == form->length) {
      out.utf8 += bytes.substr(pos, taken);
      ++out.characters;
    } else {
      PutReplacement(out);
    }
    pos += taken;
  }
  return out;
}

TReferenceText ReferenceUtf16(std::string_view bytes, bool big_endian) {
  TReferenceText out;
  const auto unit_at = [&](std::size_t pos) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[pos]);
    const auto second = static_cast<unsigned char>(bytes[pos + 1]);
    return big_endian ? char32_t(first) * 256 + second : char32_t(second) * 256 + first;
  };
  const auto is_lead = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto is_trail = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  std::size_t pos = 0;
  // Rounded down to an even count, so that unit_at, which reads two bytes, stays inside the input.
  const std::size_t units_end = bytes.size() - bytes.size() % 2;
  while (pos < units_end) {
    const char32_t unit = unit_at(pos);
    pos += 2;
    if (is_trail(unit)) {
      PutReplacement(out);
    } else if (!is_lead(unit)) {
      Put(out, unit);
    } else if (pos < units_end && is_trail(unit_at(pos))) {
      // D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
      Put(out, 0x10000 + (unit - 0xD800) * 0x400 + (unit_at(pos) - 0xDC00));
      pos += 2;
    } else if (pos < units_end) {
      // pos stays on that unit, so D800 0041 gives U+FFFD and then 'A'.
      PutReplacement(out);  // the next unit is read on its own
    } else {
      // A lead surrogate last: one U+FFFD for it and an odd byte after it.
      PutReplacement(out);
      return out;
    }
  }
  if (bytes.size() % 2 != 0) PutReplacement(out);
  return out;
}

// Empty text counts as well-formed.
bool WellFormedUtf8(std::string_view text) { return ReferenceUtf8(text).replacements == 0; }

}  // namespace morvane::fuzz
