// Value serializers of vectors, quaternions and matrices over the math
// library's stream forms.
#include "common/m3d/m3d_serializer.h"

#include <new>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"
#include "common/m3d/m3d_stream.h"
#include "common/m3d/m3d_v.h"

namespace {

// The stream operations of one math type.
template <typename T>
struct m3dSTREAM_OPS;

template <>
struct m3dSTREAM_OPS<m3dV> {
  static void Write(const m3dV &v, apSTREAM *s) { m3dStreamWriteV(v, s); }
  static void Read(m3dV &v, apSTREAM *s) { m3dStreamReadV(v, s); }
  static void WriteN(const m3dV *v, int32_t n, apSTREAM *s) { m3dStreamWriteV3Array(v, n, s); }
  static void ReadN(m3dV *v, int32_t n, apSTREAM *s) { m3dStreamReadV3Array(v, n, s); }
};
template <>
struct m3dSTREAM_OPS<m3dV2> {
  static void Write(const m3dV2 &v, apSTREAM *s) { m3dStreamWriteV2(v, s); }
  static void Read(m3dV2 &v, apSTREAM *s) { m3dStreamReadV2(v, s); }
  static void WriteN(const m3dV2 *v, int32_t n, apSTREAM *s) { m3dStreamWriteV2Array(v, n, s); }
  static void ReadN(m3dV2 *v, int32_t n, apSTREAM *s) { m3dStreamReadV2Array(v, n, s); }
};
template <>
struct m3dSTREAM_OPS<m3dV4> {
  static void Write(const m3dV4 &v, apSTREAM *s) { m3dStreamWriteV4(v, s); }
  static void Read(m3dV4 &v, apSTREAM *s) { m3dStreamReadV4(v, s); }
  static void WriteN(const m3dV4 *v, int32_t n, apSTREAM *s) { m3dStreamWriteV4Array(v, n, s); }
  static void ReadN(m3dV4 *v, int32_t n, apSTREAM *s) { m3dStreamReadV4Array(v, n, s); }
};
template <>
struct m3dSTREAM_OPS<m3dQUAT> {
  static void Write(const m3dQUAT &v, apSTREAM *s) { m3dStreamWriteQuat(v, s); }
  static void Read(m3dQUAT &v, apSTREAM *s) { m3dStreamReadQuat(v, s); }
  static void WriteN(const m3dQUAT *v, int32_t n, apSTREAM *s) { m3dStreamWriteQuats(v, n, s); }
  static void ReadN(m3dQUAT *v, int32_t n, apSTREAM *s) { m3dStreamReadQuats(v, n, s); }
};
template <>
struct m3dSTREAM_OPS<m3dMATRIX> {
  static void Write(const m3dMATRIX &v, apSTREAM *s) { m3dStreamWriteMatrix(v, s); }
  static void Read(m3dMATRIX &v, apSTREAM *s) { m3dStreamReadMatrix(v, s); }
  static void WriteN(const m3dMATRIX *v, int32_t n, apSTREAM *s) { m3dStreamWriteMatrices(v, n, s); }
  static void ReadN(m3dMATRIX *v, int32_t n, apSTREAM *s) { m3dStreamReadMatrices(v, n, s); }
};

/*
 * m3dSERIALIZER<T>: plain-data serializer of one math type; its type id is
 * T's, so types of equal size stay distinct to the framework.
 */
template <typename T>
class m3dSERIALIZER final : public dsPLAIN_SERIALIZER {
  using OPS = m3dSTREAM_OPS<T>;

public:
  void Write(const void *value, apSTREAM &stream, void * = nullptr) const override {
    OPS::Write(*static_cast<const T *>(value), &stream);
  }
  void Read(void *value, apSTREAM &stream, void * = nullptr) const override {
    OPS::Read(*static_cast<T *>(value), &stream);
  }
  void GetTypeId(int32_t *outId) const override { *outId = dsTypeId<T>(); }
  void WriteArray(const void *values, int32_t count, apSTREAM &stream) const override {
    OPS::WriteN(static_cast<const T *>(values), count, &stream);
  }
  void ReadArray(void *values, int32_t count, apSTREAM &stream) const override {
    OPS::ReadN(static_cast<T *>(values), count, &stream);
  }
  int32_t GetValueSize() const override { return static_cast<int32_t>(sizeof(T)); }
};

template <typename T>
dsPLAIN_SERIALIZER *NewSerializer() {
  return new (std::nothrow) m3dSERIALIZER<T>();
}

}  // namespace

dsPLAIN_SERIALIZER *m3dGetMatrixSerializer() { return NewSerializer<m3dMATRIX>(); }
dsPLAIN_SERIALIZER *m3dGetQuatSerializer() { return NewSerializer<m3dQUAT>(); }
dsPLAIN_SERIALIZER *m3dGetVSerializer() { return NewSerializer<m3dV>(); }
dsPLAIN_SERIALIZER *m3dGetV2Serializer() { return NewSerializer<m3dV2>(); }
dsPLAIN_SERIALIZER *m3dGetV4Serializer() { return NewSerializer<m3dV4>(); }
