// JSON strings written straight to a stream, for the records and the --json
// object: a page's texts run to megabytes, and a document built first
// would hold each of them twice more.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// text as a JSON string, quotes included, exactly as nlohmann::json's dump
// writes it (", \ and the controls escaped, every other character as it is);
// bytes that are not UTF-8 (an address as read may hold any) become U+FFFD,
// as the dump's replacing error handler makes them.
void WriteJsonString(std::string_view text, std::ostream& out);

// One JSON object written member by member straight to a stream, in the
// order written: on one line, as a record is ({"key":value,...}), or
// indented by two spaces a level, as morvane2-grab --json prints it.
class TJsonWriter {
 public:
  enum class TLayout { Line, Indented };
  TJsonWriter(std::ostream& out, TLayout layout) : TJsonWriter(out, layout, 1) {}

  void Text(std::string_view key, std::string_view text);
  void Text(std::string_view key, const std::optional<std::string>& text);  // null without one
  void Number(std::string_view key, std::optional<long long> number);      // likewise
  void Flag(std::string_view key, bool flag);
  void List(std::string_view key, const std::vector<std::string>& list);
  // A member that is an object of its own, written through the writer this
  // gives until its End.
  TJsonWriter Object(std::string_view key);
  // The closing brace; after the outermost, the line end.
  void End();

 private:
  TJsonWriter(std::ostream& out, TLayout layout, int depth) : out_(out), layout_(layout), depth_(depth) {}
  void Key(std::string_view key);
  void Indent(int depth);

  std::ostream& out_;
  const TLayout layout_;
  const int depth_;  // 1 for the outermost object
  bool first_ = true;
};

}  // namespace morvane
