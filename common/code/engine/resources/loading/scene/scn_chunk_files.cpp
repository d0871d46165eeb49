// The scene and template chunk readers. Each top-level scene chunk wraps the
// chunk its writer made, so its handler reads a nested header first; the
// handlers never read past their chunk, and the loop moves to each chunk's
// end after it. Counts, sizes and indices come from the file and are
// checked before anything is sized by them.
#include "engine/resources/loading/scene/scn_chunk_files.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/resources/loading/levellists/res_level_services.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/scene/scn_chunk_io.h"
#include "engine/resources/loading/scene/scn_object_block.h"
#include "engine/resources/loading/scene/scn_standin_scene.h"

namespace {

scnTPL_HOOK gBeforeTpl = nullptr;
scnTPL_HOOK gAfterTpl = nullptr;
void *gTplHookContext = nullptr;
scnBEFORE_STATIC_HOOK gBeforeStatic = nullptr;
scnAFTER_STATIC_HOOK gAfterStatic = nullptr;
scnAFTER_SCENE_HOOK gAfterScene = nullptr;
scnTAGGED_SCENE_READER gTaggedScene = nullptr;
scnTAGGED_TPL_READER gTaggedTpl = nullptr;
scnTPL_STANDIN *gCurrentTpl = nullptr;

constexpr int64_t kMaxGridCells = 1 << 24;
constexpr int32_t kMaxDomainRecords = 1 << 16;
constexpr int32_t kNamedPartSlots = 26;

bool StartsWith4(apSTREAM &s, const char *magic) {
  if (s.GetSize() - s.GetPosition() < 4) return false;
  int64_t at = s.GetPosition();
  char bytes[4] = {};
  s.Read(bytes, 4);
  s.SeekTo(at);
  return std::memcmp(bytes, magic, 4) == 0;
}

// The nested header a top-level chunk begins with.
bool Nested(apSTREAM &s, uint16_t id, scnCHUNK &nested) { return scnReadOptionalChunk(s, id, nested); }

const scnMATERIAL_LIST *MaterialsOf(const resSERVICE_SET *services) {
  return services ? services->Get<scnMATERIAL_LIST>() : nullptr;
}

void LogScriptFailure(const char *format, const char *name, const dsSTRING &error) {
  apLOG(apLOG_LEVEL_ERROR, "engine/file/ps", format, name, error.CStr());
}

// ---------------------------------------------------------------------------
// Templates: tracks and named parts

bool ReadTracks(apSTREAM &s, scnTPL_STANDIN &tpl, const scnCHUNK &chunk) {
  int32_t count = 0;
  if (!scnReadCount(s, count, 6, chunk.end)) return false;
  if (count == 0) return true;
  tpl.trackCount = count;
  tpl.trackFlags.Resize(count);
  for (int32_t i = 0; i < count; ++i) {
    scnCHUNK record;
    if (!scnReadOptionalChunk(s, 745, record)) return false;
    uint32_t unused = 0;
    if (!scnReadValue(s, unused)) return false;
    uint8_t flags = 0;
    scnCHUNK c;
    while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
      switch (c.id) {
        // Key lists: their keys are the animation records' own; the count
        // must fit the chunk.
        case 746: case 747: case 748: case 749: {
          int32_t keys = 0;
          if (!scnReadCount(s, keys, 4, c.end)) return false;
          flags |= c.id == 746 ? 2 : c.id == 747 ? 4 : c.id == 748 ? 8 : 32;
          break;
        }
        case 762: flags |= 3; break;
        case 763: flags |= 5; break;
        case 764: flags |= 9; break;
        case 778: flags |= 32; break;
        default:
          scnChunkDamaged(s, "an animation track holds an unknown field");
          return false;
      }
      if (c.end > record.end) {
        scnChunkDamaged(s, "an animation track field runs past its record");
        return false;
      }
      scnSkipChunk(s, c);
    }
    if (s.HasError()) return false;
    // Without its own transform a track takes its object's.
    tpl.trackFlags[i] = flags | 1;
    scnSkipChunk(s, record);
  }
  return true;
}

