// A scanner over the tokenizer states that decide where links are: data,
// tags and their attributes, comments and other declarations, raw text and
// script data. It jumps from '<' to '<', so a page costs about a memchr.
#include "app/crawl/Links.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <unordered_set>

#include "app/text/AsciiCase.h"
#include "app/text/Utf8.h"

namespace morvane {

namespace {

struct TEntity {
  std::string_view name;  // as written after '&', with its ';' when it has one
  std::string_view text;  // UTF-8
};

constexpr TEntity Entities[] = {
#include "app/crawl/HtmlEntities.inc"
};

// The longest entity name, and so how far a reference is looked into.
constexpr std::size_t LongestEntity = 32;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// What a byte may end inside a tag, as bits: the loops over names and
// values look at one table entry a byte.
enum TagByte : std::uint8_t { Space = 1, Slash = 2, Close = 4, Equals = 8 };

constexpr std::array<std::uint8_t, 256> TagBytes = [] {
  std::array<std::uint8_t, 256> classes{};
  for (char c : std::string_view(" \t\n\f\r")) classes[static_cast<unsigned char>(c)] = Space;
  classes['/'] = Slash;
  classes['>'] = Close;
  classes['='] = Equals;
  return classes;
}();

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlnum(char c) { return IsAlpha(c) || IsDigit(c); }

const TEntity* FindEntity(std::string_view name) {
  const auto found = std::lower_bound(std::begin(Entities), std::end(Entities), name,
                                      [](const TEntity& e, std::string_view n) { return e.name < n; });
  return found != std::end(Entities) && found->name == name ? found : nullptr;
}

// What a numeric reference stands for, as the standard says: the C1 codes
// as windows-1252 reads them, nothing past Unicode, no surrogates, no zero.
std::uint32_t NumericCharacter(std::uint32_t code) {
  // 0x80..0x9F; 0 where the code stays itself.
  constexpr std::array<std::uint16_t, 32> C1 = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  if (code >= 0x80 && code <= 0x9F && C1[code - 0x80] != 0) return C1[code - 0x80];
  return code;
}

// Reads a numeric reference after "&#"; the characters it took, 0 for none.
std::size_t ReadNumeric(std::string_view text, std::string& out) {
  std::size_t at = 0;
  const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
  if (hex) ++at;
  const std::size_t digits = at;
  std::uint32_t code = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    const int value = IsDigit(c)                          ? c - '0'
                      : hex && AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f' ? AsciiLower(c) - 'a' + 10
                                                          : -1;
    if (value < 0) break;
    // Past Unicode it is a bad code, however long it goes on.
    code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value),
                                   0x110000);
  }
  if (at == digits) return 0;
  if (at < text.size() && text[at] == ';') ++at;
  AppendUtf8(out, static_cast<char32_t>(NumericCharacter(code)));
  return at;
}

// Reads a named reference after "&" in an attribute value: the longest
// name of the table that the text starts with. A name without its ';'
// followed by '=' or a letter or digit stays text there, as the standard
// keeps old query strings ("&copy=1") intact.
std::size_t ReadNamed(std::string_view text, std::string& out) {
  std::size_t run = 0;
  while (run < text.size() && run < LongestEntity && IsAlnum(text[run])) ++run;
  if (run < text.size() && text[run] == ';')
    if (const TEntity* entity = FindEntity(text.substr(0, run + 1))) {
      out += entity->text;
      return run + 1;
    }
  for (std::size_t length = run; length > 0; --length) {
    const TEntity* entity = FindEntity(text.substr(0, length));
    if (!entity) continue;
    if (length < text.size() && (text[length] == '=' || IsAlnum(text[length]))) return 0;
    out += entity->text;
    return length;
  }
  return 0;
}

// Text of an attribute value as it stands, but for a zero byte, which the
// tokenizer reads as U+FFFD.
void AppendValueText(std::string& out, std::string_view text) {
  for (std::size_t zero = text.find('\0'); zero != std::string_view::npos; zero = text.find('\0')) {
    out.append(text.substr(0, zero));
    out += "\xEF\xBF\xBD";
    text.remove_prefix(zero + 1);
  }
  out.append(text);
}

// An attribute value with its character references decoded.
std::string Decoded(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  while (!raw.empty()) {
    const std::size_t amp = raw.find('&');
    AppendValueText(out, raw.substr(0, amp));
    if (amp == std::string_view::npos) break;
    raw.remove_prefix(amp + 1);
    const std::size_t taken = raw.starts_with('#') ? ReadNumeric(raw.substr(1), out)
                                                   : ReadNamed(raw, out);
    if (taken == 0)
      out += '&';
    else
      raw.remove_prefix(taken + (raw.starts_with('#') ? 1 : 0));
  }
  return out;
}

