// The render-target pool.
#include "render/texture/txm_rt_mng.h"

#include "common/ap/log/ap_log.h"

void txmRT_MNG::SetKindSize(int32_t kind, int32_t width, int32_t height) {
  for (SIZE &s : sizes_)
    if (s.kind == kind) {
      s.width = width;
      s.height = height;
      return;
    }
  sizes_.push_back({kind, width, height});
}

vidRENDER_TARGET *txmRT_MNG::Acquire(uint32_t flags, int32_t kind, int32_t count) {
  (void)count;
  const SIZE *size = nullptr;
  for (const SIZE &s : sizes_)
    if (s.kind == kind) size = &s;
  if (!size) {
    apLOG(apLOG_LEVEL_ERROR, "render", "Render target kind %d has no size", kind);
    return nullptr;
  }
  for (auto &e : entries_) {
    if (!e->taken && e->kind == kind && e->target.width == size->width && e->target.height == size->height) {
      e->taken = true;
      e->target.flags = flags;
      return &e->target;
    }
  }
  auto e = std::make_unique<ENTRY>();
  e->kind = kind;
  e->taken = true;
  e->target = {nextId_++, size->width, size->height, flags};
  entries_.push_back(std::move(e));
  return &entries_.back()->target;
}

void txmRT_MNG::Release(vidRENDER_TARGET *target) {
  for (auto &e : entries_)
    if (&e->target == target) {
      e->taken = false;
      return;
    }
  if (target) apLOG(apLOG_LEVEL_ERROR, "render", "Release of a render target the pool did not hand out");
}

int32_t txmRT_MNG::TakenCount() const {
  int32_t n = 0;
  for (const auto &e : entries_) n += e->taken ? 1 : 0;
  return n;
}