bool ReadNamedParts(apSTREAM &s, scnTPL_STANDIN &tpl, const scnCHUNK &chunk) {
  int32_t count = 0;
  if (!scnReadCount(s, count, 6, chunk.end)) return false;
  tpl.namedParts.Clear();
  tpl.namedParts.Resize(count);
  for (int32_t i = 0; i < count; ++i) {
    scnCHUNK record;
    if (!scnReadOptionalChunk(s, 765, record)) return false;
    scnNAMED_PART_STANDIN &part = tpl.namedParts[i];
    scnCHUNK c;
    while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
      switch (c.id) {
        case 766: if (!scnReadString(s, part.name, c.end)) return false; break;
        case 767: scnReadValue(s, part.values[0]); break;
        case 768: scnReadValue(s, part.values[1]); break;
        case 769: scnReadValue(s, part.values[2]); break;
        case 755: scnReadValue(s, part.values[3]); break;
        case 756: scnReadValue(s, part.values[4]); break;
        case 775: {
          float f[6];
          if (!scnRead(s, f, 24, 4)) return false;
          part.box.bll = {f[0], f[1], f[2]};
          part.box.fur = {f[3], f[4], f[5]};
          break;
        }
        case 777: {
          int32_t slots = 0;
          if (!scnReadCount(s, slots, 4, c.end)) return false;
          if (slots > kNamedPartSlots) {
            scnChunkDamaged(s, "a named part has too many slots");
            return false;
          }
          for (int32_t k = 0; k < slots; ++k) scnReadValue(s, part.slotNumber[k]);
          break;
        }
        case 788: {
          int32_t entries = 0;
          if (!scnReadCount(s, entries, 6, c.end)) return false;
          for (int32_t k = 0; k < entries; ++k) {
            uint8_t slot = 0;
            int32_t number = 0;
            dsSTRING text;
            if (!scnReadValue(s, slot) || !scnReadValue(s, number) || !scnReadString(s, text, c.end)) return false;
            if (slot >= kNamedPartSlots) {
              scnChunkDamaged(s, "a named part's slot is out of range");
              return false;
            }
            part.slotNumber[slot] = number;
            part.slotText[slot] = text;
          }
          break;
        }
        default: break;
      }
      if (s.GetPosition() > c.end || c.end > record.end) {
        scnChunkDamaged(s, "a named part's field runs past its chunk");
        return false;
      }
      scnSkipChunk(s, c);
    }
    if (s.HasError()) return false;
    if (part.box.fur.x < part.box.bll.x || part.box.fur.y < part.box.bll.y || part.box.fur.z < part.box.bll.z)
      tpl.flags |= scnTPL_FLAG_BOX_FROM_OBJECTS;
    scnSkipChunk(s, record);
  }
  return scnReadEndChunk(s);
}

bool ReadSkeleton(apSTREAM &s, scnTPL_STANDIN &tpl, const scnCHUNK &chunk) {
  tpl.skeleton.reset();
  scnCHUNK c;
  while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
    if (c.end > chunk.end) {
      scnChunkDamaged(s, "a skeleton field runs past its chunk");
      return false;
    }
    if (c.id == 774 || c.id == 780 || c.id == 781) {
      int32_t n = 0;
      uint32_t flags = 0;
      if (!scnReadValue(s, n)) return false;
      if (c.id != 774 && !scnReadValue(s, flags)) return false;
      if (c.id == 781) flags &= 3;
      bool matrices = c.id == 774 || !(flags & 1);
      if (!scnCheckCount(s, n, matrices ? 64 : 0, c.end)) return false;
      tpl.skeleton.reset(new scnSKELETON_STANDIN());
      tpl.skeleton->boneCount = n;
      tpl.skeleton->flags = flags;
      if (matrices) {
        tpl.skeleton->matrices.Resize(n, m3dIdentityMatrix());
        for (m3dMATRIX &m : tpl.skeleton->matrices)
          if (!scnReadMatrix(s, m)) return false;
      }
      scnSkipChunk(s, c);
    } else if (c.id == 784) {
      scnSkipChunk(s, c);
    }
    // Any other id is a group: its fields follow.
  }
  return !s.HasError();
}

bool ReadNamedData(apSTREAM &s, scnTPL_STANDIN &tpl, const scnCHUNK &chunk) {
  int32_t count = 0;
  if (!scnReadCount(s, count, 5, chunk.end)) return false;
  for (int32_t i = 0; i < count; ++i) {
    dsSTRING name;
    int32_t size = 0;
    if (!scnReadString(s, name, chunk.end) || !scnReadCount(s, size, 1, chunk.end)) return false;
    if (std::strncmp(name.CStr(), "pc_", 3) == 0) name = dsSTRING(name.CStr() + 3);
    dsARRAY<uint8_t> bytes;
    bytes.Resize(size);
    if (size && !scnRead(s, bytes.Begin(), size, 1)) return false;
    tpl.SetNamedData(name, bytes.Begin(), size);
  }
  return true;
}