// How the text after a start tag is read, as the tree builder tells the
// tokenizer.
enum class TextKind { Markup, Raw, Script, Plain };

TextKind KindOf(std::string_view tag) {
  static constexpr std::string_view RawTags[] = {"style",    "xmp",      "iframe", "noembed",
                                                 "noframes", "textarea", "title"};
  if (tag == "script") return TextKind::Script;
  if (tag == "plaintext") return TextKind::Plain;
  for (std::string_view raw : RawTags)
    if (tag == raw) return TextKind::Raw;
  return TextKind::Markup;
}

// The attribute that holds the link of a tag, or "" for other tags.
std::string_view LinkAttribute(std::string_view tag) {
  if (tag == "a" || tag == "area" || tag == "base") return "href";
  if (tag == "frame" || tag == "iframe") return "src";
  return "";
}

class TScanner {
 public:
  explicit TScanner(std::string_view html) : html_(html) {}

  TPageLinks Run() {
    std::size_t at = 0;
    while (at < html_.size() && links_.references.size() < MostLinksPerPage) {
      const void* lt = memchr(html_.data() + at, '<', html_.size() - at);
      if (!lt) break;
      at = AfterMarkup(static_cast<std::size_t>(static_cast<const char*>(lt) - html_.data()));
    }
    return std::move(links_);
  }

 private:
  std::size_t End() const { return html_.size(); }
  char At(std::size_t at) const { return at < html_.size() ? html_[at] : '\0'; }
  bool StartsAt(std::size_t at, std::string_view text) const {
    return html_.substr(std::min(at, End())).starts_with(text);
  }
  std::size_t Find(std::string_view text, std::size_t from) const {
    return std::min(html_.find(text, from), End());
  }
  // The first position from at on whose byte is of one of the classes, or
  // of none of them.
  std::size_t Until(std::size_t at, std::uint8_t classes) const {
    while (at < End() && !(TagBytes[static_cast<unsigned char>(html_[at])] & classes)) ++at;
    return at;
  }
  std::size_t Past(std::size_t at, std::uint8_t classes) const {
    while (at < End() && (TagBytes[static_cast<unsigned char>(html_[at])] & classes)) ++at;
    return at;
  }
  // Past the next '>', or the end: a bogus comment, a declaration.
  std::size_t PastClose(std::size_t from) const {
    const std::size_t gt = Find(">", from);
    return gt == End() ? gt : gt + 1;
  }

  // What follows the '<' at lt, and where the text after it resumes.
  std::size_t AfterMarkup(std::size_t lt) {
    const char next = At(lt + 1);
    if (next == '!') return AfterDeclaration(lt + 2);
    if (next == '?') return PastClose(lt + 2);
    if (next == '/') {
      if (IsAlpha(At(lt + 2))) {
        const TTag tag = Tag(lt + 2, false);
        return tag.complete ? tag.end : End();
      }
      if (At(lt + 2) == '>') return lt + 3;
      return lt + 2 >= End() ? End() : PastClose(lt + 2);
    }
    if (!IsAlpha(next)) return lt + 1;  // a '<' in the text
    const TTag tag = Tag(lt + 1, true);
    if (!tag.complete) return End();
    switch (KindOf(tag.name)) {
      case TextKind::Script:
        return ScriptEnd(tag.end);
      case TextKind::Raw:
        return RawEnd(tag.end, tag.name);
      case TextKind::Plain:
        return End();
      case TextKind::Markup:
        break;
    }
    return tag.end;
  }

  // After "<!": a comment, or anything else up to '>'.
  std::size_t AfterDeclaration(std::size_t at) const {
    if (!StartsAt(at, "--")) return PastClose(at);
    at += 2;
    if (StartsAt(at, ">")) return at + 1;  // "<!-->"
    if (StartsAt(at, "->")) return at + 2;  // "<!--->"
    for (;;) {
      const std::size_t dashes = Find("--", at);
      if (dashes == End()) return End();
      std::size_t after = dashes + 2;
      while (At(after) == '-') ++after;
      if (At(after) == '>') return after + 1;
      if (At(after) == '!' && At(after + 1) == '>') return after + 2;
      at = after;
    }
  }

  struct TTag {
    std::string name;  // in lower case
    std::size_t end;   // past its '>'
    bool complete;     // false when the page ended inside it
  };

