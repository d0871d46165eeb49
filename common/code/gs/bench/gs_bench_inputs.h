// Inputs shared by the string-table benchmark and its standard-library peer:
// the same ids, and lookups written in another letter case.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace gsBench {

constexpr int kStringCount = 10000;

inline const std::vector<std::string> &Ids() {
  static std::vector<std::string> ids = [] {
    std::vector<std::string> out;
    char buf[64];
    for (int i = 0; i < kStringCount; ++i) {
      std::snprintf(buf, sizeof(buf), "UI_MENU_ENTRY_%05d_LABEL", (i * 7919) % kStringCount);
      out.push_back(buf);
    }
    return out;
  }();
  return ids;
}

// The ids as a user interface asks for them: lower case.
inline const std::vector<std::string> &Queries() {
  static std::vector<std::string> queries = [] {
    std::vector<std::string> out = Ids();
    for (std::string &s : out)
      for (char &c : s) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return out;
  }();
  return queries;
}

}  // namespace gsBench
