// Small paks for the pak manager tests: written with the zip writer into a
// temporary folder, with resource-headed cache and link blocks.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/pak/fio_zip_writer.h"
#include "engine/resources/loading/pak/res_block_fs.h"
#include "engine/resources/loading/res_resource_header.h"
#include "testing/test_temp_dir.h"

namespace restest {

struct PAK_ENTRY {
  std::string name;
  std::string bytes;
  bool compress = false;
};

inline std::string BytesOf(apMEM_STREAM *s) {
  return std::string(reinterpret_cast<const char *>(s->GetBuffer()), size_t(s->GetSize()));
}

// The bytes of a pak holding the entries.
inline std::string PakBytes(const std::vector<PAK_ENTRY> &entries) {
  apMEM_STREAM *out = new apMEM_STREAM("pak");
  out->Create(4096, apSTREAM_WRITE | apSTREAM_READ);
  out->AddRef();
  std::string bytes;
  {
    fioZIP_WRITER writer;
    if (!writer.Create(out)) return bytes;
    writer.SetTime(1700000000);
    for (const PAK_ENTRY &e : entries) {
      apMEM_STREAM *s = new apMEM_STREAM(e.name.c_str());
      s->Create(int32_t(e.bytes.size() + 1), apSTREAM_WRITE | apSTREAM_READ);
      if (!e.bytes.empty()) s->Write(e.bytes.data(), int32_t(e.bytes.size()));
      s->SeekTo(0);
      writer.AddStream(e.name.c_str(), s, e.compress, nullptr);
      s->Release();
    }
    if (writer.Close()) bytes = BytesOf(out);
  }
  out->Release();
  return bytes;
}

// A block entry: a binary resource header of the type, the index, then the
// blob (cache blocks only). files: {name, bytes}; offsets follow in order.
inline std::string BlockBytes(const char *type, const std::vector<std::pair<std::string, std::string>> &files,
                              bool withBlob) {
  apMEM_STREAM *s = new apMEM_STREAM("block");
  s->Create(1024, apSTREAM_WRITE | apSTREAM_READ);
  resRESOURCE(type, 1).WriteBinary(s);
  dsARRAY<resBLOCK_INDEX_ENTRY> index;
  std::string blob;
  for (const auto &f : files) {
    resBLOCK_INDEX_ENTRY e;
    e.name = dsSTRING(f.first.c_str());
    e.offset = blob.size();
    e.size = uint32_t(f.second.size());
    index.Add(e);
    blob += f.second;
  }
  resWriteBlockIndex(s, index);
  if (withBlob && !blob.empty()) s->Write(blob.data(), int32_t(blob.size()));
  std::string bytes = BytesOf(s);
  s->Release();
  return bytes;
}

}  // namespace restest