bool ReadTplHeader(apSTREAM &s, scnTPL_STANDIN &tpl, scnCHUNK &outer) {
  scnCHUNK names;
  if (!scnReadOptionalChunk(s, 740, outer) || !scnReadOptionalChunk(s, 741, names)) return false;
  if (!scnReadValue(s, tpl.kindTag) || !scnReadString(s, tpl.name, names.end) ||
      !scnReadString(s, tpl.secondName, names.end))
    return false;
  scnSkipChunk(s, names);
  return true;
}

void SkipOptional(apSTREAM &s, uint16_t id) {
  scnCHUNK c;
  if (scnReadOptionalChunk(s, id, c)) scnSkipChunk(s, c);
}

bool ReadTplObjects(apSTREAM &s, scnTPL_STANDIN &tpl, resSERVICE_SET *services, const dsARRAY<psSECTION> *shared,
                    bool namesOnly) {
  scnCHUNK c;
  if (scnReadOptionalChunk(s, 793, c)) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/tpl", "Template '%s' stores its objects in a form no reader is installed for",
          tpl.name.CStr());
    return false;
  }
  int32_t root = -1;
  if (namesOnly) {
    root = scnReadObjectNames(s, tpl.objects);
  } else {
    scnOBJ_READ_CONTEXT ctx;
    ctx.sharedScripts = shared;
    ctx.store = &tpl.objects;
    ctx.materials = MaterialsOf(services);
    root = scnReadObjectBlock(s, tpl.name.CStr(), ctx);
  }
  if (root < 0) return false;
  tpl.root = static_cast<int16_t>(root);
  for (int32_t i = 0; i < scnOBJ_STORE_STANDIN::kMaxObjects; ++i)
    if (scnOBJ_STANDIN *o = tpl.objects.Get(i))
      if (o->flags & scnOBJ_FLAG_SHARES_GEOMETRY) o->flags2 |= scnOBJ_FLAG2_SHARED_SOURCE;
  return true;
}

