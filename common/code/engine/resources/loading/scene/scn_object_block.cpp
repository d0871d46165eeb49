// The object block reader. Indices, counts and offsets in a block come from
// the file: object indices must be free and inside the store, parents and
// geometry sources inside it, stream sizes inside their chunks, slots inside
// their tables and shared offsets inside the source's stream. A block that
// breaks one of these is refused (the stream is flagged), never followed.
#include "engine/resources/loading/scene/scn_object_block.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream.h"
#include "engine/resources/loading/scene/scn_chunk_io.h"
#include "engine/resources/loading/scene/scn_standin_scene.h"

namespace {

scnAFTER_OBJECT_HOOK gAfterObject = nullptr;
constexpr int32_t kMaxGroupDepth = 64;

void CallAfterObject(scnOBJ_STANDIN *o) {
  if (gAfterObject && o) gAfterObject(o);
}

bool ReadStreamBytes(apSTREAM &s, scnSTREAM_STANDIN &stream, int64_t count, int32_t stride, int64_t end) {
  if (stride <= 0 || !scnCheckCount(s, count, stride, end)) {
    if (stride <= 0) scnChunkDamaged(s, "a stream has no stride");
    return false;
  }
  stream.stride = stride;
  stream.bytes.Resize(static_cast<int32_t>(count * stride));
  return count == 0 || scnRead(s, stream.bytes.Begin(), static_cast<int32_t>(count * stride), 1);
}

bool ReadLayer(apSTREAM &s, scnLAYER_STANDIN &layer, const scnOBJ_READ_CONTEXT &ctx) {
  int32_t textureCount = ctx.materials ? ctx.materials->textures.Length() : 0;
  auto texture = [&](int32_t index) { return index >= 0 && index < textureCount ? index : -1; };
  scnCHUNK c;
  while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
    switch (c.id) {
      case 266: {
        int32_t t = -1;
        scnReadValue(s, t);
        layer.texture[0] = texture(t);
        scnReadValue(s, layer.values[0]);
        scnReadValue(s, layer.values[1]);
        scnReadValue(s, layer.channels[0]);
        break;
      }
      case 268: scnReadValue(s, layer.values[2]); break;
      case 270: {
        int32_t t1 = -1, t2 = -1;
        scnReadValue(s, t1);
        scnReadValue(s, t2);
        layer.texture[1] = texture(t1);
        layer.texture[2] = texture(t2);
        scnRead(s, layer.bytes, 2, 1);
        break;
      }
      case 276: scnRead(s, layer.bytes + 2, 2, 1); break;
      case 287: scnRead(s, layer.bytes + 4, 2, 1); break;
      case 442: {
        scnRewindChunk(s, c);
        dsSTRING error;
        psSECTION script;
        if (scnReadScript(s, script, "material", &error)) layer.script = script;
        break;
      }
      default: break;
    }
    if (s.GetPosition() > c.end) scnChunkDamaged(s, "a layer field runs past its chunk");
    scnSkipChunk(s, c);
  }
  return !s.HasError();
}

}  // namespace

void scnSetAfterObjectHook(scnAFTER_OBJECT_HOOK hook) { gAfterObject = hook; }
scnAFTER_OBJECT_HOOK scnGetAfterObjectHook() { return gAfterObject; }

