// pctPICTURE: the engine's in-memory picture (a format, a size and one
// storage block per face) that textures are made from.
#pragma once

#include <cstdint>

enum : int32_t {
  pctFORMAT_A8 = 3,
  pctFORMAT_ARGB16161616S = 39,
};

// Bytes per texel of a format; 0 for a format this build does not store.
int32_t pctTexelBytes(int32_t format);

struct pctPICTURE {
  int32_t format = 0;
  int32_t width = 0, height = 0, depth = 1;
  int32_t faces = 1, mips = 1;
  uint8_t *face[6] = {};  // level 0 of each face, rows of width texels

  // Null outside the picture (only level 0 is stored).
  uint8_t *GetTexelAddress(int32_t x, int32_t y, int32_t f, int32_t mip);
  int32_t RowBytes() const { return width * pctTexelBytes(format); }
};

// Zero-filled storage; null (logged) for an unknown format or a size out of range.
pctPICTURE *pctCreatePicture(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t faces, int32_t mips);
void pctFreePicture(pctPICTURE *picture);