bool ReadTplBody(apSTREAM &s, scnTPL_STANDIN &tpl, resSERVICE_SET *services, bool readMaterials,
                 const dsARRAY<psSECTION> *shared) {
  scnCHUNK outer;
  if (!ReadTplHeader(s, tpl, outer)) return false;
  scnCHUNK c;
  if (scnReadOptionalChunk(s, 790, c)) {
    uint8_t version = 0, flag = 0, dropped = 0;
    if (!scnReadValue(s, version)) return false;
    if (version == 1 || version == 2) {
      if (!scnReadValue(s, flag)) return false;
      if (flag) tpl.flags |= scnTPL_FLAG_OWN_MATERIALS;
      else tpl.flags &= ~scnTPL_FLAG_OWN_MATERIALS;
      if (version == 2 && !scnReadValue(s, dropped)) return false;
    }
    scnSkipChunk(s, c);
  }
  if (tpl.kindTag != scnTPL_KIND_TAG) return false;
  if (readMaterials && !scnReadMaterialTable(services)) return false;
  if (!ReadTplObjects(s, tpl, services, shared, false)) return false;
  SkipOptional(s, 750);
  if (scnReadOptionalChunk(s, 744, c) && (!ReadTracks(s, tpl, c) || (scnSkipChunk(s, c), false))) return false;
  if (scnReadOptionalChunk(s, 742, c) && (!ReadNamedParts(s, tpl, c) || (scnSkipChunk(s, c), false))) return false;
  if (scnReadOptionalChunk(s, 761, c)) {
    int32_t count = 0;
    if (!scnReadValue(s, count) || count != tpl.namedParts.Length()) return false;
    scnSkipChunk(s, c);
    if (count > 0) {
      tpl.box.bll = {2000000.0f, 2000000.0f, 2000000.0f};
      tpl.box.fur = {-2000000.0f, -2000000.0f, -2000000.0f};
      for (int32_t i = 0; i < count; ++i) {
        scnCHUNK part;
        if (!scnReadOptionalChunk(s, 760, part)) return false;
        scnSkipChunk(s, part);
      }
    }
  }
  // The script, a shared script in its place, and the script once more.
  dsSTRING scriptName = dsSTRING::Format("Template %s script", tpl.name.CStr());
  dsSTRING error;
  if (!scnReadScript(s, tpl.script, scriptName.CStr(), &error))
    LogScriptFailure("Cannot parse script for template %s\n%s", tpl.name.CStr(), error);
  if (scnReadOptionalChunk(s, 444, c)) {
    uint32_t index = 0;
    if (!scnReadValue(s, index)) return false;
    if (shared && index < static_cast<uint32_t>(shared->Length()))
      tpl.script = (*shared)[static_cast<int32_t>(index)];
    else if (shared)
      apLOG(apLOG_LEVEL_ERROR, "res/loading/tpl", "Template '%s' names shared script %u of %d", tpl.name.CStr(), index,
            shared->Length());
    scnSkipChunk(s, c);
  }
  if (!scnReadScript(s, tpl.script, scriptName.CStr(), &error))
    LogScriptFailure("Cannot parse script for template %s\n%s", tpl.name.CStr(), error);
  SkipOptional(s, 541);
  if (scnReadOptionalChunk(s, 785, c)) {
    int32_t count = 0;
    if (!scnReadCount16(s, count, 4, c.end)) return false;
    tpl.entries.Resize(count);
    for (scnTPL_STANDIN::ENTRY &e : tpl.entries)
      if (!scnReadValue(s, e.value) || !scnReadValue(s, e.a) || !scnReadValue(s, e.b)) return false;
    scnSkipChunk(s, c);
  }
  if (scnReadOptionalChunk(s, 772, c)) {
    if (!scnReadString(s, tpl.affixes, c.end)) return false;
    tpl.affixes.Trim();
    scnSkipChunk(s, c);
  } else {
    tpl.affixes = tpl.script.IsNull() ? dsSTRING() : tpl.script.GetString("affixes", "");
  }
  if (scnReadOptionalChunk(s, 773, c) && (!ReadSkeleton(s, tpl, c) || (scnSkipChunk(s, c), false))) return false;
  if (scnReadOptionalChunk(s, 776, c)) {
    float f[6];
    if (!scnRead(s, f, 24, 4)) return false;
    tpl.box.bll = {f[0], f[1], f[2]};
    tpl.box.fur = {f[3], f[4], f[5]};
    scnSkipChunk(s, c);
  } else {
    tpl.flags |= scnTPL_FLAG_BOX_FROM_OBJECTS;
  }
  if (tpl.flags & scnTPL_FLAG_BOX_FROM_OBJECTS) {
    tpl.RecomputeBox();
    tpl.flags &= ~scnTPL_FLAG_BOX_FROM_OBJECTS;
  }
  SkipOptional(s, 779);
  if (scnReadOptionalChunk(s, 789, c)) {
    dsARRAY<uint8_t> nav;
    if (!scnReadByteArray(s, nav, c.end)) return false;
    tpl.SetNamedData("nav", nav.Begin(), nav.Length());
    scnSkipChunk(s, c);
  }
  SkipOptional(s, 782);
  SkipOptional(s, 786);
  if (scnReadOptionalChunk(s, 787, c) && (!ReadNamedData(s, tpl, c) || (scnSkipChunk(s, c), false))) return false;
  SkipOptional(s, 791);
  if (!scnReadEndChunk(s)) return false;
  if (s.GetPosition() > outer.end) return false;
  scnSkipChunk(s, outer);
  if (scnOBJ_STANDIN *root = tpl.objects.Get(tpl.root))
    if (!root->script.IsNull()) root->script.Remove("#kvl");
  return !s.HasError();
}

}  // namespace

// ---------------------------------------------------------------------------
// Hooks

void scnSetBeforeTplHook(scnTPL_HOOK hook) { gBeforeTpl = hook; }
void scnSetAfterTplHook(scnTPL_HOOK hook) { gAfterTpl = hook; }
void scnSetTplHookContext(void *context) { gTplHookContext = context; }
void scnSetBeforeStaticGeometryHook(scnBEFORE_STATIC_HOOK hook) { gBeforeStatic = hook; }
void scnSetAfterStaticGeometryHook(scnAFTER_STATIC_HOOK hook) { gAfterStatic = hook; }
void scnSetAfterSceneHook(scnAFTER_SCENE_HOOK hook) { gAfterScene = hook; }
int32_t scnCallBeforeTplHook(scnTPL_STANDIN *tpl) { return gBeforeTpl ? gBeforeTpl(tpl, gTplHookContext) : 0; }
int32_t scnCallAfterTplHook(scnTPL_STANDIN *tpl) { return gAfterTpl ? gAfterTpl(tpl, gTplHookContext) : 0; }
scnTPL_STANDIN *scnGetCurrentTpl() { return gCurrentTpl; }
void scnSetTaggedReaders(scnTAGGED_SCENE_READER scene, scnTAGGED_TPL_READER tpl) {
  gTaggedScene = scene;
  gTaggedTpl = tpl;
}

