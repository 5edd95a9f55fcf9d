// Reading a fuzz input as settings, pattern and subject.
#include "fuzz/FuzzCase.h"

#include <cstdio>

namespace morvane::fuzz {

namespace {

// Character lists longer than this add nothing that a shorter one does not.
constexpr std::size_t ListLengthModulus = 16;
// A refused separator is tried with up to three characters.
constexpr std::size_t PairedTextModulus = 4;
// Six modifiers make this 63, which leaves bit 6 of the input byte free to switch on
// UnusedModifierBit.
constexpr std::uint32_t ModifierMask = (std::uint32_t{1} << ModifierCount) - 1;
constexpr std::uint32_t UnusedModifierBit = std::uint32_t{1} << 31;

// Hands out the bytes of an input front to back; zeros once it is used up.
class TReader {
 public:
  // Keeps only a view, so the input must outlive the reader.
  explicit TReader(Bytes bytes) : bytes_(bytes) {}
  std::uint8_t Byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
  // Takes fewer than `most` bytes when the input runs short. pos_ never passes the size, so the
  // subtraction cannot wrap.
  std::string Text(std::size_t most) {
    std::size_t n = std::min(most, bytes_.size() - pos_);
    std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return text;
  }
  // The length byte is reduced, not refused: with modulus 16, a byte of 35 asks for 3 bytes. On a
  // used-up input the length reads as 0 and the text is empty.
  std::string ShortText(std::size_t modulus) { return Text(Byte() % modulus); }
  std::string UntilZero() {
    std::string text;
    while (pos_ < bytes_.size() && bytes_[pos_] != 0) text.push_back(static_cast<char>(bytes_[pos_++]));
    // Stepping over the zero makes the subject start at the byte after it.
    if (pos_ < bytes_.size()) ++pos_;  // the zero itself
    return text;
  }
  std::string Rest() { return Text(bytes_.size() - pos_); }

 private:
  Bytes bytes_;
  std::size_t pos_ = 0;
};

// Must name exactly the kinds whose function in MakeFlip uses the key; otherwise ReadCase would
// take a pattern byte as the key, or leave the key at 0.
bool FlipNeedsKey(TFlipKind kind) {
  return kind == TFlipKind::Xor || kind == TFlipKind::Constant || kind == TFlipKind::Add ||
         kind == TFlipKind::Subtract;
}

}  // namespace

TPattern::CaseFlipFn MakeFlip(TFlipKind kind, std::uint8_t key) {
  // Arithmetic on bytes is done in int, so the mask does the wrapping: 250 + 10 = 260 becomes 4,
  // and 3 - 5 = -2 becomes 254.
  auto byte = [](int v) { return static_cast<unsigned char>(v & 0xFF); };
  switch (kind) {
    case TFlipKind::Identity: return [](unsigned char c) { return c; };
    case TFlipKind::Xor: return [=](unsigned char c) { return byte(c ^ key); };
    case TFlipKind::Constant: return [=](unsigned char) { return key; };
    case TFlipKind::Add: return [=](unsigned char c) { return byte(c + key); };
    case TFlipKind::Wrapped: return [](unsigned char c) { return TPattern::FlipCase(c); };
    case TFlipKind::Subtract: return [=](unsigned char c) { return byte(c - key); };
    default: return nullptr;
  }
}

// The order of the reads is the input format: moving one gives every kept input another meaning.
TFuzzCase ReadCase(Bytes input, bool with_subject) {
  TReader in(input);
  TFuzzCase c;
  std::uint8_t modifiers = in.Byte();
  // A byte of 69 (64 + 5) gives modifier bits 5 plus bit 31; bit 7 is ignored.
  c.modifier_bits = (modifiers & ModifierMask) | ((modifiers & 64) ? UnusedModifierBit : 0);
  std::uint8_t options = in.Byte();
  c.paired_mode = options & 3;
  if (c.paired_mode == 1) c.paired = in.Text(2);
  if (c.paired_mode == 3) c.paired = in.ShortText(PairedTextModulus);
  if ((c.set_space = (options & 4) != 0)) c.space = in.ShortText(ListLengthModulus);
  if ((c.set_word = (options & 8) != 0)) c.word = in.ShortText(ListLengthModulus);
  if ((c.set_breaks = (options & 16) != 0)) c.breaks = in.ShortText(ListLengthModulus);
  // Three bits remain, so the value is 0 to 7 and always a named kind.
  c.flip = static_cast<TFlipKind>(options >> 5);
  if (FlipNeedsKey(c.flip)) c.flip_key = in.Byte();
  if (with_subject) {
    c.pattern = in.UntilZero();
    c.subject = in.Rest();
  } else {
    c.pattern = in.Rest();
  }
  return c;
}

void ApplySettings(const TFuzzCase& c, TPattern& pattern) {
  pattern.SetModifierBits(c.modifier_bits);
  try {
    if (c.paired_mode == 1 || c.paired_mode == 3) pattern.SetLinePairedSeparator(c.paired);
    if (c.paired_mode == 2) pattern.SetLinePairedSeparator("");
  } catch (const EPattern& e) {
    // Only the separator calls are inside the try, so after a refusal the lists, the inversion and
    // the pattern are still applied.
    if (e.Code() != 128) throw;
  }
  if (c.set_space) pattern.SetSpaceCharList(c.space);
  if (c.set_word) pattern.SetWordCharList(c.word);
  if (c.set_breaks) pattern.SetLineBreakList(c.breaks);
  // Reset does make the call, with nullptr, while Default leaves alone whatever inversion the
  // object already has.
  if (c.flip != TFlipKind::Default) pattern.SetCaseFlip(MakeFlip(c.flip, c.flip_key));
  pattern.SetExpression(c.pattern);
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // A plain char may be negative from 128 up, which would fail the range tests and print as more
    // than two hex digits.
    auto u = static_cast<unsigned char>(ch);
    if (u == '\\' || u == '"') {
      out += '\\';
      out += ch;
    } else if (u >= 32 && u < 127) {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", u);
      out += buf;
    }
  }
  return out;
}

std::string Describe(const TFuzzCase& c) {
  std::string out = "modifiers " + std::to_string(c.modifier_bits);
  if (c.paired_mode == 1 || c.paired_mode == 3) out += ", paired \"" + Escaped(c.paired) + "\"";
  if (c.paired_mode == 2) out += ", no paired separator";
  if (c.set_space) out += ", spaces \"" + Escaped(c.space) + "\"";
  if (c.set_word) out += ", word \"" + Escaped(c.word) + "\"";
  if (c.set_breaks) out += ", breaks \"" + Escaped(c.breaks) + "\"";
  if (c.flip != TFlipKind::Default) {
    out += ", flip kind " + std::to_string(static_cast<int>(c.flip)) + " key " +
           std::to_string(c.flip_key);
  }
  out += "\n  pattern \"" + Escaped(c.pattern) + "\"";
  out += "\n  subject \"" + Escaped(c.subject) + "\"";
  return out;
}

}  // namespace morvane::fuzz
