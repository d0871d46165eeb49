// Serializers and stream forms of the bounding volumes.
#include "common/m3d/bv/m3d_geom_serializer.h"

#include <new>

#include "common/ap/streams/ap_stream.h"
#include "common/m3d/bv/m3d_box.h"
#include "common/m3d/curve/m3d_curve_stream.h"
#include "common/m3d/bv/m3d_obb.h"
#include "common/m3d/bv/m3d_sphere.h"

namespace {

template <typename T>
struct GeomOps;
template <>
struct GeomOps<m3dBOX> {
  static void Write(const m3dBOX &v, apSTREAM &s) { m3dBoxWrite(s, v); }
  static void Read(m3dBOX &v, apSTREAM &s) { m3dBoxRead(s, v); }
  static void WriteN(const m3dBOX *v, int32_t n, apSTREAM &s) { m3dBoxWriteArray(s, v, n); }
  static void ReadN(m3dBOX *v, int32_t n, apSTREAM &s) { m3dBoxReadArray(s, v, n); }
};
template <>
struct GeomOps<m3dOBB> {
  static void Write(const m3dOBB &v, apSTREAM &s) { m3dOBBWrite(s, v); }
  static void Read(m3dOBB &v, apSTREAM &s) { m3dOBBRead(s, v); }
  static void WriteN(const m3dOBB *v, int32_t n, apSTREAM &s) { m3dOBBWriteArray(s, v, n); }
  static void ReadN(m3dOBB *v, int32_t n, apSTREAM &s) { m3dOBBReadArray(s, v, n); }
};

/*
 * Plain-data serializer of one bounding volume; its type id is the volume's.
 */
template <typename T>
class GeomSerializer final : public dsPLAIN_SERIALIZER {
public:
  void Write(const void *value, apSTREAM &stream, void * = nullptr) const override {
    GeomOps<T>::Write(*static_cast<const T *>(value), stream);
  }
  void Read(void *value, apSTREAM &stream, void * = nullptr) const override {
    GeomOps<T>::Read(*static_cast<T *>(value), stream);
  }
  void GetTypeId(int32_t *outId) const override { *outId = dsTypeId<T>(); }
  void WriteArray(const void *values, int32_t count, apSTREAM &stream) const override {
    GeomOps<T>::WriteN(static_cast<const T *>(values), count, stream);
  }
  void ReadArray(void *values, int32_t count, apSTREAM &stream) const override {
    GeomOps<T>::ReadN(static_cast<T *>(values), count, stream);
  }
  int32_t GetValueSize() const override { return static_cast<int32_t>(sizeof(T)); }
};

class SphereSerializer final : public dsVALUE_SERIALIZER {
public:
  SphereSerializer() : dsVALUE_SERIALIZER(0) {}
  void Write(const void *value, apSTREAM &stream, void * = nullptr) const override {
    m3dSphereWrite(stream, *static_cast<const m3dSPHERE *>(value));
  }
  void Read(void *value, apSTREAM &stream, void * = nullptr) const override {
    m3dSphereRead(stream, *static_cast<m3dSPHERE *>(value));
  }
};

class CurveFieldSerializer final : public dsVALUE_SERIALIZER {
public:
  CurveFieldSerializer() : dsVALUE_SERIALIZER(0) {}
  void Write(const void *value, apSTREAM &stream, void * = nullptr) const override {
    const m3dCURVE *c = *static_cast<m3dCURVE *const *>(value);
    if (c) {
      m3dWriteCurveChunked(*c, stream);
    } else {
      m3dCURVE_LINEAR empty;
      m3dWriteCurveChunked(empty, stream);
    }
  }
  void Read(void *value, apSTREAM &stream, void * = nullptr) const override {
    m3dReadCurveChunkedInto(*static_cast<m3dCURVE **>(value), stream);
  }
};

}  // namespace

const dsVALUE_SERIALIZER *m3dGetCurveFieldSerializer() {
  static const CurveFieldSerializer shared;
  return &shared;
}

dsPLAIN_SERIALIZER *m3dGetBoxSerializer() { return new (std::nothrow) GeomSerializer<m3dBOX>(); }
dsPLAIN_SERIALIZER *m3dGetOBBSerializer() { return new (std::nothrow) GeomSerializer<m3dOBB>(); }

const dsVALUE_SERIALIZER *m3dGetSphereSerializer() {
  // A function-local static is created once even when threads race for it.
  static const SphereSerializer shared;
  return &shared;
}

void m3dSphereWrite(apSTREAM &s, const m3dSPHERE &sphere) {
  s.Write(&sphere.center, sizeof(m3dV), 4);
  s.Write(&sphere.radius, sizeof(float), 4);
}

void m3dSphereRead(apSTREAM &s, m3dSPHERE &sphere) {
  s.Read(&sphere.center, sizeof(m3dV), 4);
  s.Read(&sphere.radius, sizeof(float), 4);
}