// ---------------------------------------------------------------------------
// Templates

int32_t scnReadTplBlock(scnTPL_STANDIN &tpl, resSERVICE_SET *services, bool readMaterials,
                        const dsARRAY<psSECTION> *sharedScripts) {
  apSTREAM *s = scnGetChunkStream();
  if (!s) return 0;
  if (StartsWith4(*s, "TPL1")) {
    bool ok = gTaggedTpl && gTaggedTpl(tpl, *s, services);
    if (!gTaggedTpl)
      apLOG(apLOG_LEVEL_ERROR, "res/loading/tpl", "No reader of tagged templates is installed for '%s'", s->GetName());
    if (services) services->Clear();
    return ok ? 1 : 0;
  }
  gCurrentTpl = &tpl;
  bool ok = ReadTplBody(*s, tpl, services, readMaterials, sharedScripts);
  gCurrentTpl = nullptr;
  if (!ok && services) services->Remove(resServiceTypeId<scnMATERIAL_LIST>());
  if (services) services->Clear();
  return ok ? 1 : 0;
}

int32_t scnReadTplHeaderOnly(scnTPL_STANDIN &tpl, resSERVICE_SET *services) {
  apSTREAM *s = scnGetChunkStream();
  bool ok = s != nullptr;
  scnCHUNK outer, c;
  if (ok) ok = ReadTplHeader(*s, tpl, outer);
  if (ok) SkipOptional(*s, 790);
  if (ok && scnReadOptionalChunk(*s, 340, 341, c))
    scnSkipChunk(*s, c);
  else if (ok && scnReadOptionalChunk(*s, 792, c))
    scnSkipChunk(*s, c);
  else
    ok = false;
  if (ok) scnReadEndChunk(*s);
  ok = ok && tpl.kindTag == scnTPL_KIND_TAG && ReadTplObjects(*s, tpl, services, nullptr, true);
  if (ok) SkipOptional(*s, 750);
  if (ok && scnReadOptionalChunk(*s, 744, c)) ok = ReadTracks(*s, tpl, c) && (scnSkipChunk(*s, c), true);
  if (ok && scnReadOptionalChunk(*s, 742, c)) ok = ReadNamedParts(*s, tpl, c) && (scnSkipChunk(*s, c), true);
  if (ok) tpl.flags &= ~scnTPL_FLAG_BOX_FROM_OBJECTS;
  if (services) services->Clear();
  return ok && !s->HasError() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Material table

int32_t scnReadMaterialTable(resSERVICE_SET *services) {
  apSTREAM *sp = scnGetChunkStream();
  if (!sp) return 0;
  apSTREAM &s = *sp;
  scnCHUNK c;
  if (!scnReadOptionalChunk(s, 340, 341, c)) return 0;
  int32_t count = 0;
  if (!scnReadCount(s, count, c.id == 340 ? 1 : 6, c.end)) return 0;
  resTEXTURE_SERVICE *textures = resGetTextureService();
  scnMATERIAL_LIST *list = new scnMATERIAL_LIST();
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    dsSTRING name;
    if (c.id == 340) {
      ok = scnReadString(s, name, c.end);
    } else {
      scnCHUNK entry, alternatives;
      ok = scnReadOptionalChunk(s, 342, entry) && scnReadString(s, name, entry.end);
      if (ok) scnSkipChunk(s, entry);
      if (ok && scnReadOptionalChunk(s, 343, alternatives)) {
        int32_t n = 0;
        ok = scnReadCount(s, n, 6, alternatives.end);
        for (int32_t k = 0; k < n && ok; ++k) {
          scnCHUNK alt;
          ok = scnReadOptionalChunk(s, 344, alt);
          if (ok) scnSkipChunk(s, alt);
        }
        if (ok) scnSkipChunk(s, alternatives);
      }
    }
    if (!ok) break;
    void *texture = nullptr;
    if (textures) {
      texture = textures->GetTexture(name.CStr(), resTEXTURE_FLAG_LEVEL);
      if (!texture) {
        apLOG(apLOG_LEVEL_ERROR, "engine/file/chunks", "Material table of '%s' names texture '%s', which is not given",
              s.GetName(), name.CStr());
        ok = false;
      }
    }
    list->names.Add(name);
    list->textures.Add(texture);
  }
  ok = ok && scnReadEndChunk(s) && s.GetPosition() <= c.end;
  if (ok) {
    scnSkipChunk(s, c);
    if (services) services->Set(list);
  }
  list->Release();
  return ok ? 1 : 0;
}

