// Pass records of the object passes.
#include "render/pipeline/rend_pass_records.h"

#include "common/ap/log/ap_log.h"
#include "drv/source/video/context/vid_gpu.h"
#include "render/pipeline/rend_renderer.h"

namespace {
void Common(rendPASS_RECORD &r, rendPASS_KIND kind, const void *camera, const rendVIEW_RECORD *view,
            int32_t argument, uint8_t option) {
  r = rendPASS_RECORD();
  r.kind = kind;
  r.hasView = view != nullptr;
  if (view) r.view = *view;
  r.camera = camera;
  r.argument = argument;
  r.option = option;
}
}  // namespace

bool rendSetObjectConstants(vidDRIVER_INTERFACE &context, vidGPU_BUFFER *constants, const rendOBJECT_CONSTANTS &c) {
  if (!constants || constants->ByteSize() < rendOBJECT_CONSTANT_RECORDS * 16) return false;
  float records[rendOBJECT_CONSTANT_RECORDS][4];
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t k = 0; k < 4; ++k) records[r][k] = c.world.m[k][r];
  for (int32_t k = 0; k < 4; ++k) records[4][k] = c.params[k];
  return context.UpdateBuffer(constants, 0, records, rendOBJECT_CONSTANT_RECORDS);
}

void rendInitObjectPass(rendPASS_RECORD &r, const void *camera, const rendVIEW_RECORD *view, int32_t argument,
                        uint8_t option) {
  Common(r, rendPASS_OBJECTS, camera, view, argument, option);
}

void rendInitObjectPassWith(rendPASS_RECORD &r, const void *camera, const rendVIEW_RECORD *view, int32_t argument,
                            uint8_t option, int32_t value, const void *pointer, uint8_t byte) {
  Common(r, rendPASS_OBJECTS_WITH, camera, view, argument, option);
  r.withValue = value;
  r.withPointer = pointer;
  r.withByte = byte;
}

void rendInitParticlePass(rendPASS_RECORD &r, const void *camera, const rendVIEW_RECORD *view, int32_t argument,
                          uint8_t option, vidRENDER_TARGET *target, int32_t value,
                          const vidRENDER_TARGET &sizeSource, int32_t extra) {
  Common(r, rendPASS_PARTICLES, camera, view, argument, option);
  r.target = target;
  r.particleValue = value;
  // In 64 bits: two 32-bit sizes multiply past the range of either.
  r.sourcePixels = static_cast<int64_t>(sizeSource.width) * sizeSource.height;
  r.particleExtra = extra;
}

void rendInitSingleObjectPass(rendPASS_RECORD &r, const void *camera, int32_t argument, uint8_t option,
                              const rendPASS_OBJECT *object, vidGPU_BUFFER *constants) {
  Common(r, rendPASS_SINGLE_OBJECT, camera, nullptr, argument, option);
  r.object = object;
  r.constants = constants;
}

bool rendRunPass(const rendPASS_RECORD &r, rendRENDERER &renderer, vidDRIVER_INTERFACE &context) {
  if (r.kind == rendPASS_SINGLE_OBJECT) {
    if (!r.object || !rendSetObjectConstants(context, r.constants, r.object->constants)) {
      apLOG(apLOG_LEVEL_ERROR, "render", "Single-object pass without its object or constant buffer: not drawn");
      return false;
    }
  }
  renderer.SetPassState(r.argument, r.option);
  if (r.kind == rendPASS_SINGLE_OBJECT)
    context.SetIndexRange(r.object->indexBuffer, r.object->firstIndex, r.object->indexCount);
  renderer.RunPass(r);
  return true;
}
