// Text on its way to a terminal, as ls shows a file name there: the C0
// controls but tab and line feed (and a carriage return just before a line
// feed), DEL, the C1 controls and the bidirectional embeddings, overrides
// and isolates are written as visible escapes ("\u001b", "\u202e"), so that
// what a page holds can neither move the cursor, recolour or retitle the
// terminal, nor turn round the text shown after it. The escapes are JSON's
// own, so a JSON line keeps its meaning. Files and pipes get the exact
// text: this is only for where isatty says so.
#pragma once

#include <streambuf>
#include <string>
#include <string_view>

namespace morvane {

class TTerminalText {
 public:
  // Appends text, made visible, to out. A sequence that a piece cuts in two
  // is completed by the next piece.
  void Append(std::string_view text, std::string& out);
  // The end of the text: what a cut sequence left waiting, as it is.
  void Finish(std::string& out);

 private:
  std::string pending_;  // the start of a sequence that may need an escape
};

// The whole text made visible at once.
std::string TerminalVisible(std::string_view text);

// A stream buffer that makes what goes through it visible and hands it on.
class TTerminalBuffer : public std::streambuf {
 public:
  explicit TTerminalBuffer(std::streambuf& next) : next_(next) {}
  ~TTerminalBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  bool Pass(std::string_view text);

  std::streambuf& next_;
  TTerminalText text_;
  std::string out_;
};

}  // namespace morvane