void scnWriteMaterialTable(scnCHUNK_WRITER &w, const dsARRAY<dsSTRING> &names) {
  w.Begin(341);
  w.Value(static_cast<int32_t>(names.Length()));
  for (const dsSTRING &n : names) {
    w.Begin(342);
    w.String(n.CStr());
    w.End();
  }
  w.EndChunk();
  w.End();
}

// ---------------------------------------------------------------------------
// Object grid

std::unique_ptr<scnGRID_STANDIN> scnReadObjectGrid(apSTREAM &s, const scnCHUNK &chunk) {
  std::unique_ptr<scnGRID_STANDIN> grid(new scnGRID_STANDIN());
  int64_t cells = -1;
  int32_t objectCount = 0;
  int32_t indexCount = 0;
  scnCHUNK c;
  while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
    if (c.end > chunk.end) {
      scnChunkDamaged(s, "a grid field runs past its chunk");
      return nullptr;
    }
    if (c.id == 544) {
      if (!scnRead(s, grid->cells, 12, 4) || !scnRead(s, grid->vectors, 36, 4)) return nullptr;
      cells = 1;
      for (int32_t n : grid->cells) {
        if (n < 0 || (n > 0 && cells > kMaxGridCells / n)) {
          scnChunkDamaged(s, "a grid's size is out of range");
          return nullptr;
        }
        cells *= n;
      }
    } else if (c.id == 545) {
      if (cells < 0) {
        scnChunkDamaged(s, "a grid's cells come before its size");
        return nullptr;
      }
      if (!scnReadValue(s, objectCount) || !scnReadValue(s, indexCount)) return nullptr;
      if (objectCount < 0 || objectCount > scnOBJ_STORE_STANDIN::kMaxObjects ||
          !scnCheckCount(s, cells + 1, 4, c.end)) {
        scnChunkDamaged(s, "a grid's object count is out of range");
        return nullptr;
      }
      grid->cellStarts.Resize(static_cast<int32_t>(cells + 1));
      if (!scnRead(s, grid->cellStarts.Begin(), static_cast<int32_t>((cells + 1) * 4), 4)) return nullptr;
      if (!scnCheckCount(s, indexCount, 2, c.end)) return nullptr;
      grid->objects.Resize(indexCount);
      if (indexCount && !scnRead(s, grid->objects.Begin(), indexCount * 2, 2)) return nullptr;
      // Every cell's run lies inside the index list and every index names an
      // object of the grid.
      for (int64_t i = 0; i <= cells; ++i) {
        uint32_t start = grid->cellStarts[static_cast<int32_t>(i)];
        if (start > static_cast<uint32_t>(indexCount) || (i > 0 && start < grid->cellStarts[static_cast<int32_t>(i - 1)])) {
          scnChunkDamaged(s, "a grid cell's run lies outside its index list");
          return nullptr;
        }
      }
      for (uint16_t index : grid->objects)
        if (index >= objectCount) {
          scnChunkDamaged(s, "a grid names an object beyond its object count");
          return nullptr;
        }
    } else if (c.id == 546) {
      int32_t second = 0, third = 0;
      grid->flags |= 1;
      if (!scnReadValue(s, second) || !scnReadValue(s, third)) return nullptr;
      if (!scnCheckCount(s, static_cast<int64_t>(indexCount) + 1, 4, c.end)) return nullptr;
      s.Seek(static_cast<int64_t>(indexCount + 1) * 4, 0);
      if (!scnCheckCount(s, third, 2, c.end)) return nullptr;
      s.Seek(static_cast<int64_t>(third) * 2, 0);
      if (!scnCheckCount(s, static_cast<int64_t>(objectCount) + 1, 4, c.end)) return nullptr;
    }
    scnSkipChunk(s, c);
  }
  if (s.HasError() || cells < 0 || grid->cellStarts.Length() == 0) return nullptr;
  return grid;
}

