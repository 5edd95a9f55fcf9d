// The records a many-pages run wrote as JSON Lines, for tests to read.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::test {

inline std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> records;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  return records;
}

// The records by the address each was asked for.
inline std::map<std::string, nlohmann::json> ByAddress(const std::vector<nlohmann::json>& records) {
  std::map<std::string, nlohmann::json> by_address;
  for (const nlohmann::json& record : records) by_address[record["address"]] = record;
  return by_address;
}

}  // namespace morvane::test