bool scnReadGeometrySetData(apSTREAM &s, scnGEOM_SET_STANDIN &set, const scnOBJ_READ_CONTEXT &ctx) {
  scnCHUNK c;
  while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
    switch (c.id) {
      case 261:
      case 269: {
        uint32_t a = 0, b = 0;
        scnReadValue(s, a);
        scnReadValue(s, b);
        uint16_t *pair = c.id == 261 ? set.firstPair : set.secondPair;
        pair[0] = static_cast<uint16_t>(a);
        pair[1] = static_cast<uint16_t>(b);
        break;
      }
      case 284: {
        float f[2] = {};
        scnRead(s, f, 8, 4);
        for (int32_t i = 0; i < 6; ++i) {
          set.floats[0][i] = f[0];
          set.floats[1][i] = f[1];
        }
        break;
      }
      case 288:
        for (int32_t i = 1; i <= 5; ++i) {
          scnReadValue(s, set.floats[0][i]);
          scnReadValue(s, set.floats[1][i]);
        }
        break;
      case 308: scnReadValue(s, set.link); break;
      case 267: {
        int32_t count = 0;
        if (!scnReadCount(s, count, 6, c.end)) break;
        for (int32_t i = 0; i < count && !s.HasError(); ++i) {
          scnLAYER_STANDIN layer;
          if (ReadLayer(s, layer, ctx)) set.layers.Add(layer);
        }
        break;
      }
      default: break;
    }
    if (s.GetPosition() > c.end) scnChunkDamaged(s, "a geometry set field runs past its chunk");
    scnSkipChunk(s, c);
  }
  return !s.HasError();
}

namespace {

// Chunk 263: the material data of the object's geometry sets.
void ReadMaterialData(apSTREAM &s, scnOBJ_STANDIN &o, const scnOBJ_READ_CONTEXT &ctx) {
  scnCHUNK c;
  while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
    if (c.id == 243) {
      int32_t count = 0;
      if (scnReadCount(s, count, 6, c.end)) {
        for (int32_t i = 0; i < count && !s.HasError(); ++i) {
          scnCHUNK e;
          while (scnReadChunk(s, e) && e.id != scnCHUNK_END) scnSkipChunk(s, e);
        }
      }
    } else if (c.id == 260) {
      int32_t count = 0;
      if (scnReadCount(s, count, 6, c.end)) {
        for (int32_t i = 0; i < count && !s.HasError(); ++i) {
          scnGEOM_SET_STANDIN set;
          if (scnReadGeometrySetData(s, set, ctx)) o.sets.Add(set);
        }
      }
    }
    if (s.GetPosition() > c.end) scnChunkDamaged(s, "material data runs past its chunk");
    scnSkipChunk(s, c);
  }
}

// What is read for one object before it is finished.
struct OBJ_STATE {
  m3dMATRIX transform = m3dIdentityMatrix();
  uint16_t groupA[6] = {};
  uint16_t groupB[6] = {};
  dsARRAY<uint16_t> values;
  int32_t source = -1;
  uint32_t vertexOffset = 0;
  uint32_t indexOffset = 0;
  bool userPropsRead = false;
};

// Chunk 278: extra per-vertex streams.
void ReadExtraStreams(apSTREAM &s, scnOBJ_STANDIN &o, OBJ_STATE &state) {
  uint32_t perVertex = 4;
  scnCHUNK c;
  while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
    if (c.id == 279) {
      uint32_t first = 0;
      scnReadValue(s, first);
      scnReadValue(s, perVertex);
      if (!(o.flags & (scnOBJ_FLAG_EXTRA_STREAMS | scnOBJ_FLAG_SKINNED))) o.flags |= scnOBJ_FLAG_EXTRA_STREAMS;
    } else if (c.id == 282) {
      if (perVertex == 0 || perVertex > 64) {
        scnChunkDamaged(s, "an extra stream has a bad element count");
        break;
      }
      scnSTREAM_STANDIN stream;
      stream.kind = scnSTREAM_KIND_EXTRA;
      if (ReadStreamBytes(s, stream, o.vertexCount, static_cast<int32_t>(4 * perVertex), c.end)) o.streams.Add(stream);
    } else if (c.id == 313) {
      int32_t count = 0;
      if (scnReadCount16(s, count, 2, c.end)) {
        state.values.Resize(count);
        if (count) scnRead(s, state.values.Begin(), count * 2, 2);
      }
    }
    if (s.GetPosition() > c.end) scnChunkDamaged(s, "an extra stream runs past its chunk");
    scnSkipChunk(s, c);
  }
}

}  // namespace