std::unique_ptr<scnGRID_STANDIN> scnReadObjectGridV1(apSTREAM &s, const scnCHUNK &chunk) {
  uint32_t flags = 0;
  if (!scnReadValue(s, flags) || (flags & 1)) return nullptr;
  std::unique_ptr<scnGRID_STANDIN> grid(new scnGRID_STANDIN());
  uint32_t unused[3];
  int32_t indexCount = 0, m = 0;
  if (!scnRead(s, grid->cells, 12, 4) || !scnRead(s, grid->vectors, 24, 4) || !scnRead(s, unused, 12, 4) ||
      !scnReadValue(s, indexCount) || !scnReadValue(s, m))
    return nullptr;
  int64_t cells = 1;
  for (int32_t n : grid->cells) {
    if (n <= 0 || cells > kMaxGridCells / n) {
      scnChunkDamaged(s, "a grid's size is out of range");
      return nullptr;
    }
    cells *= n;
  }
  if (!scnCheckCount(s, cells, 6, chunk.end)) return nullptr;
  uint16_t last = 0;
  for (int64_t i = 0; i < cells; ++i) scnReadValue(s, last);
  grid->cellStarts.Resize(static_cast<int32_t>(cells + 1));
  if (!scnRead(s, grid->cellStarts.Begin(), static_cast<int32_t>(cells * 4), 4)) return nullptr;
  grid->cellStarts[static_cast<int32_t>(cells)] = grid->cellStarts[static_cast<int32_t>(cells - 1)] + last;
  if (!scnCheckCount(s, indexCount, 2, chunk.end)) return nullptr;
  grid->objects.Resize(indexCount);
  if (indexCount && !scnRead(s, grid->objects.Begin(), indexCount * 2, 2)) return nullptr;
  for (int64_t i = 0; i <= cells; ++i)
    if (grid->cellStarts[static_cast<int32_t>(i)] > static_cast<uint32_t>(indexCount)) {
      scnChunkDamaged(s, "a grid cell's run lies outside its index list");
      return nullptr;
    }
  if (!scnReadEndChunk(s)) return nullptr;
  return grid;
}

void scnWriteObjectGrid(scnCHUNK_WRITER &w, const scnGRID_STANDIN &grid) {
  w.Begin(543);
  w.Begin(544);
  w.Bytes(grid.cells, 12, 4);
  w.Bytes(grid.vectors, 36, 4);
  w.End();
  w.Begin(545);
  int32_t objectCount = 0;
  for (uint16_t i : grid.objects) objectCount = i + 1 > objectCount ? i + 1 : objectCount;
  w.Value(objectCount);
  w.Value(static_cast<int32_t>(grid.objects.Length()));
  w.Bytes(grid.cellStarts.Begin(), grid.cellStarts.Length() * 4, 4);
  w.Bytes(grid.objects.Begin(), grid.objects.Length() * 2, 2);
  w.End();
  w.EndChunk();
  w.End();
}

void scnWriteSharedScripts(scnCHUNK_WRITER &w, const dsARRAY<psSECTION> &scripts) {
  w.Begin(1154);
  w.Value(static_cast<int32_t>(scripts.Length()));
  for (const psSECTION &script : scripts) scnWriteScript(w, script);
  w.End();
}

// ---------------------------------------------------------------------------
// The scene

