// Writers of small scene and template files for the tests, built on the
// engine's own chunk writer: object blocks, groups, template blocks and the
// scene's chunks, each with only the fields a test asks for.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/m3d/m3d_matrix.h"
#include "engine/resources/loading/scene/scn_chunk_files.h"
#include "engine/resources/loading/scene/scn_chunk_io.h"
#include "engine/resources/loading/scene/scn_standin_scene.h"

namespace scnfix {

struct OBJ {
  uint16_t id = 0;
  std::string name;
  uint32_t flags = 0;
  int32_t parent = -2;  // -2: no chunk 299
  bool hasTransform = false;
  m3dMATRIX transform = m3dIdentityMatrix();
  bool hasUserProps = false;
  std::string userProps;
  std::string script;  // chunk 253 when not empty
  int32_t vertices = 0;
  int32_t triangles = 0;
  int32_t source = -1;  // chunk 290 (297 with an index offset when readFlags has 2)
  uint32_t vertexOffset = 0;
  uint32_t indexOffset = 0;
  bool shareIndices = false;
  std::vector<std::pair<uint8_t, uint32_t>> slots;  // chunk 303
  std::vector<uint16_t> setLinks;                   // chunk 263 with one geometry set per link
  bool hasBox = false;
  float box[6] = {};
};

inline void WriteObject(scnCHUNK_WRITER &w, const OBJ &o) {
  w.Begin(240);
  w.Begin(953);
  w.String(o.name.c_str());
  w.Value(o.id);
  w.Value(o.flags);
  w.Value(uint32_t(0));
  w.Value(uint32_t(0));
  w.End();
  if (o.vertices) {
    w.Begin(241);
    w.Value(o.vertices);
    for (int32_t i = 0; i < o.vertices * 3; ++i) w.Value(float(i));
    w.End();
  }
  if (o.triangles) {
    w.Begin(242);
    w.Value(o.triangles);
    for (int32_t i = 0; i < o.triangles * 3; ++i) w.Value(uint16_t(i));
    w.End();
  }
  if (o.hasTransform) {
    w.Begin(249);
    w.Matrix(o.transform);
    w.End();
  }
  if (o.parent != -2) {
    w.Begin(299);
    w.Value(o.parent);
    w.End();
  }
  if (o.hasUserProps) {
    w.Begin(277);
    w.String(o.userProps.c_str());
    w.End();
  }
  if (!o.script.empty()) {
    w.Begin(253);
    scnWriteScriptText(w, o.script.c_str());
    w.End();
  }
  if (!o.slots.empty()) {
    w.Begin(303);
    w.Value(uint8_t(o.slots.size()));
    for (const auto &s : o.slots) {
      w.Value(s.first);
      w.Value(s.second);
    }
    w.End();
  }
  if (!o.setLinks.empty()) {
    w.Begin(263);
    w.Begin(260);
    w.Value(int32_t(o.setLinks.size()));
    for (uint16_t link : o.setLinks) {
      w.Begin(308);
      w.Value(link);
      w.End();
      w.EndChunk();
    }
    w.End();
    w.EndChunk();
    w.End();
  }
  if (o.hasBox) {
    w.Begin(285);
    w.Bytes(o.box, 24, 4);
    w.End();
  }
  if (o.source >= 0) {
    if (o.shareIndices) {
      w.Begin(298);
      w.End();
    }
    w.Begin(o.shareIndices ? 297 : 290);
    w.Value(uint16_t(o.source));
    w.Value(o.vertexOffset);
    if (o.shareIndices) w.Value(o.indexOffset);
    w.End();
  }
  w.EndChunk();
  w.End();
}

inline void WriteGroup(scnCHUNK_WRITER &w, const std::vector<OBJ> &objects) {
  w.Begin(240);
  w.Begin(300);
  w.Value(int32_t(objects.size()));
  w.End();
  for (const OBJ &o : objects) WriteObject(w, o);
  w.EndChunk();
  w.End();
}

inline void WriteObjects(scnCHUNK_WRITER &w, const std::vector<OBJ> &objects) {
  if (objects.size() == 1) WriteObject(w, objects[0]);
  else WriteGroup(w, objects);
}

struct TPL {
  std::string name = "crate";
  uint32_t kindTag = scnTPL_KIND_TAG;
  bool withMaterials = true;           // a template file has its table; one in a scene has not
  std::vector<std::string> textures;  // the material table (chunk 341)
  std::vector<OBJ> objects;
  std::string script;
  bool sharedScript = false;  // chunk 444 naming shared script 0
  std::string secondScript;   // the script chunk after 444
  bool hasAffixes = false;
  std::string affixes;
  bool hasBox = false;
  int32_t boneCount = -1;  // chunk 773 with 774 when not -1
  std::vector<std::pair<std::string, std::string>> namedData;  // chunk 787
  int32_t partCountCheck = -1;                                 // chunk 761 when not -1
  std::function<void(scnCHUNK_WRITER &)> beforeEnd;
};

inline void WriteTemplate(scnCHUNK_WRITER &w, const TPL &t) {
  w.Begin(740);
  w.Begin(741);
  w.Value(t.kindTag);
  w.String(t.name.c_str());
  w.String("");
  w.End();
  dsARRAY<dsSTRING> names;
  for (const std::string &n : t.textures) names.Add(dsSTRING(n.c_str()));
  if (t.withMaterials) scnWriteMaterialTable(w, names);
  WriteObjects(w, t.objects);
  if (t.partCountCheck != -1) {
    w.Begin(761);
    w.Value(t.partCountCheck);
    w.End();
  }
  if (!t.script.empty()) scnWriteScriptText(w, t.script.c_str());
  if (t.sharedScript) {
    w.Begin(444);
    w.Value(uint32_t(0));
    w.End();
  }
  if (!t.secondScript.empty()) scnWriteScriptText(w, t.secondScript.c_str());
  if (t.hasAffixes) {
    w.Begin(772);
    w.String(t.affixes.c_str());
    w.End();
  }
  if (t.boneCount >= 0) {
    w.Begin(773);
    w.Begin(774);
    w.Value(t.boneCount);
    for (int32_t i = 0; i < t.boneCount; ++i) w.Matrix(m3dIdentityMatrix());
    w.End();
    w.EndChunk();
    w.End();
  }
  if (t.hasBox) {
    w.Begin(776);
    float box[6] = {-1, -1, -1, 1, 1, 1};
    w.Bytes(box, 24, 4);
    w.End();
  }
  if (!t.namedData.empty()) {
    w.Begin(787);
    w.Value(int32_t(t.namedData.size()));
    for (const auto &d : t.namedData) {
      w.String(d.first.c_str());
      w.Value(int32_t(d.second.size()));
      w.Bytes(d.second.data(), int32_t(d.second.size()));
    }
    w.End();
  }
  if (t.beforeEnd) t.beforeEnd(w);
  w.EndChunk();
  w.End();
}

// The bytes a writer function produced.
inline std::string Bytes(const std::function<void(scnCHUNK_WRITER &)> &write) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  scnCHUNK_WRITER w(s);
  write(w);
  return std::string(reinterpret_cast<const char *>(s.GetBuffer()), static_cast<size_t>(s.GetSize()));
}

}  // namespace scnfix
