// Triangle corners of one geometry part.
#include "gs/scene/scn_geom_accessor.h"

#include <cstring>

bool scnGEOM_ACCESSOR::Init(const scnOBJ &obj, int32_t partIndex, bool useOverride) {
  object = &obj;
  part = obj.Part(partIndex);
  streams = obj.PartStreams(partIndex, useOverride);
  return part && streams;
}

bool scnGEOM_ACCESSOR::GetCornerPosition(int32_t t, int32_t c, m3dV &out) const {
  if (!part || !streams || t < 0 || c < 0 || c > 2) return false;
  const scnSTREAM &tris = streams->streams[5];
  // Stream data comes from files: every offset is checked against its size.
  const int64_t at =
      streams->baseOffset[5] + (static_cast<int64_t>(part->firstTriangle) + t) * static_cast<int64_t>(tris.stride);
  if (!tris.data || at < 0 || at + 6 > tris.bytes) return false;
  uint16_t idx[3];
  std::memcpy(idx, tris.data + at, 6);
  // Indices are stored for the whole set: relative to the part in 16 bits.
  const uint16_t relative = static_cast<uint16_t>(idx[c] - part->firstVertex);
  return scnReadPosition(*streams, *part, relative, out);
}

bool scnGEOM_ACCESSOR::GetTriangleNormal(int32_t t, m3dV &out) const {
  m3dV p[3];
  for (int32_t c = 0; c < 3; ++c)
    if (!GetCornerPosition(t, c, p[c])) return false;
  m3dV n = m3dCross(p[1] - p[0], p[2] - p[1]);
  m3dNormalize(n);
  out = n;
  return true;
}
