// Conversions between a page's character set and UTF-8 through iconv.
#include <errno.h>
#include <iconv.h>

#include <array>
#include <cstdio>

#include "app/Charset.h"

namespace morvane {

namespace {

// Output is gathered in pieces of this size; any size works, this one keeps
// the number of iconv calls small without a large stack frame.
constexpr std::size_t ChunkBytes = 16 * 1024;

// U+FFFD, what a byte that does not decode becomes.
constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";

// One iconv conversion descriptor, closed on every path.
class TConverter {
 public:
  TConverter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == Invalid()) throw ECharset("Unknown character set: " + (to == "UTF-8" ? from : to));
  }
  ~TConverter() { iconv_close(cd_); }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // Converts in from pos on, appending to out, until the end or a sequence
  // that does not convert; returns where it stopped.
  std::size_t Run(std::string_view in, std::size_t pos, std::string& out) {
    char* src = const_cast<char*>(in.data()) + pos;
    std::size_t left = in.size() - pos;
    std::array<char, ChunkBytes> chunk;
    for (;;) {
      char* dst = chunk.data();
      std::size_t room = chunk.size();
      const std::size_t done = iconv(cd_, &src, &left, &dst, &room);
      out.append(chunk.data(), static_cast<std::size_t>(dst - chunk.data()));
      if (done != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    }
    return static_cast<std::size_t>(src - in.data());
  }

  // Writes what a stateful set still owes and returns to the initial state.
  void Finish(std::string& out) {
    std::array<char, ChunkBytes> chunk;
    char* dst = chunk.data();
    std::size_t room = chunk.size();
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(chunk.data(), static_cast<std::size_t>(dst - chunk.data()));
  }

  void Restart() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

 private:
  static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
  iconv_t cd_;
};

// Bytes in a UTF-8 sequence, from its lead byte; 0 for a byte that leads none.
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The second byte's range where the lead byte narrows it: no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0:
      return second >= 0xA0;
    case 0xED:
      return second <= 0x9F;
    case 0xF0:
      return second >= 0x90;
    case 0xF4:
      return second <= 0x8F;
    default:
      return true;
  }
}

// The code point of a valid sequence.
std::uint32_t CodePointAt(std::string_view text, std::size_t pos, std::size_t length) {
  static constexpr std::array<unsigned char, 5> LeadMask = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t code = static_cast<unsigned char>(text[pos]) & LeadMask[length];
  for (std::size_t i = 1; i < length; ++i)
    code = (code << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  return code;
}

std::string CannotHold(std::string_view utf8, std::size_t pos, const std::string& charset) {
  const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8[pos]));
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", CodePointAt(utf8, pos, length));
  return "The character \"" + std::string(utf8.substr(pos, length)) + "\" (" + code +
         ") cannot be written in the page's character set " + charset;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    const std::size_t length = SequenceLength(lead);
    if (length == 0 || length > bytes.size() - pos) return false;
    for (std::size_t i = 1; i < length; ++i)
      if (!IsContinuation(static_cast<unsigned char>(bytes[pos + i]))) return false;
    if (length > 1 && !SecondByteFits(lead, static_cast<unsigned char>(bytes[pos + 1])))
      return false;
    pos += length;
  }
  return true;
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& charset) {
  TConverter converter("UTF-8", charset);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = converter.Run(bytes, 0, out); pos < bytes.size();
       pos = converter.Run(bytes, pos + 1, out)) {
    out += ReplacementChar;
    converter.Restart();
  }
  converter.Finish(out);
  return out;
}

std::string EncodeFromUtf8(std::string_view utf8, const std::string& charset) {
  if (!IsValidUtf8(utf8)) throw ECharset("The text is not valid UTF-8");
  TConverter converter(charset, "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  const std::size_t stop = converter.Run(utf8, 0, out);
  if (stop < utf8.size()) throw ECharset(CannotHold(utf8, stop, charset));
  converter.Finish(out);
  return out;
}

}  // namespace morvane
