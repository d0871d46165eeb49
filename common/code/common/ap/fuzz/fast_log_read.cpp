// Fuzzes the fast binary log reader: hostile bytes read as a ".flg" file,
// frame by frame, every decoded message formatted. Each frame that parses is
// written again in protobuf's own encoding; the file made of those frames must
// decode to the same messages, frame for frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ap/log/ap_fast_log.pb.h"
#include "common/ap/log/ap_fast_log_reader.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/fuzz/ap_fuzz_support.h"

namespace {

std::string Text(const std::vector<apFAST_LOG_ENTRY> &entries) {
  std::string out;
  for (const apFAST_LOG_ENTRY &e : entries) {
    out += std::to_string(e.level) + " " + e.category + " " + e.tag + " " + std::to_string(e.sequence) + " " +
           std::to_string(e.time) + " [" + e.format + "]";
    for (const apFAST_LOG_VALUE &v : e.values) out += " " + std::to_string(v.type) + ":" + apFastLogValueText(v);
    out += " => " + apFastLogFormatEntry(e) + "\n";
  }
  return out;
}

// The file again with every frame that parses in protobuf's encoding; the
// rest (a frame that does not parse, a cut length) is kept as it is.
std::string Reencoded(const std::string &bytes) {
  std::string out;
  size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(bytes.data() + at);
    uint32_t length = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    if (length > bytes.size() - at - 4) break;
    fastLog::FastLogBlock block;
    std::string frame = bytes.substr(at + 4, length);
    if (block.ParseFromString(frame)) frame = block.SerializeAsString();
    const uint32_t n = uint32_t(frame.size());
    out += std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + frame;
    at += 4 + length;
  }
  return out + bytes.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 16) return 0;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string again = Reencoded(bytes);

  apMEM_STREAM *first = new apMEM_STREAM(bytes.data(), int32_t(bytes.size()), apSTREAM_READ);
  apMEM_STREAM *second = new apMEM_STREAM(again.data(), int32_t(again.size()), apSTREAM_READ);
  {
    apFAST_LOG_READER a(first), b(second);
    std::vector<apFAST_LOG_ENTRY> ea, eb;
    for (int frame = 0; frame < 256; ++frame) {
      bool okA = a.ReadBlock(ea);
      bool okB = b.ReadBlock(eb);
      apFUZZ_CHECK(okA == okB);
      const std::string ta = Text(ea);
      if (ta != Text(eb)) {
        fprintf(stderr, "frame %d reads differently once re-encoded:\n%s---\n%s", frame, ta.c_str(),
                Text(eb).c_str());
        abort();
      }
      if (!okA) break;
    }
    apFUZZ_CHECK(a.Errors().size() == b.Errors().size());
  }
  first->Release();
  second->Release();
  return 0;
}
