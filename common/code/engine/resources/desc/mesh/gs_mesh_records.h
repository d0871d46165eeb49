// The element records of script meshes and editable polygon meshes: vertex,
// edge, triangle face, texture coordinate and polygon face, each with its
// binary tag and its property-sheet, JSON and binary forms.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/m3d/m3d_v.h"

class apSTREAM;
class dsJSON;
class psSECTION;
class psVALUE;

struct gsMESH_VERTEX {
  static constexpr uint32_t TypeTag = 0x08AF3915u;
  m3dV pos{0, 0, 0};
};

// An edge between two vertices (-1: not set).
struct gsPOLY_EDGE {
  static constexpr uint32_t TypeTag = 0x9FCC69F9u;
  int32_t v1 = -1;
  int32_t v2 = -1;
};

// A triangle: three edges and the texture coordinates of its corners.
struct gsMESH_FACE {
  static constexpr uint32_t TypeTag = 0xEF130CADu;
  int32_t e1 = -1, e2 = -1, e3 = -1;
  int32_t uv1 = -1, uv2 = -1, uv3 = -1;
};

struct gsMESH_UV {
  static constexpr uint32_t TypeTag = 0xE9123D2Du;
  m3dV2 uv{0, 0};
};

// A polygon: its edges in loop order.
struct gsPOLY_FACE {
  static constexpr uint32_t TypeTag = 0x509D6DBEu;
  dsARRAY<int32_t> edges;
};

// Binary: the tagged readers fail (false, element unchanged) on a tag
// mismatch or a short stream; the untagged readers start at the fields.
// Writers always write the tag.
#define gsMESH_RECORD_FORMS(T)                                                     \
  void gsWriteBin(const T &e, apSTREAM &s);                                       \
  bool gsReadBin(T &e, apSTREAM &s);                                              \
  bool gsReadBinFields(T &e, apSTREAM &s);                                        \
  void gsSaveJson(const T &e, dsJSON &object);                                    \
  void gsLoadJson(T &e, const dsJSON &value);                                     \
  void gsSavePs(const T &e, psSECTION &out);                                      \
  void gsLoadPs(T &e, const psSECTION &section);

gsMESH_RECORD_FORMS(gsMESH_VERTEX)
gsMESH_RECORD_FORMS(gsPOLY_EDGE)
gsMESH_RECORD_FORMS(gsMESH_FACE)
gsMESH_RECORD_FORMS(gsMESH_UV)
gsMESH_RECORD_FORMS(gsPOLY_FACE)
#undef gsMESH_RECORD_FORMS

// Element lists in their text forms.
// A ps array sets the list's length (new elements at their defaults) and
// reads element i from entry i; a section appends one element per non-empty
// entry; any other value leaves the list.
template <class T> void gsLoadListPs(dsARRAY<T> &list, const psVALUE &value);
// A JSON array sets the length and reads every non-null element; any other
// value leaves the list.
template <class T> void gsLoadListJson(dsARRAY<T> &list, const dsJSON &value);
