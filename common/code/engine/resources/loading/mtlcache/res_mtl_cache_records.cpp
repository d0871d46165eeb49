// The material cache records, driven by one layout string per kind so that
// the writer and the reader cannot disagree on the order of fields.
#include "engine/resources/loading/mtlcache/res_mtl_cache_records.h"

#include <cstring>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "engine/resources/loading/levellists/res_level_services.h"

namespace {

const char *const kLayouts[resMTL_RECORD_KIND_COUNT] = {
    "uuuuuuuuuuuuuuuuttuutuuuttttbubb",  // parameters
    "uu",                                // pair
    "uuuuutt",                           // five numbers and two textures
    "uut",                               // two numbers and one texture
    "uuuuu",                             // one number and four
    "buuuuu",                            // byte and five numbers
    "bbuuuuuuubuubb",                    // flags block
};

constexpr uint32_t kMaxNameBytes = 4096;

void Counts(const char *layout, int32_t &numbers, int32_t &bytes, int32_t &textures) {
  numbers = bytes = textures = 0;
  for (const char *c = layout; *c; ++c) {
    numbers += *c == 'u';
    bytes += *c == 'b';
    textures += *c == 't';
  }
}

bool Fits(apSTREAM &s, int64_t n) { return !s.HasError() && s.GetSize() - s.GetPosition() >= n; }

}  // namespace

const char *resMtlRecordLayout(resMTL_RECORD_KIND kind) {
  return kind >= 0 && kind < resMTL_RECORD_KIND_COUNT ? kLayouts[kind] : "";
}

resMTL_RECORD resMtlMakeRecord(resMTL_RECORD_KIND kind) {
  int32_t n, b, t;
  Counts(resMtlRecordLayout(kind), n, b, t);
  resMTL_RECORD r;
  r.numbers.Resize(n, 0u);
  r.bytes.Resize(b, uint8_t(0));
  r.textures.Resize(t, resMTL_TEXTURE_REF());
  return r;
}

bool resMtlWriteRecord(resMTL_RECORD_KIND kind, const resMTL_RECORD &record, apSTREAM &stream) {
  const char *layout = resMtlRecordLayout(kind);
  int32_t n, b, t;
  Counts(layout, n, b, t);
  if (!*layout || record.numbers.Length() != n || record.bytes.Length() != b || record.textures.Length() != t)
    return false;
  int32_t in = 0, ib = 0, it = 0;
  for (const char *c = layout; *c; ++c) {
    if (*c == 'u') {
      apStreamWrite(record.numbers[in++], &stream);
    } else if (*c == 'b') {
      stream.Write(&record.bytes[ib++], 1);
    } else {
      const resMTL_TEXTURE_REF &ref = record.textures[it++];
      uint8_t present = ref.name.Length() != 0 ? 1 : 0;
      stream.Write(&present, 1);
      if (present) {
        uint32_t length = static_cast<uint32_t>(ref.name.Length());
        apStreamWrite(length, &stream);
        stream.Write(ref.name.CStr(), static_cast<int32_t>(length));
      }
    }
  }
  return !stream.HasError();
}

bool resMtlReadRecord(resMTL_RECORD_KIND kind, resMTL_RECORD &record, apSTREAM &stream) {
  if (kind == resMTL_RECORD_FLAGS || kind < 0 || kind >= resMTL_RECORD_KIND_COUNT) return false;
  resMTL_RECORD read = resMtlMakeRecord(kind);
  resTEXTURE_SERVICE *textures = resGetTextureService();
  int32_t in = 0, ib = 0, it = 0;
  for (const char *c = resMtlRecordLayout(kind); *c; ++c) {
    if (*c == 'u') {
      if (!Fits(stream, 4)) return false;
      apStreamRead(read.numbers[in++], &stream);
    } else if (*c == 'b') {
      if (!Fits(stream, 1)) return false;
      stream.Read(&read.bytes[ib++], 1);
    } else {
      resMTL_TEXTURE_REF &ref = read.textures[it++];
      uint8_t present = 0;
      if (!Fits(stream, 1)) return false;
      stream.Read(&present, 1);
      if (present > 1) return false;
      if (!present) continue;
      uint32_t length = 0;
      if (!Fits(stream, 4)) return false;
      apStreamRead(length, &stream);
      if (length == 0 || length > kMaxNameBytes || !Fits(stream, length)) return false;
      char name[kMaxNameBytes];
      stream.Read(name, static_cast<int32_t>(length));
      ref.name = dsSTRING(name, static_cast<int32_t>(length));
      ref.texture = textures ? textures->GetTexture(ref.name.CStr(), 0) : nullptr;
    }
  }
  if (stream.HasError()) return false;
  record = read;
  return true;
}
