// rendSSAO: screen-space ambient occlusion of one camera into the target
// "SSAO fullres": which pooled targets it takes, the order of its compute
// passes with their GPU events, the dispatch sizes and the constants of the
// "ssao" shader description; and, when it is off, a white result.
#pragma once

#include <cstdint>

#include "drv/source/video/context/vid_gpu.h"

class rendRENDERER;
class txmRT_MNG;

enum : int32_t {
  rendGPU_EVENT_SSAO_BLUR = 106,
  rendGPU_EVENT_SSAO_MASK = 107,
  rendGPU_EVENT_SSAO_UPSCALE = 108,
  rendPASS_SSAO = 43,
};

enum : uint32_t {
  rendCAMERA_SKIP_SSAO = 0x8,   // the camera renders no occlusion pass at all
  rendCAMERA_SSAO_MASK = 0x42,  // occlusion runs when these bits read 0x2
  rendCAMERA_SSAO_WANTED = 0x2,
};

struct rendDISPATCH {
  uint32_t x = 0;
  uint32_t y = 0;
};

// Thread groups covering width x height with tiles of the given kind (0-7);
// an unknown kind gives no groups.
rendDISPATCH rendDispatchGroups(int32_t tileKind, int32_t width, int32_t height);

// What Run reads of the camera.
struct rendSSAO_CAMERA {
  uint32_t flags = 0;
  float fovX = 90.0f;  // degrees
  float fovY = 60.0f;
  float nearValue = 0.1f;
  float depthRatio = 1.0f;
  float projection[4][4] = {};
};

// The frame's inputs and the services one Run uses.
struct rendSSAO_INPUTS {
  vidDRIVER_INTERFACE *context = nullptr;
  txmRT_MNG *targets = nullptr;
  vidGPU_BUFFER *constants = nullptr;  // at least rendSSAO::kConstantRecords records
  vidRENDER_TARGET *depthFull = nullptr, *normalsFull = nullptr;
  vidRENDER_TARGET *depthHalf = nullptr, *normalsHalf = nullptr;
  vidRENDER_TARGET *second = nullptr;
  vidRENDER_TARGET *noise = nullptr;   // the texture manager's shared noise texture
  uint32_t targetFlags = 0;            // the pipeline's current target flags
  float frameValue = 0.0f;
  rendRENDERER *renderer = nullptr;     // its per-pass state is reset before the pass
};

class rendSSAO {
public:
  enum { kConstantRecords = 7 };

  // Settings
  int32_t quality = 0;        // VideoQuality.SSAOQuality: 0 off, 1 half, 2 full resolution
  bool enabled = true;
  bool computeModeAvailable = false;  // the driver's optional compute mode
  uint8_t mode = 0;
  float parameters[4] = {1.0f, 16.0f, 0.5f, 0.0f};  // the three shader defaults, then the description's value
  int32_t parameterWord = 0;

  // Frame
  bool IsActive(uint32_t cameraFlags) const;
  void Prepare(const rendSSAO_CAMERA &camera, const rendSSAO_INPUTS &in);
  void Run(vidRENDER_TARGET *result, const rendSSAO_CAMERA &camera, const rendSSAO_INPUTS &in);
  void ReleaseTargets(txmRT_MNG &targets);

  // Queries
  bool IsFullResolution() const { return quality == 2; }
  bool UsesResultTarget() const { return true; }
  uint8_t GetMode() const { return mode; }
  // The four floats and the word, as the frame's constant block holds them.
  void CopyParameters(float out[4], int32_t &word) const;

  bool prepared = false;
  vidRENDER_TARGET *work1 = nullptr;
  vidRENDER_TARGET *work2 = nullptr;
  float projectionRows[4][4] = {};

private:
  void Compute(vidRENDER_TARGET *result, const rendSSAO_CAMERA &camera, const rendSSAO_INPUTS &in);
  void FilterPass(const rendSSAO_INPUTS &in, vidRENDER_TARGET *dst, vidRENDER_TARGET *src, bool upscale);
  void WriteSizeConstants(const rendSSAO_INPUTS &in, const vidRENDER_TARGET &target);
  int32_t TileKind() const { return prepared ? 3 : 4; }
};