namespace {

int32_t ReadBlock(apSTREAM &s, const char *templateName, scnOBJ_READ_CONTEXT &ctx, bool namesOnly, int32_t depth);

// A group: chunk 300 holds the count; the blocks and an end chunk follow.
int32_t ReadGroup(apSTREAM &s, const scnCHUNK &block, const scnCHUNK &group, const char *templateName,
                  scnOBJ_READ_CONTEXT &ctx, bool namesOnly, int32_t depth) {
  int32_t count = 0;
  if (!scnReadCount(s, count, 6, block.end)) return -1;
  scnSkipChunk(s, group);
  if (count < 1) {
    scnChunkDamaged(s, "an object group holds no objects");
    return -1;
  }
  int32_t first = ReadBlock(s, templateName, ctx, namesOnly, depth + 1);
  if (first < 0) return -1;
  for (int32_t i = 1; i < count; ++i) {
    int32_t index = ReadBlock(s, templateName, ctx, namesOnly, depth + 1);
    if (index < 0) return -1;
    scnOBJ_STANDIN *o = ctx.store->Get(index);
    if (o->parent == -1) o->parent = static_cast<int16_t>(first);
  }
  if (!scnReadEndChunk(s)) return -1;
  if (s.GetPosition() > block.end) {
    scnChunkDamaged(s, "an object group runs past its block");
    return -1;
  }
  scnSkipChunk(s, block);
  return first;
}

void ShareGeometry(apSTREAM &s, scnOBJ_STANDIN &o, const OBJ_STATE &state, scnOBJ_STORE_STANDIN &store) {
  scnOBJ_STANDIN *source = store.Get(state.source);
  if (!source || source == &o) {
    apLOG(apLOG_LEVEL_ERROR, "engine/file/chunks", "Object %d of '%s' shares the geometry of a missing object %d",
          o.index, s.GetName(), state.source);
    return;
  }
  CallAfterObject(source);
  for (const scnSTREAM_STANDIN &from : source->streams) {
    bool index = from.kind == scnSTREAM_KIND_INDEX;
    if (index && !(o.readFlags & 2)) continue;
    int64_t offset = static_cast<int64_t>(from.stride) * (index ? state.indexOffset : state.vertexOffset);
    if (index) offset += from.offset;
    if (offset < 0 || offset > from.bytes.Length()) {
      apLOG(apLOG_LEVEL_ERROR, "engine/file/chunks", "Object %d of '%s' shares past the end of object %d's stream",
            o.index, s.GetName(), state.source);
      continue;
    }
    scnSTREAM_STANDIN shared;
    shared.kind = from.kind;
    shared.stride = from.stride;
    shared.sharedFrom = source->index;
    shared.offset = offset;
    o.streams.Add(shared);
  }
  if (source->sets.Length() > 0)
    for (scnGEOM_SET_STANDIN &set : o.sets) std::memcpy(set.groupB, source->sets[0].groupB, sizeof(set.groupB));
  o.flags |= scnOBJ_FLAG_SHARES_GEOMETRY;
}

// Chunk 253 holds the script's own chunk.
void ReadObjectScript(apSTREAM &s, scnOBJ_STANDIN &o, const char *templateName) {
  dsSTRING name = dsSTRING::Format("%s Object %s script", templateName ? templateName : "", "<unknown>");
  dsSTRING error;
  psSECTION script;
  if (scnReadScript(s, script, name.CStr(), &error))
    o.script = script;
  else
    apLOG(apLOG_LEVEL_ERROR, "engine/file/ps", "Cannot parse script for object %s\n%s", "<unknown>", error.CStr());
}

bool ReadObjectField(apSTREAM &s, const scnCHUNK &c, scnOBJ_STANDIN &o, OBJ_STATE &state, const char *templateName,
                     scnOBJ_READ_CONTEXT &ctx, bool namesOnly) {
  switch (c.id) {
    case 249: return scnReadMatrix(s, state.transform);
    case 250: {
      int32_t track = -1;
      if (!scnReadValue(s, track)) return false;
      if (track < -1 || track >= scnOBJ_STORE_STANDIN::kMaxObjects) {
        scnChunkDamaged(s, "an animation track index is out of range");
        return false;
      }
      o.track = static_cast<int16_t>(track);
      return true;
    }
    case 277: {
      dsSTRING text;
      if (!scnReadString(s, text, c.end)) return false;
      text.Trim();
      o.userProps = text;
      state.userPropsRead = true;
      return true;
    }
    case 299: {
      int32_t parent = -1;
      if (!scnReadValue(s, parent)) return false;
      if (parent < -1 || parent >= scnOBJ_STORE_STANDIN::kMaxObjects || parent == o.index) {
        scnChunkDamaged(s, "an object's parent index is out of range");
        return false;
      }
      o.parent = static_cast<int16_t>(parent);
      return true;
    }
    default: break;
  }
  if (namesOnly) return true;
  switch (c.id) {
    case 241:
    case 242: {
      int32_t n = 0;
      int32_t stride = c.id == 241 ? 12 : 6;
      if (!scnReadCount(s, n, stride, c.end)) return false;
      (c.id == 241 ? o.vertexCount : o.triangleCount) = n;
      if (n == 0) return true;
      scnSTREAM_STANDIN stream;
      stream.kind = c.id == 241 ? scnSTREAM_KIND_POSITION : scnSTREAM_KIND_INDEX;
      if (!ReadStreamBytes(s, stream, n, stride, c.end)) return false;
      o.streams.Add(stream);
      return true;
    }
    case 304: {
      int32_t n = 0;
      uint64_t kind = 0;
      uint8_t stride = 0;
      if (!scnReadValue(s, n) || !scnReadValue(s, kind) || !scnReadValue(s, stride)) return false;
      scnSTREAM_STANDIN stream;
      stream.kind = kind;
      if (!ReadStreamBytes(s, stream, n, stride, c.end)) return false;
      o.streams.Add(stream);
      return true;
    }
    case 302:
      if (!scnReadValue(s, o.vertexFormat)) return false;
      o.vertexFormat &= ~1ull;
      return true;
    case 248:
      if (!scnReadValue(s, o.meshValue)) return false;
      o.hasMesh = true;
      if (!(o.flags2 & 0x4400000u))
        for (scnGEOM_SET_STANDIN &set : o.sets) set.renderFlags &= static_cast<uint8_t>(~0x08u);
      return true;
    case 253: ReadObjectScript(s, o, templateName); return !s.HasError();
    case 1155: {
      uint32_t index = 0;
      if (!scnReadValue(s, index)) return false;
      if (!ctx.sharedScripts || index >= static_cast<uint32_t>(ctx.sharedScripts->Length())) {
        apLOG(apLOG_LEVEL_ERROR, "engine/file/chunks", "Object %d of '%s' names shared script %u of %d", o.index,
              s.GetName(), index, ctx.sharedScripts ? ctx.sharedScripts->Length() : 0);
        return true;
      }
      o.script = (*ctx.sharedScripts)[static_cast<int32_t>(index)];
      return true;
    }
    case 263: ReadMaterialData(s, o, ctx); return !s.HasError();
    case 278: ReadExtraStreams(s, o, state); return !s.HasError();
    case 285: {
      float corners[6];
      if (!scnRead(s, corners, 24, 4)) return false;
      o.meshBox.bll = {corners[0], corners[1], corners[2]};
      o.meshBox.fur = {corners[3], corners[4], corners[5]};
      o.hasMesh = true;
      return true;
    }
    case 290:
    case 297: {
      uint16_t source = 0;
      if (!scnReadValue(s, source) || !scnReadValue(s, state.vertexOffset)) return false;
      if (c.id == 297 && !scnReadValue(s, state.indexOffset)) return false;
      state.source = source;
      return true;
    }
    case 291: o.readFlags |= 1; return true;
    case 298: o.readFlags |= 2; return true;
    case 305: o.readFlags |= 4; return true;
    case 303: {
      uint8_t count = 0;
      if (!scnReadValue(s, count)) return false;
      for (int32_t i = 0; i < count; ++i) {
        uint8_t slot = 0;
        uint32_t value = 0;
        if (!scnReadValue(s, slot) || !scnReadValue(s, value)) return false;
        if (slot >= 6) {
          scnChunkDamaged(s, "a value slot is out of range");
          return false;
        }
        state.groupA[slot] = static_cast<uint16_t>(value);
      }
      return true;
    }
    case 309: return scnRead(s, state.groupB, 12, 2);
    default: return true;  // 245, 251 and the others are skipped
  }
}

int32_t ReadBlock(apSTREAM &s, const char *templateName, scnOBJ_READ_CONTEXT &ctx, bool namesOnly, int32_t depth) {
  scnCHUNK block;
  if (!scnReadOptionalChunk(s, 240, block)) return -1;
  if (depth > kMaxGroupDepth) {
    scnChunkDamaged(s, "object groups nest too deep");
    return -1;
  }
  scnCHUNK group;
  if (scnReadOptionalChunk(s, 300, group)) return ReadGroup(s, block, group, templateName, ctx, namesOnly, depth);

  scnOBJ_STANDIN *o = nullptr;
  OBJ_STATE state;
  scnCHUNK c;
  while (scnReadChunk(s, c) && c.id != scnCHUNK_END) {
    if (c.end > block.end) {
      scnChunkDamaged(s, "an object field runs past its block");
      return -1;
    }
    if (c.id == 260) continue;  // a group of fields: its contents follow
    if (c.id == 953) {
      dsSTRING name;
      uint16_t id = 0;
      uint32_t flags = 0, dropped[2] = {};
      if (o || !scnReadString(s, name, c.end) || !scnReadValue(s, id) || !scnReadValue(s, flags) ||
          !scnRead(s, dropped, 8, 4)) {
        if (o) scnChunkDamaged(s, "an object has two creation records");
        return -1;
      }
      o = ctx.store->Create(id);
      if (!o) {
        scnChunkDamaged(s, "an object index is out of range or already in use");
        return -1;
      }
      if (name.Length() == 0 || name.CStr()[0] != '.') o->name = name;
      o->flags = flags & ~scnOBJ_FLAG_CREATION_CLEARED;
    } else if (!o) {
      scnChunkDamaged(s, "object data comes before its creation record");
      return -1;
    } else if (!ReadObjectField(s, c, *o, state, templateName, ctx, namesOnly)) {
      scnChunkDamaged(s, "an object field does not read");
      return -1;
    }
    if (s.GetPosition() > c.end) {
      scnChunkDamaged(s, "an object field runs past its chunk");
      return -1;
    }
    scnSkipChunk(s, c);
  }
  if (s.HasError() || !o) {
    if (!o) scnChunkDamaged(s, "an object block has no creation record");
    return -1;
  }
  scnSkipChunk(s, block);

  if (!(o->flags & scnOBJ_FLAG_TRANSFORM_ELSEWHERE)) o->matrix = state.transform;
  if (namesOnly) return o->index;

  if (!state.userPropsRead) {
    dsSTRING affixes;
    if (!o->script.IsNull() && o->script.ReadString("affixes", affixes)) {
      o->userProps = affixes;
    } else if (const char *amp = std::strchr(o->name.CStr(), '&')) {
      o->userProps = amp;
    }
  }
  if (o->flags & scnOBJ_FLAG_SKINNED) o->flags2 |= scnOBJ_FLAG2_SKINNED;
  for (scnGEOM_SET_STANDIN &set : o->sets) {
    std::memcpy(set.groupA, state.groupA, sizeof(set.groupA));
    std::memcpy(set.groupB, state.groupB, sizeof(set.groupB));
    set.values = state.values;
  }
  if (state.source >= 0) ShareGeometry(s, *o, state, *ctx.store);
  CallAfterObject(o);
  return o->index;
}

}  // namespace

int32_t scnReadObjectBlock(apSTREAM &s, const char *templateName, scnOBJ_READ_CONTEXT &context) {
  if (!context.store) return -1;
  return ReadBlock(s, templateName, context, false, 0);
}

int32_t scnReadObjectNames(apSTREAM &s, scnOBJ_STORE_STANDIN &store) {
  scnOBJ_READ_CONTEXT context;
  context.store = &store;
  return ReadBlock(s, "", context, true, 0);
}
