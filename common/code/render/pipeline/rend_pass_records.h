// The records of the pipeline's object passes: what a pass task keeps (the
// camera, an optional view, its argument and option, and what its kind adds)
// and how it runs: set the renderer's per-pass state, then hand the record to
// the renderer's pass entry. The single-object pass first sets the object's
// constants and selects its index range.
#pragma once

#include <cstdint>

#include "common/m3d/m3d_matrix.h"

class rendRENDERER;
class vidDRIVER_INTERFACE;
class vidGPU_BUFFER;
struct vidRENDER_TARGET;

// A view handed to a pass: four rows of four floats and a word.
struct rendVIEW_RECORD {
  float rows[4][4];
  int32_t value;
};

enum rendPASS_KIND : int32_t {
  rendPASS_OBJECTS = 0,        // the objects of the camera
  rendPASS_OBJECTS_WITH = 1,   // the same, with a value, a pointer and a byte for the renderer
  rendPASS_PARTICLES = 2,      // particles into a render target
  rendPASS_SINGLE_OBJECT = 3,  // one object, drawn from its range of the scene's index buffer
};

// The per-object constants of the current pass: the object's world matrix
// (written transposed, as the shaders read columns) and one row of values.
struct rendOBJECT_CONSTANTS {
  m3dMATRIX world;
  float params[4];
};
enum { rendOBJECT_CONSTANT_RECORDS = 5 };

// Writes the object constants into the pass's constant buffer from record 0;
// false when the buffer is missing or too small.
bool rendSetObjectConstants(vidDRIVER_INTERFACE &context, vidGPU_BUFFER *constants, const rendOBJECT_CONSTANTS &c);

// One object of the scene as the single-object pass draws it.
struct rendPASS_OBJECT {
  rendOBJECT_CONSTANTS constants;
  vidGPU_BUFFER *indexBuffer = nullptr;  // the scene's index buffer
  int32_t firstIndex = 0;
  int32_t indexCount = 0;
};

struct rendPASS_RECORD {
  rendPASS_KIND kind = rendPASS_OBJECTS;
  bool hasView = false;
  rendVIEW_RECORD view{};
  const void *camera = nullptr;  // the renderer's camera
  int32_t argument = 0;
  uint8_t option = 0;

  // rendPASS_OBJECTS_WITH
  int32_t withValue = 0;
  const void *withPointer = nullptr;
  uint8_t withByte = 0;

  // rendPASS_PARTICLES
  vidRENDER_TARGET *target = nullptr;
  int32_t particleValue = 0;
  int64_t sourcePixels = 0;  // width x height of the size source
  int32_t particleExtra = 0;

  // rendPASS_SINGLE_OBJECT
  const rendPASS_OBJECT *object = nullptr;
  vidGPU_BUFFER *constants = nullptr;  // the pass's object constant buffer
};

// Initialisers: view may be null (the record then holds none).
void rendInitObjectPass(rendPASS_RECORD &r, const void *camera, const rendVIEW_RECORD *view, int32_t argument,
                        uint8_t option);
void rendInitObjectPassWith(rendPASS_RECORD &r, const void *camera, const rendVIEW_RECORD *view, int32_t argument,
                            uint8_t option, int32_t value, const void *pointer, uint8_t byte);
// sizeSource reports the two sizes whose product the particle pass keeps.
void rendInitParticlePass(rendPASS_RECORD &r, const void *camera, const rendVIEW_RECORD *view, int32_t argument,
                          uint8_t option, vidRENDER_TARGET *target, int32_t value,
                          const vidRENDER_TARGET &sizeSource, int32_t extra);
void rendInitSingleObjectPass(rendPASS_RECORD &r, const void *camera, int32_t argument, uint8_t option,
                              const rendPASS_OBJECT *object, vidGPU_BUFFER *constants);

// Runs the record: false (logged) when a single-object pass has no object or
// its constants could not be set; the renderer's entry is then not called.
bool rendRunPass(const rendPASS_RECORD &r, rendRENDERER &renderer, vidDRIVER_INTERFACE &context);
