// WriteJsonString: runs of bytes that need no escape go out as they are;
// text that is not UTF-8 goes through nlohmann's own dump, a piece at a time.
#include "app/text/JsonText.h"

#include <nlohmann/json.hpp>

#include "app/text/Charset.h"
#include "app/text/Utf8.h"

namespace morvane {

namespace {

// Text that is not UTF-8 is dumped this many bytes at a time, cut where a
// character starts.
constexpr std::size_t PieceBytes = 64 * 1024;

void WriteEscaped(std::string_view text, std::ostream& out) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.write(text.data() + run, static_cast<std::streamsize>(i - run));
    run = i + 1;
    switch (c) {
      case '"': out << "\\\""; break;
      case '\\': out << "\\\\"; break;
      case '\b': out << "\\b"; break;
      case '\f': out << "\\f"; break;
      case '\n': out << "\\n"; break;
      case '\r': out << "\\r"; break;
      case '\t': out << "\\t"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 15]};
        out.write(escape, sizeof escape);
      }
    }
  }
  out.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
}

// The dump of each piece without its quotes.
void WriteReplacing(std::string_view text, std::ostream& out) {
  using TJson = nlohmann::json;
  while (!text.empty()) {
    std::size_t cut = std::min(PieceBytes, text.size());
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    if (cut == 0) cut = std::min(Utf8Length(text[0]), text.size());
    const std::string piece =
        TJson(std::string(text.substr(0, cut))).dump(-1, ' ', false, TJson::error_handler_t::replace);
    out.write(piece.data() + 1, static_cast<std::streamsize>(piece.size() - 2));
    text.remove_prefix(cut);
  }
}

}  // namespace

void WriteJsonString(std::string_view text, std::ostream& out) {
  out << '"';
  if (IsValidUtf8(text))
    WriteEscaped(text, out);
  else
    WriteReplacing(text, out);
  out << '"';
}

void TJsonWriter::Indent(int depth) {
  out_ << '\n';
  for (int i = 0; i < depth; ++i) out_ << "  ";
}

void TJsonWriter::Key(std::string_view key) {
  out_ << (first_ ? '{' : ',');
  first_ = false;
  if (layout_ == TLayout::Indented) Indent(depth_);
  out_ << '"' << key << (layout_ == TLayout::Indented ? "\": " : "\":");
}

void TJsonWriter::Text(std::string_view key, std::string_view text) {
  Key(key);
  WriteJsonString(text, out_);
}

void TJsonWriter::Text(std::string_view key, const std::optional<std::string>& text) {
  Key(key);
  if (text)
    WriteJsonString(*text, out_);
  else
    out_ << "null";
}

void TJsonWriter::Number(std::string_view key, std::optional<long long> number) {
  Key(key);
  if (number)
    out_ << *number;
  else
    out_ << "null";
}

void TJsonWriter::Flag(std::string_view key, bool flag) {
  Key(key);
  out_ << (flag ? "true" : "false");
}

void TJsonWriter::List(std::string_view key, const std::vector<std::string>& list) {
  Key(key);
  out_ << '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out_ << ',';
    if (layout_ == TLayout::Indented) Indent(depth_ + 1);
    WriteJsonString(list[i], out_);
  }
  if (layout_ == TLayout::Indented && !list.empty()) Indent(depth_);
  out_ << ']';
}

TJsonWriter TJsonWriter::Object(std::string_view key) {
  Key(key);
  return TJsonWriter(out_, layout_, depth_ + 1);
}

void TJsonWriter::End() {
  if (first_) out_ << '{';
  if (layout_ == TLayout::Indented) Indent(depth_ - 1);
  out_ << '}';
  if (depth_ == 1) out_ << '\n';
}

}  // namespace morvane
