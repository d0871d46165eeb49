// Helpers of the pak tests: entry contents, paks written into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/pak/fio_pak_buffer.h"
#include "engine/fio/pak/fio_zip_pak.h"
#include "engine/fio/pak/fio_zip_writer.h"

namespace paktest {

// Bytes that deflate somewhat but not to nothing.
inline std::string Pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, 0);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = char((i / 7) % 26 + 'a' + ((x >> 16) % 4 == 0 ? 1 : 0));
  }
  return s;
}

// A read-only memory stream over a copy of the bytes.
inline apSTREAM *StreamOf(const std::string &bytes, const char *name = "input") {
  apMEM_STREAM *s = new apMEM_STREAM(name);
  s->Create(int32_t(bytes.size() + 1), apSTREAM_WRITE | apSTREAM_READ);
  s->Write(bytes.data(), int32_t(bytes.size()));
  s->SeekTo(0);
  return s;
}

struct ITEM {
  std::string name;
  std::string bytes;
  bool compress;
  std::vector<uint64_t> syncPoints;
};

inline dsARRAY<uint64_t> Points(const std::vector<uint64_t> &v) {
  dsARRAY<uint64_t> out;
  for (uint64_t p : v) out.Add(p);
  return out;
}

// A pak written by fioZIP_WRITER into memory; its bytes.
inline std::string WritePak(const std::vector<ITEM> &items, int64_t mtime = 1700000000) {
  apMEM_STREAM *out = new apMEM_STREAM("pak");
  out->Create(4096, apSTREAM_WRITE | apSTREAM_READ);
  out->AddRef();
  fioZIP_WRITER writer;
  if (!writer.Create(out)) return std::string();
  writer.SetTime(mtime);
  for (const ITEM &item : items) {
    apSTREAM *s = StreamOf(item.bytes, item.name.c_str());
    dsARRAY<uint64_t> points = Points(item.syncPoints);
    writer.AddStream(item.name.c_str(), s, item.compress, nullptr, &points);
    s->Release();
  }
  std::string bytes;
  if (writer.Close()) bytes.assign(reinterpret_cast<const char *>(out->GetBuffer()), size_t(out->GetSize()));
  out->Release();
  return bytes;
}

inline fioZIP_PAK *OpenMemoryPak(const std::string &bytes) {
  fioPAK_BUFFER *buffer = fioPAK_BUFFER::Copy(bytes.data(), bytes.size());
  fioZIP_PAK *pak = new fioZIP_PAK();
  bool ok = pak->OpenFromMemory(buffer);
  buffer->Release();
  if (!ok) {
    pak->Release();
    return nullptr;
  }
  return pak;
}

inline std::string ReadAll(apSTREAM *s) {
  std::string out(size_t(s->GetSize()), 0);
  s->SeekTo(0);
  if (!out.empty()) s->Read(out.data(), int32_t(out.size()));
  return out;
}

}  // namespace paktest
