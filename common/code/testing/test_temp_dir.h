// Test helpers shared by every module: a temporary folder that removes itself,
// and the path of a module's tests/data folder.
#pragma once

#include <string>

namespace qdmtest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when
// the object dies. Each instance gets its own folder, so tests can run in parallel.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &Path() const { return path_; }
  // Path of a file or folder inside this folder.
  std::string File(const std::string &name) const { return path_ + "/" + name; }

  // Writing and reading whole files, for setting up and checking fixtures.
  bool Write(const std::string &name, const std::string &bytes) const;
  std::string Read(const std::string &name) const;

private:
  std::string path_;
};

}  // namespace qdmtest

// Path of a file in the current module's tests/data folder. QDM_TEST_DATA_DIR
// is defined for every module's test program by the build.
#ifdef QDM_TEST_DATA_DIR
#define QDM_TEST_DATA(name) (std::string(QDM_TEST_DATA_DIR) + "/" + (name))
#endif
