// The folder tree both file-name benchmarks measure on: 100 folders of 100
// files each (10,000 files) with mixed-case names, made once per program in
// the temporary folder and removed at exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fnmbench {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;

struct TREE {
  std::string root;                // system path
  std::vector<std::string> names;  // every file name, in lower case
  std::vector<std::string> folders;  // the folder of each name, relative to root ('/')

  TREE() {
    char pattern[] = "/tmp/fnm_bench_XXXXXX";
    const char *tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? std::string(tmp) + "/fnm_bench_XXXXXX" : std::string(pattern);
    std::vector<char> buffer(base.begin(), base.end());
    buffer.push_back(0);
    root = mkdtemp(buffer.data());
    for (int f = 0; f < kFolders; ++f) {
      char folder[64];
      std::snprintf(folder, sizeof(folder), "Data/Group_%02d/Sub%d", f / 10, f % 10);
      std::filesystem::create_directories(root + "/" + folder);
      for (int i = 0; i < kFilesPerFolder; ++i) {
        char name[64];
        std::snprintf(name, sizeof(name), "Asset_%05d.Mesh", f * kFilesPerFolder + i);
        std::ofstream(root + "/" + folder + "/" + name) << "x";
        std::string lower = name;
        for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(lower);
        folders.push_back(folder);
      }
    }
  }
  ~TREE() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

inline TREE &Tree() {
  static TREE tree;
  return tree;
}

}  // namespace fnmbench
