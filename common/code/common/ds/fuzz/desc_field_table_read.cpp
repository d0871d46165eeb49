// Fuzzes the description field table's reader with the compact binary form of
// a structure: version, header, type id, keyed fields by index, the mask of
// ordinary fields, a nested table, scalars and a string. A read that ends
// early only leaves the structure partly filled. What was read writes back:
// the written bytes read into a fresh structure must give the same structure,
// which writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_desc_field_table.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_string_stream.h"

namespace {

// An int member whose default is 0.
class INT_FIELD final : public dsVALUE_SERIALIZER {
public:
  INT_FIELD() : dsVALUE_SERIALIZER(dsSERIALIZER_OPTIONAL) {}
  bool IsSet(const void *v) const override { return *static_cast<const int32_t *>(v) != 0; }
  void Write(const void *v, apSTREAM &s, void *) const override { apStreamWrite(*static_cast<const int32_t *>(v), &s); }
  void Read(void *v, apSTREAM &s, void *) const override { apStreamRead(*static_cast<int32_t *>(v), &s); }
};

struct INNER {
  int32_t f[12] = {};
  int32_t keyed = 0;
};

struct OUTER {
  INNER inner;
  float scalar = 0;
  dsSTRING name;
  int32_t opt = 0;
  int32_t keyedA = 0;
  int32_t keyedB = 0;
};

struct TABLES {
  INT_FIELD intField;
  dsSCALAR_SERIALIZER<float> floatField;
  dsDESC_FIELD_TABLE inner, outer;
  int32_t typeIdSeen = -1;

  TABLES() {
    for (int i = 0; i < 12; ++i) inner.AddField(&intField, int32_t(offsetof(INNER, f) + 4 * i));
    inner.AddField(&intField, int32_t(offsetof(INNER, keyed)), 500);
    dsDescFinalizeFields(inner);

    outer.AddField(&inner, int32_t(offsetof(OUTER, inner)));
    outer.AddField(&floatField, int32_t(offsetof(OUTER, scalar)));
    outer.AddField(dsGetStringSerializer(), int32_t(offsetof(OUTER, name)));
    outer.AddField(&intField, int32_t(offsetof(OUTER, opt)));
    outer.AddField(&intField, int32_t(offsetof(OUTER, keyedA)), 7);
    outer.AddField(&intField, int32_t(offsetof(OUTER, keyedB)), 3);
    outer.version = 2;
    outer.typeId = 41;
    outer.onTypeId = [](void *context, int32_t id) { static_cast<TABLES *>(context)->typeIdSeen = id; };
    dsDescFinalizeFields(outer);
  }
};

std::vector<uint8_t> Written(const TABLES &t, const OUTER &o) {
  apMEM_STREAM m;
  apFUZZ_CHECK(m.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  t.outer.Write(&o, m, const_cast<TABLES *>(&t));
  apFUZZ_CHECK(!m.HasError());
  return std::vector<uint8_t>(m.GetBuffer(), m.GetBuffer() + m.GetSize());
}

bool Same(const OUTER &a, const OUTER &b) {
  return memcmp(&a.inner, &b.inner, sizeof a.inner) == 0 && memcmp(&a.scalar, &b.scalar, 4) == 0 &&
         a.name.Length() == b.name.Length() && memcmp(a.name.CStr(), b.name.CStr(), size_t(a.name.Length())) == 0 &&
         a.opt == b.opt && a.keyedA == b.keyedA && a.keyedB == b.keyedB;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > 1 << 16) return 0;
  static TABLES *tables = new TABLES();
  TABLES &t = *tables;

  std::vector<uint8_t> copy(data, data + size);
  apMEM_STREAM in(copy.data(), int32_t(copy.size()), apSTREAM_READ);
  OUTER first;
  t.outer.Read(&first, in, &t);

  const std::vector<uint8_t> once = Written(t, first);
  apMEM_STREAM again(const_cast<uint8_t *>(once.data()), int32_t(once.size()), apSTREAM_READ);
  OUTER second;
  t.typeIdSeen = -1;
  t.outer.Read(&second, again, &t);
  apFUZZ_CHECK(!again.HasError());
  apFUZZ_CHECK(again.GetPosition() == again.GetSize());
  apFUZZ_CHECK(t.typeIdSeen == 41);
  apFUZZ_CHECK(Same(first, second));
  apFUZZ_CHECK(Written(t, second) == once);
  return 0;
}
