// Level choice of scene objects and the additional-object name lists.
#include "gs/scene/scn_obj_lod.h"

#include <algorithm>

#include "common/ap/ps/ps_array.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_wildcard.h"
#include "gs/scene/scn_obj_geometry.h"

namespace {
int32_t (*g_lodQuality)() = nullptr;
void (*g_lodReinit)(objLOD_STATE *) = nullptr;
}

void objSetLodQualityHook(int32_t (*quality)()) { g_lodQuality = quality; }
void objSetLodReinitHook(void (*reinit)(objLOD_STATE *)) { g_lodReinit = reinit; }

int32_t objLOD_SELECTOR::QualityIndex() const { return g_lodQuality ? g_lodQuality() : 0; }

bool objLOD_SELECTOR::Apply(int32_t level, float, int32_t, uint32_t, bool) {
  currentLevel = level;
  return true;
}

void objLOD_STATE::Init(scnOBJ *o) {
  Clear();
  owner = o;
  flags = 0;
  forcedLevel = -1;
  if (o && o->lodLevelCount > 0 && !(o->flags & scnOBJ_LOD_NO_SELECTOR)) selector = new objLOD_SELECTOR(o);
}

void objLOD_STATE::Clear() {
  delete selector;
  selector = nullptr;
  for (objLOD_PART_STATE *p : parts) delete p;
  parts.Clear();
  settings.values.Clear();
  settings.distances.Clear();
}

void objLOD_STATE::CopySettings(const objLOD_SETTINGS &desc) {
  settings = desc;
  if (selector) ApplyPartFlags(selector->currentLevel);
  if (g_lodReinit) g_lodReinit(this);
}

void objLOD_STATE::ApplyPartFlags(int32_t chosen) const {
  if (!owner || !owner->lodLevels || !owner->partFlags) return;
  constexpr uint32_t kLevelBits = scnPART_LOD_MAIN | scnPART_LOD_HIDDEN | scnPART_LOD_COARSE;
  // Visits the parts of one level; indices come from the mesh file and are
  // checked against the part table.
  auto forEachPart = [&](int32_t level, auto &&visit) {
    const scnLOD_LEVEL &l = owner->lodLevels[level];
    for (int32_t li = 0; l.lists && li < l.listCount; ++li) {
      const scnLOD_LIST &list = l.lists[li];
      for (int32_t k = 0; list.parts && k < list.count; ++k) {
        const int32_t part = list.parts[k];
        if (part >= 0 && part < owner->partTableCount) visit(owner->partFlags[part], li);
      }
    }
  };
  for (int32_t level = 0; level < owner->lodLevelCount; ++level)
    forEachPart(level, [](uint32_t &flags, int32_t) { flags &= ~kLevelBits; });
  for (int32_t level = 0; level < owner->lodLevelCount; ++level) {
    forEachPart(level, [&](uint32_t &flags, int32_t list) {
      if (level != chosen) flags |= scnPART_LOD_HIDDEN;
      if (level > 0) flags |= scnPART_LOD_COARSE;
      if (list == 0) flags |= scnPART_LOD_MAIN;
    });
  }
  // A part the chosen level shares with another stays shown.
  if (chosen >= 0 && chosen < owner->lodLevelCount)
    forEachPart(chosen, [](uint32_t &flags, int32_t) { flags &= ~scnPART_LOD_HIDDEN; });
}

bool objLOD_STATE::LevelTablesMatch() const {
  return owner && settings.distances.Length() == owner->lodLevelCount;
}

int32_t objLOD_STATE::ChooseLevel(float d) const {
  const int32_t n = owner ? owner->lodLevelCount : 0;
  const int32_t m = settings.distances.Length();
  const int32_t q = std::clamp(selector ? selector->QualityIndex() : 0, 0, 2);
  const int32_t low = settings.lowest[q];
  const int32_t bias = settings.bias ? low : 0;
  const int32_t last = n != m ? m : m - 1;

  int32_t level = n != m ? last : -1;
  for (int32_t i = 0; i < m; ++i) {
    if (d < settings.distances[i]) {
      level = std::min(std::max(i + bias, low), last);
      break;
    }
  }
  // Hysteresis towards coarser levels only: stay until a quarter unit past.
  const int32_t c = selector ? selector->currentLevel : -3;
  if (c >= 0 && c < level && c < m && d - 0.25f < settings.distances[c]) level = c;

  if (flags & objLOD_ALWAYS_FINEST) level = 0;
  if (forcedLevel != -1) level = std::clamp(forcedLevel, 0, std::max(n - 1, 0));
  return level;
}

