// txmRT_MNG: the pool of render targets by kind. Kinds are fixed numbers of
// the renderer (52 "SSAO fullres", 53 "SSAO fullres tmp", 55 "SSAO halfres
// tmp1", 56 "SSAO halfres tmp2", ...); each kind has a size the renderer
// sets when the back buffer changes. A taken target stays the caller's
// until it is released.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drv/source/video/context/vid_gpu.h"

enum : int32_t {
  txmRT_SSAO_FULLRES = 52,
  txmRT_SSAO_FULLRES_TMP = 53,
  txmRT_SSAO_HALFRES_TMP1 = 55,
  txmRT_SSAO_HALFRES_TMP2 = 56,
};

class txmRT_MNG {
public:
  // Size of the targets of one kind.
  void SetKindSize(int32_t kind, int32_t width, int32_t height);
  // A free target of the kind with the given flags (count targets of it
  // are asked for; the pool hands out one record); null for a kind without a size.
  vidRENDER_TARGET *Acquire(uint32_t flags, int32_t kind, int32_t count);
  void Release(vidRENDER_TARGET *target);

  int32_t TakenCount() const;

private:
  struct ENTRY {
    vidRENDER_TARGET target;
    int32_t kind = 0;
    bool taken = false;
  };
  struct SIZE {
    int32_t kind, width, height;
  };
  std::vector<std::unique_ptr<ENTRY>> entries_;
  std::vector<SIZE> sizes_;
  int32_t nextId_ = 1000;
};
