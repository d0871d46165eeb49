// The stand-in scene's records and the few operations the readers call.
#include "engine/resources/loading/scene/scn_standin_scene.h"

#include <cstring>
#include <strings.h>

#include "common/ap/log/ap_log.h"

namespace {
scnSCENE_STANDIN *gScene = nullptr;

void SetBlob(dsARRAY<scnNAMED_BLOB_STANDIN> &list, const dsSTRING &name, const uint8_t *bytes, int32_t size) {
  scnNAMED_BLOB_STANDIN *blob = nullptr;
  for (scnNAMED_BLOB_STANDIN &b : list)
    if (b.name == name) blob = &b;
  if (!blob) {
    list.Add(scnNAMED_BLOB_STANDIN());
    blob = &list[list.Length() - 1];
    blob->name = name;
  }
  blob->bytes.Resize(size > 0 ? size : 0);
  if (size > 0) std::memcpy(blob->bytes.Begin(), bytes, static_cast<size_t>(size));
}

const scnNAMED_BLOB_STANDIN *FindBlob(const dsARRAY<scnNAMED_BLOB_STANDIN> &list, const char *name) {
  for (const scnNAMED_BLOB_STANDIN &b : list)
    if (std::strcmp(b.name.CStr(), name) == 0) return &b;
  return nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Objects

scnOBJ_STANDIN *scnOBJ_STORE_STANDIN::Create(int32_t index) {
  if (index < 0 || index >= kMaxObjects) return nullptr;
  if (static_cast<size_t>(index) >= objects_.size()) objects_.resize(static_cast<size_t>(index) + 1);
  if (objects_[static_cast<size_t>(index)]) return nullptr;
  objects_[static_cast<size_t>(index)].reset(new scnOBJ_STANDIN());
  objects_[static_cast<size_t>(index)]->index = static_cast<int16_t>(index);
  return objects_[static_cast<size_t>(index)].get();
}

scnOBJ_STANDIN *scnOBJ_STORE_STANDIN::Get(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= objects_.size()) return nullptr;
  return objects_[static_cast<size_t>(index)].get();
}

int32_t scnOBJ_STORE_STANDIN::Count() const {
  int32_t n = 0;
  for (const auto &o : objects_) n += o != nullptr;
  return n;
}

scnOBJ_STANDIN *scnOBJ_STORE_STANDIN::FindByName(const char *name) const {
  for (const auto &o : objects_)
    if (o && std::strcmp(o->name.CStr(), name) == 0) return o.get();
  return nullptr;
}

dsARRAY<int16_t> scnOBJ_STORE_STANDIN::ChildrenOf(int32_t index) const {
  dsARRAY<int16_t> out;
  for (const auto &o : objects_)
    if (o && o->parent == index && o->index != index) out.Add(o->index);
  return out;
}

// ---------------------------------------------------------------------------
// Templates

void scnTPL_STANDIN::SetNamedData(const dsSTRING &n, const uint8_t *bytes, int32_t size) {
  SetBlob(namedData, n, bytes, size);
}
const scnNAMED_BLOB_STANDIN *scnTPL_STANDIN::FindNamedData(const char *n) const { return FindBlob(namedData, n); }

void scnTPL_STANDIN::RecomputeBox() {
  m3dV lo{2000000.0f, 2000000.0f, 2000000.0f}, hi{-2000000.0f, -2000000.0f, -2000000.0f};
  for (int32_t i = 0; i < scnOBJ_STORE_STANDIN::kMaxObjects; ++i) {
    scnOBJ_STANDIN *o = objects.Get(i);
    if (!o || !o->hasMesh) continue;
    const m3dV corners[2] = {o->meshBox.bll, o->meshBox.fur};
    for (int32_t c = 0; c < 8; ++c) {
      m3dV p{corners[c & 1].x, corners[(c >> 1) & 1].y, corners[(c >> 2) & 1].z};
      const float *m = &o->matrix.m[0][0];
      m3dV t{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
             p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
      lo = {t.x < lo.x ? t.x : lo.x, t.y < lo.y ? t.y : lo.y, t.z < lo.z ? t.z : lo.z};
      hi = {t.x > hi.x ? t.x : hi.x, t.y > hi.y ? t.y : hi.y, t.z > hi.z ? t.z : hi.z};
    }
  }
  box.bll = lo;
  box.fur = hi;
}

// ---------------------------------------------------------------------------
// The scene

scnSCENE_STANDIN::scnSCENE_STANDIN() { defaultTemplate.name = "default"; }
scnSCENE_STANDIN::~scnSCENE_STANDIN() = default;

bool scnSCENE_STANDIN::HasId() const {
  for (uint8_t b : id)
    if (b) return true;
  return false;
}

scnTPL_STANDIN *scnSCENE_STANDIN::FindTplByName(const char *n) const {
  if (!n) return nullptr;
  for (const auto &t : slots_)
    if (t && strcasecmp(t->name.CStr(), n) == 0) return t.get();
  return nullptr;
}

scnTPL_STANDIN *scnSCENE_STANDIN::AllocTpl() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]) continue;
    slots_[i].reset(new scnTPL_STANDIN());
    slots_[i]->slot = static_cast<int32_t>(i);
    slots_[i]->kindTag = scnTPL_KIND_TAG;
    return slots_[i].get();
  }
  if (slots_.size() >= static_cast<size_t>(kTemplateSlots)) return nullptr;
  slots_.emplace_back(new scnTPL_STANDIN());
  slots_.back()->slot = static_cast<int32_t>(slots_.size() - 1);
  slots_.back()->kindTag = scnTPL_KIND_TAG;
  return slots_.back().get();
}

void scnSCENE_STANDIN::ReleaseTpl(scnTPL_STANDIN *tpl) {
  for (auto &t : slots_)
    if (t.get() == tpl) t.reset();
}

int32_t scnSCENE_STANDIN::TemplateCount() const {
  int32_t n = 0;
  for (const auto &t : slots_) n += t != nullptr;
  return n;
}

void scnSCENE_STANDIN::InitLevel() {
  ++levelInits;
  apLOG(apLOG_LEVEL_MESSAGE, "engine/scene", "scnSCENE: Init level! NObj (%d), RootObjId(%d)", staticObjects.Count(),
        static_cast<int32_t>(staticRoot));
}

void scnSCENE_STANDIN::SetNamedData(const dsSTRING &n, const uint8_t *bytes, int32_t size) {
  SetBlob(namedData_, n, bytes, size);
}
const scnNAMED_BLOB_STANDIN *scnSCENE_STANDIN::FindNamedData(const char *n) const { return FindBlob(namedData_, n); }

void scnSetGlobalScene(scnSCENE_STANDIN *scene) { gScene = scene; }
scnSCENE_STANDIN *scnGetGlobalScene() { return gScene; }

void scnSCENE_UPDATE_STANDIN::Apply(scnSCENE_STANDIN &scene) const {
  if (std::memcmp(baseId, scene.id, sizeof(baseId)) != 0)
    apLOG(apLOG_LEVEL_WARNING, "engine/scene_update", "different base scene");
  ++scene.updatesApplied;
}