bool objLOD_STATE::Update(float d, float, int32_t context, uint32_t extraFlags, bool userArg) {
  if (owner) {
    if (owner->flags & scnOBJ_LOD_DISABLED) return false;
  }
  extraFlags |= settings.extraFlags;
  if (!selector) {
    bool any = false;
    for (objLOD_PART_STATE *p : parts) any = p->Update(d, context) || any;
    return any;
  }
  const int32_t n = owner->lodLevelCount;
  if (n == 0) return false;
  const int32_t level = ChooseLevel(d);
  if (settings.compare) {
    const bool match = settings.distances.Length() == n;
    if (!match) extraFlags |= 1;
    else userArg = true;
  }
  return selector->Apply(level, d, context, extraFlags, userArg);
}

void objNAME_ID_SET::Resolve(const objNAMED_OBJECT *objects, int32_t count) {
  static osCRITICAL_SECTION *lock = [] {
    auto *cs = new osCRITICAL_SECTION;
    osInitCriticalSection(cs);
    return cs;
  }();
  osCRITICAL_SECTION_LOCK hold(lock);
  if (resolvedAgainst) return;
  for (const dsSTRING &name : names) {
    dsWILDCARD_FILTER pattern;
    if (!pattern.Compile(name, false)) continue;
    for (int32_t i = 0; objects && i < count; ++i) {
      if (!objects[i].name || !pattern.Match(objects[i].name)) continue;
      const uint16_t id = objects[i].id;
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.Add(id);
    }
  }
  resolvedAgainst = objects;
}

void objNameListFromJson(const dsJSON &value, dsARRAY<dsSTRING> &list) {
  if (value.IsNull() || value.GetKind() != dsJSON_ARRAY) return;
  const int32_t n = value.Size();
  list.Resize(n, dsSTRING());
  for (int32_t i = 0; i < n; ++i) {
    dsJSON e = value.At(i);
    if (!e.IsNull() && e.GetKind() != dsJSON_NULL) e.GetString(list[i]);
  }
}

dsJSON objNameListToJson(const dsARRAY<dsSTRING> &list) {
  dsJSON array = dsJSON::MakeArray();
  for (const dsSTRING &s : list) array.Append(dsJSON::MakeString(s.CStr()));
  return array;
}

void objNameListFromPs(const psVALUE &value, dsARRAY<dsSTRING> &list) {
  psARRAY array;
  if (value.IsEmpty() || !value.GetArray(array)) return;
  const int32_t n = array.GetCount();
  list.Resize(n, dsSTRING());
  for (int32_t i = 0; i < n; ++i) {
    list[i] = dsSTRING();
    array.RefAt(i).GetString(list[i]);
  }
}

psVALUE objNameListToPs(const dsARRAY<dsSTRING> &list) {
  psARRAY array;
  array.Create();
  for (const dsSTRING &s : list) array.Append(psVALUE::FromString(s));
  return psVALUE::FromArray(array);
}

void objNameListWrite(const dsARRAY<dsSTRING> &list, apSTREAM &stream) {
  apStreamWrite(static_cast<int32_t>(list.Length()), &stream);
  for (const dsSTRING &s : list) s.Write(stream);
}

bool objNameListRead(dsARRAY<dsSTRING> &list, apSTREAM &stream) {
  int32_t n = -1;
  apStreamRead(n, &stream);
  // Each string takes at least one byte, so a count above the bytes left is corrupt.
  if (stream.HasError() || n < 0 || n > stream.GetSize() - stream.GetPosition()) return false;
  dsARRAY<dsSTRING> read;
  read.Resize(n, dsSTRING());
  for (int32_t i = 0; i < n; ++i)
    if (!read[i].Read(stream) || stream.HasError()) return false;
  list = read;
  return true;
}
