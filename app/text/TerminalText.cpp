// TTerminalText: the text is UTF-8, so the C1 controls are C2 80..9F and
// the bidirectional controls E2 80 AA..AE (embeddings, overrides, their
// end) and E2 81 A6..A9 (isolates).
#include "app/text/TerminalText.h"

namespace morvane {

namespace {

// The character a sequence at the start of text stands for when it is one
// to escape, with its length; length 0 when it is not; pending when text
// ends before it can be told.
struct TFound {
  char32_t character = 0;
  std::size_t length = 0;
  bool pending = false;
};

TFound Look(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = at(0);
  if (c == '\r') {
    if (text.size() < 2) return {0, 0, true};
    return at(1) == '\n' ? TFound{} : TFound{c, 1};
  }
  if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return {c, 1};
  if (c == 0xC2) {
    if (text.size() < 2) return {0, 0, true};
    return at(1) >= 0x80 && at(1) <= 0x9F ? TFound{at(1), 2} : TFound{};
  }
  if (c == 0xE2) {
    if (text.size() < 3) return {0, 0, true};
    const char32_t character = ((c & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
    const bool bidi = (character >= 0x202A && character <= 0x202E) ||
                      (character >= 0x2066 && character <= 0x2069);
    return bidi ? TFound{character, 3} : TFound{};
  }
  return {};
}

void AppendEscape(char32_t character, std::string& out) {
  static constexpr char Hex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += Hex[(character >> shift) & 15];
}

}  // namespace

void TTerminalText::Append(std::string_view text, std::string& out) {
  std::string joined;
  if (!pending_.empty()) {
    joined = std::move(pending_) + std::string(text);
    pending_.clear();
    text = joined;
  }
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Most bytes start nothing to look at.
    if (c >= 0x20 && c != 0x7F && c != 0xC2 && c != 0xE2) {
      ++i;
      continue;
    }
    const TFound found = Look(text.substr(i));
    if (found.pending) {
      out.append(text, run, i - run);
      pending_ = text.substr(i);
      return;
    }
    if (found.length == 0) {
      ++i;
      continue;
    }
    out.append(text, run, i - run);
    AppendEscape(found.character, out);
    i += found.length;
    run = i;
  }
  out.append(text, run);
}

void TTerminalText::Finish(std::string& out) {
  // A lone carriage return at the very end moves the cursor too.
  if (pending_ == "\r")
    AppendEscape('\r', out);
  else
    out += pending_;
  pending_.clear();
}

std::string TerminalVisible(std::string_view text) {
  TTerminalText visible;
  std::string out;
  visible.Append(text, out);
  visible.Finish(out);
  return out;
}

TTerminalBuffer::~TTerminalBuffer() {
  std::string rest;
  text_.Finish(rest);
  Pass(rest);
}

bool TTerminalBuffer::Pass(std::string_view text) {
  const auto size = static_cast<std::streamsize>(text.size());
  return next_.sputn(text.data(), size) == size;
}

TTerminalBuffer::int_type TTerminalBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize TTerminalBuffer::xsputn(const char* bytes, std::streamsize count) {
  out_.clear();
  text_.Append(std::string_view(bytes, static_cast<std::size_t>(count)), out_);
  return Pass(out_) ? count : 0;
}

int TTerminalBuffer::sync() { return next_.pubsync(); }

}  // namespace morvane
