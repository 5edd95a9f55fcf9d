// Decoding a page into UTF-8 as the Encoding Standard says: UTF-8 and
// UTF-16 by its own algorithms, single-byte sets through a table of their
// 256 characters (windows-1251 from the standard's index, the others read
// off iconv once), and any other set through iconv itself.
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "app/text/AsciiCase.h"
#include "app/text/Charset.h"
#include "app/text/CodePage1251.h"
#include "app/text/Utf8.h"

namespace morvane {

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Output is gathered in pieces of this size; any size works, this one keeps
// the number of iconv calls small without a large stack frame.
constexpr std::size_t ChunkBytes = 16 * 1024;

// Bytes that are all ASCII, eight at a time.
bool AllAscii(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return (word & 0x8080808080808080ull) == 0;
}

// The UTF-8 decoder of the Encoding Standard. Calls sink.Ascii(run) for runs
// of ASCII, sink.Character(c, sequence) for a well-formed sequence and
// sink.Bad() for each maximal ill-formed part; a byte that ends an
// ill-formed part is read again as the start of what follows.
template <typename TSink>
void WalkUtf8(std::string_view bytes, TSink& sink) {
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  while (pos < size) {
    std::size_t run = pos;
    while (run + 8 <= size && AllAscii(bytes.data() + run)) run += 8;
    while (run < size && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    if (run > pos) sink.Ascii(bytes.substr(pos, run - pos));
    pos = run;
    if (pos == size) break;

    const auto lead = static_cast<unsigned char>(bytes[pos]);
    std::size_t needed = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      sink.Bad();
      ++pos;
      continue;
    }
    std::size_t seen = 0;
    while (seen < needed && pos + 1 + seen < size) {
      const auto next = static_cast<unsigned char>(bytes[pos + 1 + seen]);
      if (next < lower || next > upper) break;
      lower = 0x80, upper = 0xBF;
      ++seen;
    }
    if (seen == needed) {
      sink.Character(Utf8CharacterAt(bytes, pos), bytes.substr(pos, needed + 1));
    } else {
      sink.Bad();
    }
    pos += 1 + seen;
  }
}

struct TCensusSink {
  TUtf8Census census;
  void Ascii(std::string_view) {}
  void Character(char32_t, std::string_view) { ++census.valid; }
  void Bad() { ++census.invalid; }
};

struct TDecodeSink {
  std::string& out;
  void Ascii(std::string_view run) { out += run; }
  void Character(char32_t, std::string_view sequence) { out += sequence; }
  void Bad() { AppendUtf8(out, ReplacementCharacter); }
};

std::string DecodeUtf8(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  TDecodeSink sink{out};
  WalkUtf8(bytes, sink);
  return out;
}

// The UTF-16 decoder of the Encoding Standard: an unpaired surrogate is
// U+FFFD, a lone byte at the end too.
std::string DecodeUtf16(std::string_view bytes, bool big_endian) {
  if (bytes.starts_with(big_endian ? "\xFE\xFF" : "\xFF\xFE")) bytes.remove_prefix(2);
  std::string out;
  out.reserve(bytes.size());
  char32_t lead_surrogate = 0;
  std::size_t pos = 0;
  for (; pos + 2 <= bytes.size(); pos += 2) {
    const auto first = static_cast<unsigned char>(bytes[pos]);
    const auto second = static_cast<unsigned char>(bytes[pos + 1]);
    const char32_t unit = big_endian ? (first << 8 | second) : (second << 8 | first);
    if (lead_surrogate != 0) {
      const char32_t lead = lead_surrogate;
      lead_surrogate = 0;
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      AppendUtf8(out, ReplacementCharacter);  // and the unit is read afresh
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
      lead_surrogate = unit;
    else if (unit >= 0xDC00 && unit <= 0xDFFF)
      AppendUtf8(out, ReplacementCharacter);
    else
      AppendUtf8(out, unit);
  }
  if (lead_surrogate != 0 || pos < bytes.size()) AppendUtf8(out, ReplacementCharacter);
  return out;
}

// One iconv conversion descriptor, closed on every path.
class TConverter {
 public:
  TConverter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == Invalid())
      throw ECharset("Unknown character set: " + from, "Неизвестная кодировка: " + from);
  }
  ~TConverter() { iconv_close(cd_); }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // Converts in from pos on, appending to out, until the end or a sequence
  // that does not convert; returns where it stopped and leaves errno.
  std::size_t Run(std::string_view in, std::size_t pos, std::string& out) {
    char* src = const_cast<char*>(in.data()) + pos;
    std::size_t left = in.size() - pos;
    std::array<char, ChunkBytes> chunk;
    for (;;) {
      char* dst = chunk.data();
      std::size_t room = chunk.size();
      errno = 0;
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

// Through iconv, each byte that does not decode giving U+FFFD.
std::string DecodeByIconv(std::string_view bytes, const std::string& charset) {
  TConverter converter("UTF-8", charset);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = converter.Run(bytes, 0, out); pos < bytes.size();
       pos = converter.Run(bytes, pos + 1, out)) {
    AppendUtf8(out, ReplacementCharacter);
    converter.Restart();
  }
  converter.Finish(out);
  return out;
}

// The 256 characters of a single-byte set; Hole where a byte has none.
constexpr char32_t Hole = 0xFFFFFFFF;
using TByteTable = std::array<char32_t, 256>;

// What iconv makes of one byte alone: its character, Hole, or nothing when
// the byte starts a longer sequence (so the set is not single-byte).
std::optional<char32_t> OneByte(const std::string& charset, unsigned char byte) {
  TConverter converter("UTF-8", charset);
  const std::string in(1, static_cast<char>(byte));
  std::string out;
  const std::size_t stop = converter.Run(in, 0, out);
  if (stop == 0) return errno == EINVAL ? std::nullopt : std::optional<char32_t>(Hole);
  converter.Finish(out);
  if (out.empty() || Utf8Length(out[0]) != out.size()) return std::nullopt;
  return Utf8CharacterAt(out, 0);
}

// The table of a set read off iconv, or nullptr for a set that is not
// single-byte. The Encoding Standard gives the unassigned bytes 0x80..0x9F
// of the windows code pages their C1 controls.
std::shared_ptr<const TByteTable> ReadByteTable(const std::string& charset) {
  auto table = std::make_shared<TByteTable>();
  const bool windows = charset.starts_with("windows-125");
  for (unsigned byte = 0; byte < 256; ++byte) {
    const std::optional<char32_t> character = OneByte(charset, static_cast<unsigned char>(byte));
    if (!character) return nullptr;
    (*table)[byte] = (*character == Hole && windows && byte >= 0x80 && byte <= 0x9F)
                         ? static_cast<char32_t>(byte)
                         : *character;
  }
  return table;
}

std::shared_ptr<const TByteTable> Cp1251Table() {
  auto table = std::make_shared<TByteTable>();
  for (unsigned byte = 0; byte < 256; ++byte)
    (*table)[byte] = Cp1251Character(static_cast<unsigned char>(byte));
  return table;
}

// Tables are made once per set and process; workers decode at once.
std::shared_ptr<const TByteTable> ByteTable(const std::string& charset) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const TByteTable>> tables = {
      {"windows-1251", Cp1251Table()}};
  std::lock_guard guard(lock);
  if (const auto known = tables.find(charset); known != tables.end()) return known->second;
  TConverter check("UTF-8", charset);  // an unknown set fails here, and is not kept
  return tables[charset] = ReadByteTable(charset);
}

std::string DecodeByTable(std::string_view bytes, const TByteTable& table) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char byte : bytes) {
    const char32_t character = table[static_cast<unsigned char>(byte)];
    if (character < 0x80)
      out += static_cast<char>(character);
    else
      AppendUtf8(out, character == Hole ? ReplacementCharacter : character);
  }
  return out;
}


}  // namespace

TUtf8Census CountUtf8(std::string_view bytes) {
  TCensusSink sink;
  WalkUtf8(bytes, sink);
  return sink.census;
}

bool IsValidUtf8(std::string_view bytes) {
  // Most pages are ASCII with some letters between; the walk skips the
  // ASCII runs eight bytes at a time.
  return CountUtf8(bytes).invalid == 0;
}

std::string DecodeToUtf8(std::string_view bytes, const std::string& charset) {
  const std::string name = AsciiLowered(charset);
  if (name == "utf-8") return DecodeUtf8(bytes);
  if (name == "utf-16le") return DecodeUtf16(bytes, false);
  if (name == "utf-16be") return DecodeUtf16(bytes, true);
  if (const auto table = ByteTable(name)) return DecodeByTable(bytes, *table);
  return DecodeByIconv(bytes, name);
}

}  // namespace morvane
