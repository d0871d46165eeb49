// Hex dump fixtures: bytes as hex pairs separated by white space, "#" starts
// a comment that runs to the end of its line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace restest {

inline bool ReadHexFixture(const std::string &path, std::vector<uint8_t> &out) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string::size_type hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
      if (w.size() != 2) return false;
      out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
    }
  }
  return true;
}

inline std::string HexOf(const std::vector<uint8_t> &bytes) {
  std::string s;
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof(b), "%02x ", v);
    s += b;
  }
  return s;
}

}  // namespace restest
