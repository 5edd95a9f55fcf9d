// Reading a sitemap: zlib inflates a gzip file piece by piece into expat,
// so that no more than a piece of the decompressed file is ever held, and
// expat's handlers keep the text of each <loc> of an entry. Names are
// matched by their local part whatever their namespace, since sites write
// the protocol's namespace in many ways, or leave it out.
#include "app/crawl/Sitemap.h"

#include <expat.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "app/crawl/Address.h"

namespace morvane {

namespace {

// What expat puts between a namespace and the local name.
constexpr char NamespaceMark = '\x01';
// Pieces of XML handed to expat at a time.
constexpr std::size_t FeedBytes = 64 * 1024;

constexpr std::string_view Blanks = " \t\r\n";

std::string_view LocalName(const XML_Char* name) {
  const std::string_view full(name);
  const std::size_t mark = full.rfind(NamespaceMark);
  return mark == std::string_view::npos ? full : full.substr(mark + 1);
}

class TSitemapReader {
 public:
  TSitemapReader() : parser_(XML_ParserCreateNS(nullptr, NamespaceMark)) {
    if (!parser_) {
      sitemap_.problem = "the XML parser could not be set up";
      return;
    }
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser_, OnText);
    XML_SetStartDoctypeDeclHandler(parser_, OnDoctype);
    XML_SetEntityDeclHandler(parser_, OnEntity);
  }
  ~TSitemapReader() {
    if (parser_) XML_ParserFree(parser_);
  }
  TSitemapReader(const TSitemapReader&) = delete;
  TSitemapReader& operator=(const TSitemapReader&) = delete;

  // Hands XML on; false once reading has stopped (a bound, an error).
  bool Feed(std::string_view xml) {
    if (!parser_ || stopped_) return false;
    if (xml.size() > MostSitemapBytes - fed_) {
      xml = xml.substr(0, MostSitemapBytes - fed_);
      Parse(xml, false);
      Stop("it is larger than " + std::to_string(MostSitemapBytes) +
           " bytes of XML; it was read to there");
      return false;
    }
    fed_ += xml.size();
    return Parse(xml, false);
  }
  // The end of the XML.
  void Finish() {
    if (parser_ && !stopped_) Parse({}, true);
  }
  // Reading stopped before the end, for this reason (the first one counts).
  void Stop(std::string problem) {
    if (!stopped_) sitemap_.problem = std::move(problem);
    stopped_ = true;
  }
  TSitemap Take() { return std::move(sitemap_); }

 private:
  bool Parse(std::string_view xml, bool last) {
    for (;;) {
      const std::string_view piece = xml.substr(0, FeedBytes);
      xml.remove_prefix(piece.size());
      const bool final_piece = last && xml.empty();
      if (XML_Parse(parser_, piece.data(), static_cast<int>(piece.size()), final_piece) ==
          XML_STATUS_ERROR) {
        // A handler's stop has its own reason.
        if (XML_GetErrorCode(parser_) != XML_ERROR_ABORTED)
          Stop("it is no well-formed XML (line " +
               std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
               XML_ErrorString(XML_GetErrorCode(parser_)) + ")");
        stopped_ = true;
        return false;
      }
      if (xml.empty()) return true;
    }
  }

  void Abort(std::string problem) {
    Stop(std::move(problem));
    XML_StopParser(parser_, XML_FALSE);
  }

  void Start(std::string_view name) {
    ++depth_;
    if (depth_ > MostSitemapDepth) return Abort("it nests deeper than any sitemap");
    if (depth_ == 1) {
      if (name == "urlset")
        sitemap_.kind = TSitemap::TKind::UrlSet;
      else if (name == "sitemapindex")
        sitemap_.kind = TSitemap::TKind::Index;
      else
        return Abort("it is no sitemap: its root element is <" + std::string(name) + ">");
    } else if (depth_ == 2) {
      in_entry_ = name == (sitemap_.kind == TSitemap::TKind::UrlSet ? "url" : "sitemap");
    } else if (depth_ == 3 && in_entry_ && name == "loc") {
      in_loc_ = true;
      loc_.clear();
    }
  }

