// Picture storage.
#include "render/texture/pct_picture.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/memory/allocator/ap_dlalloc.h"

int32_t pctTexelBytes(int32_t format) {
  switch (format) {
    case pctFORMAT_A8: return 1;
    case pctFORMAT_ARGB16161616S: return 8;
    default: return 0;
  }
}

pctPICTURE *pctCreatePicture(int32_t format, int32_t width, int32_t height, int32_t depth, int32_t faces,
                             int32_t mips) {
  const int32_t texel = pctTexelBytes(format);
  const int64_t bytes = static_cast<int64_t>(width) * height * texel;
  if (texel == 0 || width <= 0 || height <= 0 || depth != 1 || faces < 1 || faces > 6 || bytes > (1ll << 30)) {
    apLOG(apLOG_LEVEL_ERROR, "render", "Cannot create a picture of format %d, %dx%d", format, width, height);
    return nullptr;
  }
  auto *p = new pctPICTURE;
  p->format = format, p->width = width, p->height = height, p->depth = depth, p->faces = faces;
  p->mips = mips < 1 ? 1 : mips;
  for (int32_t f = 0; f < faces; ++f) {
    p->face[f] = static_cast<uint8_t *>(apMalloc(static_cast<size_t>(bytes)));
    std::memset(p->face[f], 0, static_cast<size_t>(bytes));
  }
  return p;
}

void pctFreePicture(pctPICTURE *picture) {
  if (!picture) return;
  for (uint8_t *f : picture->face)
    if (f) apFree(f);
  delete picture;
}

uint8_t *pctPICTURE::GetTexelAddress(int32_t x, int32_t y, int32_t f, int32_t mip) {
  if (x < 0 || y < 0 || x >= width || y >= height || f < 0 || f >= faces || mip != 0 || !face[f]) return nullptr;
  return face[f] + (static_cast<size_t>(y) * width + x) * pctTexelBytes(format);
}
