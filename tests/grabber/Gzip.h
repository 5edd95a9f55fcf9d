// Text gzip-compressed at zlib's best, as a server or a file would hold it.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace morvane::test {

inline std::string Gzip(std::string_view text) {
  z_stream stream{};
  // 15 window bits plus 16 asks zlib for the gzip wrapper.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace morvane::test