  void End() {
    if (in_loc_ && depth_ == 3) {
      in_loc_ = false;
      const std::size_t first = loc_.find_first_not_of(Blanks);
      if (first != std::string::npos) {
        if (sitemap_.locations.size() == MostSitemapAddresses)
          return Abort("it lists more than " + std::to_string(MostSitemapAddresses) +
                       " addresses; the rest were left");
        const std::size_t length = loc_.find_last_not_of(Blanks) - first + 1;
        if (length <= MostAddressBytes) sitemap_.locations.push_back(loc_.substr(first, length));
      }
    }
    if (depth_ == 2) in_entry_ = false;
    --depth_;
  }

  void Text(std::string_view text) {
    if (!in_loc_) return;
    // Blanks before a location are no part of it (expat hands line breaks
    // over one by one), so that they do not count towards its bound.
    if (loc_.empty()) text.remove_prefix(std::min(text.find_first_not_of(Blanks), text.size()));
    // A location past the address bound is dropped; its text need not grow.
    if (loc_.size() <= 2 * MostAddressBytes) loc_.append(text);
  }

  static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char**) {
    static_cast<TSitemapReader*>(user)->Start(LocalName(name));
  }
  static void XMLCALL OnEnd(void* user, const XML_Char*) { static_cast<TSitemapReader*>(user)->End(); }
  static void XMLCALL OnText(void* user, const XML_Char* text, int length) {
    static_cast<TSitemapReader*>(user)->Text(
        std::string_view(text, static_cast<std::size_t>(length)));
  }
  // No sitemap needs a document type, and only one can declare entities.
  static void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<TSitemapReader*>(user)->Abort("it has a document type, which no sitemap has");
  }
  static void XMLCALL OnEntity(void* user, const XML_Char*, int, const XML_Char*, int,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<TSitemapReader*>(user)->Abort("it declares an entity, which no sitemap does");
  }

  XML_Parser parser_;
  TSitemap sitemap_;
  std::size_t fed_ = 0;
  bool stopped_ = false;
  int depth_ = 0;
  bool in_entry_ = false;  // within a <url> of a urlset or a <sitemap> of an index
  bool in_loc_ = false;
  std::string loc_;
};

bool IsGzip(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b'; }

// Inflates a gzip file (of one member or several) into the reader.
void Inflate(std::string_view bytes, TSitemapReader& reader) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return reader.Stop("zlib could not be set up");
  const std::unique_ptr<z_stream, decltype(&inflateEnd)> owned(&stream, inflateEnd);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT32_MAX));
  std::string piece(FeedBytes, '\0');
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_out = static_cast<uInt>(piece.size());
    const int code = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = piece.size() - stream.avail_out;
    if (made > 0 && !reader.Feed(std::string_view(piece.data(), made))) return;
    if (code == Z_STREAM_END) {
      if (stream.avail_in == 0) return reader.Finish();
      if (inflateReset(&stream) != Z_OK) return reader.Stop("it is no whole gzip file");
      continue;
    }
    if (code != Z_OK) return reader.Stop("it is no whole gzip file");
    if (stream.avail_in == 0 && made == 0) return reader.Stop("it is no whole gzip file");
  }
}

}  // namespace

bool TSitemapFiles::Add(std::string address, bool listed_by_index) {
  if (known_.size() >= MostSitemapFiles || !known_.insert(address).second) return false;
  queued_.push_back({std::move(address), listed_by_index});
  return true;
}

std::optional<TSitemapFiles::TFile> TSitemapFiles::Next() {
  if (reading_ || queued_.empty()) return std::nullopt;
  reading_ = true;
  TFile next = std::move(queued_.front());
  queued_.pop_front();
  return next;
}

TSitemap ReadSitemap(std::string_view bytes) {
  TSitemapReader reader;
  if (IsGzip(bytes)) {
    Inflate(bytes, reader);
  } else if (reader.Feed(bytes)) {
    reader.Finish();
  }
  return reader.Take();
}

}  // namespace morvane
