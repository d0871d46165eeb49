// Snapping a point to a box's 16-bit grid through the ranged encoding itself,
// so a point kept locally matches what a reader of that encoding decodes.
#include "common/ap/streams/ap_bit_buffer.h"
#include "common/m3d/bv/m3d_box.h"

void m3dSnapVecToBox(m3dV &v, const m3dBOX &box) {
  uint8_t scratch[6];
  apBIT_BUFFER buffer;
  buffer.OpenWrite(scratch, sizeof(scratch), 0);
  for (int axis = 0; axis < 3; ++axis) apWriteRangedFloat16(buffer, v[axis], box.bll[axis], box.fur[axis]);
  buffer.OpenRead(scratch, sizeof(scratch), 0);
  for (int axis = 0; axis < 3; ++axis) apReadRangedFloat16(buffer, v[axis], box.bll[axis], box.fur[axis]);
}
