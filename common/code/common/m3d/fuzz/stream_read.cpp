// Fuzzes the raw stream forms of the math and bounding-volume values: single
// vectors, matrices, quaternions, boxes, oriented boxes and spheres, their
// arrays through the value serializers, and the counted vertex and polygon
// records. The first byte picks the reader and whether the stream swaps
// bytes; for the counted forms the second byte gives the capacity. Values are
// read until the stream runs out, then written again: the written bytes must
// be exactly the bytes the reads consumed, and must read back to the same
// values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/bv/m3d_geom_serializer.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/bv/m3d_sphere.h"
#include "common/m3d/geometry/m3d_polygon.h"
#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_serializer.h"
#include "common/m3d/m3d_stream.h"

namespace {

// One reader and its writer over a value slot.
struct FORM {
  int32_t size;
  void (*read)(void *value, apSTREAM &s, int32_t arg);
  void (*write)(const void *value, apSTREAM &s, int32_t arg);
};

template <typename T, int32_t (*READ)(T &, apSTREAM *), int64_t (*WRITE)(const T &, apSTREAM *)>
FORM Single() {
  return {int32_t(sizeof(T)), [](void *v, apSTREAM &s, int32_t) { READ(*static_cast<T *>(v), &s); },
          [](const void *v, apSTREAM &s, int32_t) { WRITE(*static_cast<const T *>(v), &s); }};
}

// Values of a plain serializer, arg at a time through its array calls.
template <dsPLAIN_SERIALIZER *(*GET)()>
FORM Plain(int32_t size) {
  return {size,
          [](void *v, apSTREAM &s, int32_t n) {
            static const std::unique_ptr<dsPLAIN_SERIALIZER> ser(GET());
            if (n == 1)
              ser->Read(v, s);
            else
              ser->ReadArray(v, n, s);
          },
          [](const void *v, apSTREAM &s, int32_t n) {
            static const std::unique_ptr<dsPLAIN_SERIALIZER> ser(GET());
            if (n == 1)
              ser->Write(v, s);
            else
              ser->WriteArray(v, n, s);
          }};
}

// The counted forms read a capacity-bounded record; arg is the capacity.
struct COUNTED_V2 {
  int32_t count;
  m3dV2 verts[24];
};
FORM CountedV2() {
  return {int32_t(sizeof(COUNTED_V2)),
          [](void *v, apSTREAM &s, int32_t cap) {
            auto *p = static_cast<COUNTED_V2 *>(v);
            if (!m3dStreamReadCountedV2(p->count, p->verts, cap, &s)) s.SetErrorFlags(apSTREAM_ERR_EOF);
          },
          [](const void *v, apSTREAM &s, int32_t) {
            auto *p = static_cast<const COUNTED_V2 *>(v);
            m3dStreamWriteCountedV2(p->count, p->verts, &s);
          }};
}
FORM Polygon3() {
  return {int32_t(sizeof(m3dPOLYGON3D)),
          [](void *v, apSTREAM &s, int32_t) {
            if (!m3dStreamReadPolygon(*static_cast<m3dPOLYGON3D *>(v), &s)) s.SetErrorFlags(apSTREAM_ERR_EOF);
          },
          [](const void *v, apSTREAM &s, int32_t) { m3dStreamWritePolygon(*static_cast<const m3dPOLYGON3D *>(v), &s); }};
}
FORM Sphere() {
  return {int32_t(sizeof(m3dSPHERE)),
          [](void *v, apSTREAM &s, int32_t) { m3dGetSphereSerializer()->Read(v, s); },
          [](const void *v, apSTREAM &s, int32_t) { m3dGetSphereSerializer()->Write(v, s); }};
}

// Values read one after another until the stream fails; only whole values count.
struct READ_RESULT {
  std::vector<uint8_t> values;
  int64_t consumed = 0;
};

READ_RESULT ReadAll(const FORM &form, int32_t arg, int32_t slotBytes, const uint8_t *data, int32_t size,
                    int32_t flags) {
  READ_RESULT r;
  std::vector<uint8_t> copy(data, data + size);
  apMEM_STREAM in(copy.data(), size, apSTREAM_READ | flags);
  std::vector<uint8_t> slot(size_t(slotBytes) + 64);
  for (int i = 0; i < 256; ++i) {
    std::fill(slot.begin(), slot.end(), 0);
    const int64_t before = in.GetPosition();
    form.read(slot.data(), in, arg);
    if (in.HasError() || in.GetPosition() == before) break;
    r.values.insert(r.values.end(), slot.begin(), slot.begin() + slotBytes);
    r.consumed = in.GetPosition();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size < 2 || size > 1 << 16) return 0;
  const uint8_t mode = data[0];
  const int32_t flags = (mode & 0x80) ? apSTREAM_SWAP_BYTES : 0;
  // Array counts and capacities: a few, sometimes negative or past the record.
  const int32_t arg = int32_t(int8_t(data[1])) % 24;
  const int32_t count = arg < 1 ? 1 : arg;

  FORM form{};
  int32_t slotBytes = 0;
  switch (mode % 13) {
    case 0: form = Single<m3dV, m3dStreamReadV, m3dStreamWriteV>(); break;
    case 1: form = Single<m3dV2, m3dStreamReadV2, m3dStreamWriteV2>(); break;
    case 2: form = Single<m3dV4, m3dStreamReadV4, m3dStreamWriteV4>(); break;
    case 3: form = Single<m3dMATRIX, m3dStreamReadMatrix, m3dStreamWriteMatrix>(); break;
    case 4: form = Single<m3dQUAT, m3dStreamReadQuat, m3dStreamWriteQuat>(); break;
    case 5: form = Plain<m3dGetVSerializer>(sizeof(m3dV)); break;
    case 6: form = Plain<m3dGetMatrixSerializer>(sizeof(m3dMATRIX)); break;
    case 7: form = Plain<m3dGetQuatSerializer>(sizeof(m3dQUAT)); break;
    case 8: form = Plain<m3dGetBoxSerializer>(sizeof(m3dBOX)); break;
    case 9: form = Plain<m3dGetOBBSerializer>(sizeof(m3dOBB)); break;
    case 10: form = Sphere(); break;
    case 11: form = CountedV2(); break;
    default: form = Polygon3(); break;
  }
  const bool plain = mode % 13 >= 5 && mode % 13 <= 9;
  const int32_t n = plain ? count : 1;
  const int32_t readArg = mode % 13 == 11 ? arg : n;
  slotBytes = form.size * n;

  const READ_RESULT first = ReadAll(form, readArg, slotBytes, data + 2, int32_t(size - 2), flags);
  if (first.values.empty()) return 0;

  apMEM_STREAM out;
  apFUZZ_CHECK(out.Create(16, apSTREAM_READ | apSTREAM_WRITE | flags));
  const size_t values = first.values.size() / size_t(slotBytes);
  for (size_t i = 0; i < values; ++i) form.write(first.values.data() + i * size_t(slotBytes), out, readArg);
  apFUZZ_CHECK(!out.HasError());
  apFUZZ_CHECK(out.GetSize() == first.consumed);
  apFUZZ_CHECK(memcmp(out.GetBuffer(), data + 2, size_t(first.consumed)) == 0);

  const READ_RESULT again = ReadAll(form, readArg, slotBytes, out.GetBuffer(), int32_t(out.GetSize()), flags);
  apFUZZ_CHECK(again.consumed == first.consumed);
  apFUZZ_CHECK(again.values == first.values);
  return 0;
}