namespace {

bool ReadSharedScripts(apSTREAM &s, scnSCENE_STANDIN &scene, const scnCHUNK &chunk) {
  int32_t count = 0;
  if (!scnReadCount(s, count, 6, chunk.end)) return false;
  dsARRAY<psSECTION> scripts;
  for (int32_t i = 0; i < count; ++i) {
    psSECTION script;
    dsSTRING error;
    dsSTRING name = dsSTRING::Format("Shared script %d", i);
    if (!scnReadScript(s, script, name.CStr(), &error))
      LogScriptFailure("Cannot parse %s\n%s", name.CStr(), error);
    scripts.Add(script);
  }
  scene.sharedScripts = scripts;
  return !s.HasError();
}

void ReadTemplates(apSTREAM &s, scnSCENE_STANDIN &scene, resSERVICE_SET *services, const scnCHUNK &chunk) {
  int32_t count = 0;
  if (!scnReadCount(s, count, 6, chunk.end)) return;
  for (int32_t i = 0; i < count; ++i) {
    scnTPL_STANDIN *tpl = scene.AllocTpl();
    if (!tpl) {
      apLOG(apLOG_LEVEL_ERROR, "res/loading/tpl", "No free template slot for the templates of '%s'", s.GetName());
      return;
    }
    scnCallBeforeTplHook(tpl);
    resSERVICE_SET copy;
    if (services) copy = *services;
    if (!scnReadTplBlock(*tpl, &copy, false, &scene.sharedScripts)) {
      // A half-read template is not left where a lookup by name finds it.
      apLOG(apLOG_LEVEL_ERROR, "res/loading/tpl", "Failed to read template %d of '%s'", i, s.GetName());
      scene.ReleaseTpl(tpl);
      return;
    }
    tpl->flags |= scnTPL_FLAG_COMPLETE;
    scnCallAfterTplHook(tpl);
  }
  scnReadEndChunk(s);
}

void ReadSceneChunk(apSTREAM &s, scnSCENE_STANDIN &scene, resSERVICE_SET *services, const scnCHUNK &c) {
  scnCHUNK nested;
  switch (c.id) {
    case 240: {
      if (gBeforeStatic) gBeforeStatic();
      scnOBJ_READ_CONTEXT ctx;
      ctx.sharedScripts = &scene.sharedScripts;
      ctx.store = &scene.staticObjects;
      ctx.materials = MaterialsOf(services);
      int32_t root = scnReadObjectBlock(s, "static_geometry", ctx);
      scnOBJ_STANDIN *rootObject = scene.staticObjects.Get(root);
      if (rootObject) scene.staticRoot = static_cast<int16_t>(root);
      if (gAfterStatic) gAfterStatic(rootObject);
      break;
    }
    case 340:
    case 341:
      scnReadMaterialTable(services);
      break;
    case 440:
      // The instance records belong to the scene module; their count is kept.
      if (Nested(s, 440, nested)) {
        int32_t count = 0;
        if (scnReadCount(s, count, 6, c.end)) scene.instanceCount = count;
      }
      break;
    case 490:
      if (Nested(s, 490, nested)) ReadTemplates(s, scene, services, c);
      break;
    case 540:
    case 543:
      if (Nested(s, c.id, nested)) {
        std::unique_ptr<scnGRID_STANDIN> grid =
            c.id == 543 ? scnReadObjectGrid(s, nested) : scnReadObjectGridV1(s, nested);
        if (grid) scene.SetObjectGrid(std::move(grid));
      }
      break;
    case 542:
      if (scnReadChunk(s, nested)) {
        dsSTRING error;
        if (!scnReadScript(s, scene.script, "Scene script", &error))
          apLOG(apLOG_LEVEL_ERROR, "engine/file/ps", "Cannot parse global scene script\n%s", error.CStr());
      }
      break;
    case 548:
      // The level geometry's streams belong to the scene module; their bytes
      // are kept as read.
      if (scnReadChunk(s, nested)) {
        int64_t n = nested.end - s.GetPosition();
        scene.levelLayout.Resize(static_cast<int32_t>(n));
        if (n > 0) scnRead(s, scene.levelLayout.Begin(), static_cast<int32_t>(n), 1);
      }
      break;
    case 1060:
      if (Nested(s, 1060, nested)) scnReadEndChunk(s);
      break;
    case 1061:
      if (Nested(s, 1061, nested)) {
        dsARRAY<uint8_t> nav;
        if (scnReadByteArray(s, nav, c.end)) scene.SetNamedData("nav", nav.Begin(), nav.Length());
        scnReadEndChunk(s);
      }
      break;
    case 1154: ReadSharedScripts(s, scene, c); break;
    case 1240:
      if (Nested(s, 1240, nested)) {
        int32_t count = 0;
        if (scnReadCount(s, count, 0, c.end) && count <= kMaxDomainRecords) scene.domainGeometryCount += count;
        else scnChunkDamaged(s, "a domain count is out of range");
        scnReadEndChunk(s);
      }
      break;
    default: break;  // 1156 and the chunks of other versions
  }
  if (s.GetPosition() > c.end) scnChunkDamaged(s, "a scene chunk is read past its end");
}

}  // namespace

int32_t scnReadSceneFile(scnSCENE_STANDIN &scene, resSERVICE_SET *services) {
  gCurrentTpl = nullptr;
  apSTREAM *sp = scnGetChunkStream();
  if (!sp) return 1;
  apSTREAM &s = *sp;
  if (StartsWith4(s, "SCN1")) {
    if (gTaggedScene)
      gTaggedScene(scene, s, services);
    else
      apLOG(apLOG_LEVEL_ERROR, "engine/file/chunks", "No reader of tagged scenes is installed for '%s'", s.GetName());
    return 1;
  }
  int64_t groupEnd = 0;
  scnCHUNK c;
  while (!s.HasError() && s.GetPosition() < s.GetSize() && scnReadChunk(s, c)) {
    if (c.id == scnCHUNK_END) {
      if (s.GetPosition() < groupEnd) continue;  // the close of a group's list
      break;
    }
    if (c.id == 547 || c.id == 640 || c.id == 653) {
      if (c.end > groupEnd) groupEnd = c.end;
      continue;  // a group: its chunks follow in this loop
    }
    ReadSceneChunk(s, scene, services, c);
    scnSkipChunk(s, c);
  }
  ++scene.staticInstanceInits;
  if (gAfterScene) gAfterScene(&scene);
  return 1;
}