  // A tag whose name starts at at; a start tag's link is recorded.
  TTag Tag(std::size_t at, bool start) {
    TTag tag{"", 0, false};
    const std::size_t name_start = at;
    at = Until(at, Space | Slash | Close);
    tag.name.reserve(at - name_start);
    for (std::size_t i = name_start; i < at; ++i) tag.name += AsciiLower(html_[i]);
    const std::string_view wanted = start ? LinkAttribute(tag.name) : "";
    bool found = false;
    std::string_view link;
    for (;;) {
      at = Past(at, Space | Slash);
      if (at >= End()) return tag;
      if (html_[at] == '>') break;
      // A name may start with '='; it ends at a space, '/', '>' or '='.
      const std::size_t attribute_start = at;
      at = Until(at + 1, Space | Slash | Close | Equals);
      const std::string_view attribute = html_.substr(attribute_start, at - attribute_start);
      at = Past(at, Space);
      std::string_view value;
      if (At(at) == '=') {
        at = Past(at + 1, Space);
        const char quote = At(at);
        if (quote == '"' || quote == '\'') {
          const std::size_t close = html_.find(quote, at + 1);
          if (close == std::string_view::npos) return tag;
          value = html_.substr(at + 1, close - at - 1);
          at = close + 1;
        } else {
          const std::size_t value_start = at;
          at = Until(at, Space | Close);
          value = html_.substr(value_start, at - value_start);
        }
      }
      // The first of two attributes of one name is the one that counts.
      if (!found && !wanted.empty() && EqualsAsciiNoCase(attribute, wanted)) {
        found = true;
        link = value;
      }
    }
    tag.end = at + 1;
    tag.complete = true;
    if (found) Record(tag.name, link);
    return tag;
  }

  void Record(std::string_view tag, std::string_view value) {
    if (tag != "base") {
      links_.references.push_back(Decoded(value));
    } else if (!links_.has_base) {
      links_.has_base = true;
      links_.base = Decoded(value);
    }
  }

  // Whether an end tag (or with start, a start tag) of name begins at lt.
  bool TagOf(std::size_t lt, std::string_view name, bool end) const {
    std::size_t at = lt + 1;
    if (end && At(at++) != '/') return false;
    if (at + name.size() >= End() || !EqualsAsciiNoCase(html_.substr(at, name.size()), name))
      return false;
    const char after = html_[at + name.size()];
    return IsSpace(after) || after == '/' || after == '>';
  }

  // Where the raw text of a tag ends: at its end tag, which is read as a tag.
  std::size_t RawEnd(std::size_t at, std::string_view name) const {
    for (std::size_t lt = Find("</", at); lt < End(); lt = Find("</", lt + 2))
      if (TagOf(lt, name, true)) return lt;
    return End();
  }

  // Where a script's data ends. Inside "<!--" ... "-->" a "<script" starts a
  // part in which "</script" does not end the script but that part.
  std::size_t ScriptEnd(std::size_t at) const {
    enum { Data, Escaped, DoubleEscaped } state = Data;
    while (at < End()) {
      const std::size_t next = std::min(html_.find_first_of(state == Data ? "<" : "<-", at), End());
      if (next == End()) break;
      if (html_[next] == '-') {
        at = next + 1;
        if (StartsAt(next, "-->")) {
          state = Data;
          at = next + 3;
        }
      } else if (state != DoubleEscaped && TagOf(next, "script", true)) {
        return next;
      } else if (state == Data && StartsAt(next, "<!--")) {
        at = next + 4;
        while (At(at) == '-') ++at;
        if (At(at) == '>')
          ++at;
        else
          state = Escaped;
      } else if (state == Escaped && TagOf(next, "script", false)) {
        state = DoubleEscaped;
        at = next + 7;
      } else if (state == DoubleEscaped && TagOf(next, "script", true)) {
        state = Escaped;
        at = next + 8;
      } else {
        at = next + 1;
      }
    }
    return End();
  }

  std::string_view html_;
  TPageLinks links_;
};

}  // namespace

TPageLinks FindLinks(std::string_view html) { return TScanner(html).Run(); }

std::vector<TAddress> CrawlableLinks(std::string_view html, const TAddress& page,
                                     TResolutionCache* cache) {
  TPageLinks links = FindLinks(html);
  std::optional<TAddress> base;
  if (links.has_base) base = TResolver(page).Resolve(links.base, cache);
  const TResolver resolver(base ? *base : page);
  // Each link is held once: the set looks at the addresses' own texts, which
  // stay where they are in a deque, and each reference goes as soon as it
  // is resolved.
  std::deque<TAddress> addresses;
  std::unordered_set<std::string_view> seen;
  for (std::string& reference : links.references) {
    std::optional<TAddress> address = resolver.Resolve(reference, cache);
    std::string().swap(reference);
    if (!address) continue;
    addresses.push_back(std::move(*address));
    if (!seen.insert(addresses.back().text).second) addresses.pop_back();
  }
  seen.clear();
  return {std::make_move_iterator(addresses.begin()), std::make_move_iterator(addresses.end())};
}

}  // namespace morvane
