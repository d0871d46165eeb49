// A file source held in memory for the search tests: each file has a
// folder, a name and its bytes, and can be marked as failing to open.
#pragma once

#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/search/fnm_plugin.h"

class MemPlugin : public fnmPlugin {
public:
  struct FILE {
    std::string folder, name, bytes;
    bool opens = true;
  };

  MemPlugin &Add(const std::string &folder, const std::string &name, const std::string &bytes = "",
                 bool opens = true) {
    files.push_back({folder, name, bytes.empty() ? folder + name : bytes, opens});
    return *this;
  }

  apSTREAM *Open(const fnmFILE_RECORD &record) override {
    ++opened;
    const FILE &f = files[size_t(record.value)];
    if (!f.opens) return nullptr;
    return new apMEM_STREAM(const_cast<char *>(f.bytes.data()), int32_t(f.bytes.size()), apSTREAM_READ);
  }
  void Scan(dsARRAY<fnmFILE_RECORD> &records, bool) override {
    ++scans;
    for (size_t i = 0; i < files.size(); ++i) {
      fnmFILE_RECORD &r = records.Add(fnmFILE_RECORD());
      r.name = files[i].name.c_str();
      r.folder = files[i].folder.c_str();
      r.value = int64_t(i);
    }
  }

  std::vector<FILE> files;
  int opened = 0;
  int scans = 0;
};

// The whole content of a stream, released afterwards; "<null>" for none.
inline std::string ReadAndRelease(apSTREAM *stream) {
  if (!stream) return "<null>";
  std::string out(size_t(stream->GetSize()), '\0');
  if (!out.empty()) stream->Read(out.data(), int32_t(out.size()));
  stream->Release();
  return out;
}
