// The chunk readers of scene and template files: object blocks and groups,
// scripts, templates and the scene's chunks, and the refusal of files whose
// offsets, sizes, counts or indices do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/loading/levellists/res_level_services.h"
#include "engine/resources/loading/registry/res_service_set.h"
#include "engine/resources/loading/scene/scn_chunk_files.h"
#include "engine/resources/loading/scene/scn_chunk_io.h"
#include "engine/resources/loading/scene/scn_object_block.h"
#include "engine/resources/loading/scene/scn_standin_scene.h"
#include "scn_fixture_writer.h"
#include "testing/log_capture.h"

using namespace scnfix;

namespace {

class SceneChunks : public StartedLogFixture {
protected:
  void TearDown() override {
    scnSetChunkStream(nullptr);
    resSetTextureService(nullptr);
    StartedLogFixture::TearDown();
  }
  // Reads an object block from bytes into store.
  int32_t ReadObjects(const std::string &bytes, scnOBJ_STORE_STANDIN &store, bool *damaged = nullptr) {
    apMEM_STREAM s(const_cast<char *>(bytes.data()), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
    scnOBJ_READ_CONTEXT ctx;
    ctx.store = &store;
    ctx.sharedScripts = &shared;
    int32_t index = scnReadObjectBlock(s, "crate", ctx);
    if (damaged) *damaged = s.HasError();
    return index;
  }
  dsARRAY<psSECTION> shared;
};

OBJ Obj(uint16_t id, const char *name) {
  OBJ o;
  o.id = id;
  o.name = name;
  return o;
}

class TEXTURES : public resTEXTURE_SERVICE {
public:
  void *GetTexture(const char *name, uint32_t) override {
    return std::strcmp(name, "missing") == 0 ? nullptr : reinterpret_cast<void *>(0x10);
  }
  bool IsFilled(void *) override { return false; }
  void ReadTextureData(void *, apSTREAM *) override {}
  void SetLevelTextures(const resTEXTURE_NAME_SET &) override {}
  void ReadMipConfig(apSTREAM *) override {}
};

}  // namespace

TEST_F(SceneChunks, GroupsParentsUserPropertiesAndTransforms) {
  OBJ first = Obj(0, "root"), second = Obj(1, "barrel&red"), third = Obj(2, "lamp");
  second.parent = 2;
  m3dMATRIX moved = m3dIdentityMatrix();
  moved.m[3][0] = 5;
  second.hasTransform = third.hasTransform = true;
  second.transform = third.transform = moved;
  third.flags = 0x200;  // its transform is owned elsewhere
  third.slots = {{5, 7}};
  third.setLinks = {3};
  third.script = "affixes = \"&blue\"\n";
  scnOBJ_STORE_STANDIN store;
  std::string bytes = Bytes([&](scnCHUNK_WRITER &w) { WriteGroup(w, {first, second, third}); });
  ASSERT_EQ(ReadObjects(bytes, store), 0);
  EXPECT_EQ(store.Count(), 3);
  EXPECT_EQ(store.Get(1)->parent, 2);  // named its own parent
  EXPECT_EQ(store.Get(2)->parent, 0);  // took the group's first
  EXPECT_STREQ(store.Get(1)->userProps.CStr(), "&red");
  EXPECT_STREQ(store.Get(2)->userProps.CStr(), "&blue");  // "affixes" of its script
  EXPECT_EQ(store.Get(1)->matrix.m[3][0], 5);
  EXPECT_EQ(store.Get(2)->matrix.m[3][0], 0);
  ASSERT_EQ(store.Get(2)->sets.Length(), 1);
  EXPECT_EQ(store.Get(2)->sets[0].groupA[5], 7);
  EXPECT_EQ(store.Get(2)->sets[0].link, 3);
}

TEST_F(SceneChunks, SharedGeometryPointsIntoTheSourceStream) {
  OBJ source = Obj(0, "src"), user = Obj(1, "user");
  source.vertices = 200;
  source.triangles = 10;
  user.source = 0;
  user.vertexOffset = 100;
  user.shareIndices = true;
  user.indexOffset = 4;
  user.setLinks = {9};
  user.parent = 0;
  scnOBJ_STORE_STANDIN store;
  ASSERT_EQ(ReadObjects(Bytes([&](scnCHUNK_WRITER &w) { WriteGroup(w, {source, user}); }), store), 0);
  const scnOBJ_STANDIN *o = store.Get(1);
  ASSERT_EQ(o->streams.Length(), 2);
  EXPECT_EQ(o->streams[0].sharedFrom, 0);
  EXPECT_EQ(o->streams[0].offset, 1200);
  EXPECT_EQ(o->streams[1].offset, 24);  // index stride 6 x index offset 4
  EXPECT_TRUE(o->flags & scnOBJ_FLAG_SHARES_GEOMETRY);

  // An offset past the end of the source's stream is not followed.
  user.vertexOffset = 100000;
  user.shareIndices = false;
  scnOBJ_STORE_STANDIN store2;
  ASSERT_EQ(ReadObjects(Bytes([&](scnCHUNK_WRITER &w) { WriteGroup(w, {source, user}); }), store2), 0);
  EXPECT_EQ(store2.Get(1)->streams.Length(), 0);
}

TEST_F(SceneChunks, DamagedObjectBlocksAreRefused) {
  OBJ good = Obj(1, "a");
  good.vertices = 2;
  const std::string base = Bytes([&](scnCHUNK_WRITER &w) { WriteObject(w, good); });
  // Offsets into base: 240 header 0..5, 953 header 6..11 (end at 8..11),
  // name "a\0" 12..13, id 14..15, flags 16..19, two words 20..27,
  // 241 header 28..33, vertex count 34..37.
  struct CASE {
    const char *what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"a block end past the file", 2, std::string("\xff\xff\x00\x00", 4)},
      {"a field end before its payload", 8, std::string("\x07\x00\x00\x00", 4)},
      {"a vertex count beyond the chunk", 34, std::string("\x00\x00\x01\x00", 4)},
      {"a negative vertex count", 34, std::string("\xff\xff\xff\xff", 4)},
      {"an object index beyond the store", 14, std::string("\x00\x90", 2)},
  };
  for (const CASE &c : cases) {
    std::string b = base;
    b.replace(c.at, c.bytes.size(), c.bytes);
    scnOBJ_STORE_STANDIN store;
    bool damaged = false;
    EXPECT_EQ(ReadObjects(b, store, &damaged), -1) << c.what;
    EXPECT_TRUE(damaged) << c.what;
  }
  // Two objects under one index, a parent out of range, a slot out of range.
  OBJ twin = Obj(1, "b");
  OBJ badParent = Obj(2, "c");
  badParent.parent = 40000;
  OBJ badSlot = Obj(3, "d");
  badSlot.slots = {{6, 1}};
  for (const auto &objects : {std::vector<OBJ>{good, twin}, std::vector<OBJ>{good, badParent},
                              std::vector<OBJ>{good, badSlot}}) {
    scnOBJ_STORE_STANDIN store;
    bool damaged = false;
    EXPECT_EQ(ReadObjects(Bytes([&](scnCHUNK_WRITER &w) { WriteGroup(w, objects); }), store, &damaged), -1);
    EXPECT_TRUE(damaged);
  }
  // Truncated anywhere: refused, never read past the end.
  for (size_t n = 0; n < base.size(); ++n) {
    scnOBJ_STORE_STANDIN store;
    EXPECT_EQ(ReadObjects(base.substr(0, n), store), -1) << n;
  }
}

TEST_F(SceneChunks, ScriptChunksMergeTheirSecondPart) {
  struct CASE {
    std::string text;
    int32_t result;
    bool hasA, hasB;
  } cases[] = {
      {std::string("a = 1\n\x01") + "b = 2\n", 1, true, true},
      {"a = 1\n", 1, true, false},
      {"", 0, false, false},
      {"a = {\n", 0, true, false},  // does not parse: the section is left as it was
  };
  for (const CASE &c : cases) {
    std::string bytes = Bytes([&](scnCHUNK_WRITER &w) { scnWriteScriptText(w, c.text.c_str()); });
    apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
    psSECTION section;
    section.Create();
    section.SetKeyValue("a", psMakeStringValue("old"));
    dsSTRING error;
    EXPECT_EQ(scnReadScript(s, section, "test", &error), c.result) << c.text;
    EXPECT_EQ(!section.IsNull() && section.Has("a"), c.hasA) << c.text;
    EXPECT_EQ(!section.IsNull() && section.Has("b"), c.hasB) << c.text;
  }
}

TEST_F(SceneChunks, TemplateBlocks) {
  resSERVICE_SET services;
  auto read = [&](const TPL &t, scnTPL_STANDIN &tpl, const dsARRAY<psSECTION> *sharedList = nullptr) {
    std::string bytes = Bytes([&](scnCHUNK_WRITER &w) { WriteTemplate(w, t); });
    apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
    scnSetChunkStream(&s);
    int32_t r = scnReadTplBlock(tpl, &services, t.withMaterials, sharedList);
    scnSetChunkStream(nullptr);
    return r;
  };
  TPL t;
  OBJ root = Obj(0, "root");
  root.hasBox = true;
  float box[6] = {0, 0, 0, 2, 3, 4};
  std::memcpy(root.box, box, sizeof(box));
  root.hasTransform = true;
  root.transform.m[3][0] = 10;
  t.objects = {root};
  t.script = "affixes = \"wet\"\nx = 1\n";
  t.namedData = {{"pc_shadow", "abc"}, {"shadow", "zz"}, {"light", "q"}};
  t.textures = {"rock", "moss"};
  scnTPL_STANDIN tpl;
  ASSERT_EQ(read(t, tpl), 1);
  EXPECT_STREQ(tpl.name.CStr(), "crate");
  EXPECT_STREQ(tpl.affixes.CStr(), "wet");
  EXPECT_EQ(tpl.box.bll.x, 10);  // computed from the objects without chunk 776
  EXPECT_EQ(tpl.box.fur.z, 4);
  EXPECT_EQ(tpl.namedData.Length(), 2);
  ASSERT_NE(tpl.FindNamedData("shadow"), nullptr);
  EXPECT_EQ(tpl.FindNamedData("shadow")->bytes.Length(), 2);  // the later entry wins
  EXPECT_EQ(services.Count(), 0);  // the set is cleared on return

  // A shared script replaces the first unless a second script follows.
  dsARRAY<psSECTION> sharedList;
  psSECTION sharedScript;
  sharedScript.Create();
  sharedScript.SetKeyValue("shared", psMakeStringValue("yes"));
  sharedList.Add(sharedScript);
  t.sharedScript = true;
  scnTPL_STANDIN withShared;
  ASSERT_EQ(read(t, withShared, &sharedList), 1);
  EXPECT_TRUE(withShared.script.Has("shared"));
  t.secondScript = "own = 2\n";
  scnTPL_STANDIN overridden;
  ASSERT_EQ(read(t, overridden, &sharedList), 1);
  EXPECT_TRUE(overridden.script.Has("own"));
  EXPECT_FALSE(overridden.script.Has("shared"));

  // Failures: a wrong kind tag, a part count that does not match, a texture
  // the manager does not give.
  TPL wrongKind = t;
  wrongKind.kindTag = 0x31313131;
  TPL wrongParts = t;
  wrongParts.partCountCheck = 2;
  TEXTURES textures;
  resSetTextureService(&textures);
  TPL missingTexture = t;
  missingTexture.textures = {"rock", "missing"};
  for (const TPL *bad : {&wrongKind, &wrongParts, &missingTexture}) {
    scnTPL_STANDIN failed;
    EXPECT_EQ(read(*bad, failed), 0);
  }
  scnTPL_STANDIN withTextures;
  ASSERT_EQ(read(t, withTextures), 1);
}

TEST_F(SceneChunks, SceneFileChunksGroupsAndGrid) {
  scnGRID_STANDIN grid;
  grid.cells[0] = 2;
  grid.cells[1] = grid.cells[2] = 1;
  grid.cellStarts.Add(0);
  grid.cellStarts.Add(1);
  grid.cellStarts.Add(3);
  for (uint16_t i : {0, 1, 2}) grid.objects.Add(i);
  auto sceneBytes = [&](const scnGRID_STANDIN &g) {
    return Bytes([&](scnCHUNK_WRITER &w) {
      w.Begin(547);  // a group: the script inside is read as at the top
      w.Begin(542);
      w.Begin(542);
      w.End();
      scnWriteScriptText(w, "title = \"dunes\"\n");
      w.End();
      w.End();
      w.Begin(543);
      scnWriteObjectGrid(w, g);
      w.End();
      w.Begin(1240);
      w.Begin(1240);
      w.End();
      w.Value(int32_t(3));
      w.EndChunk();
      w.End();
      w.Begin(240);
      WriteGroup(w, {Obj(0, "ground"), Obj(1, "rock")});
      w.End();
      w.EndChunk();
    });
  };
  std::string bytes = sceneBytes(grid);
  apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  scnSetChunkStream(&s);
  scnSCENE_STANDIN scene;
  EXPECT_EQ(scnReadSceneFile(scene, nullptr), 1);
  EXPECT_STREQ(scene.script.GetString("title", "").CStr(), "dunes");
  ASSERT_NE(scene.Grid(), nullptr);
  EXPECT_EQ(scene.Grid()->objects.Length(), 3);
  EXPECT_EQ(scene.Grid()->cellStarts[2], 3u);
  EXPECT_EQ(scene.domainGeometryCount, 3);
  EXPECT_EQ(scene.staticRoot, 0);
  EXPECT_EQ(scene.staticObjects.Get(1)->parent, 0);

  // A cell run past the index list, or grid sizes that overflow, drop the
  // grid and keep the rest of the scene.
  scnGRID_STANDIN bad = grid;
  bad.cellStarts[2] = 9;
  scnGRID_STANDIN huge = grid;
  huge.cells[0] = huge.cells[1] = huge.cells[2] = 0x10000;
  for (const scnGRID_STANDIN *g : {&bad, &huge}) {
    std::string b = sceneBytes(*g);
    apMEM_STREAM r(b.data(), static_cast<int32_t>(b.size()), apSTREAM_READ);
    scnSetChunkStream(&r);
    scnSCENE_STANDIN other;
    EXPECT_EQ(scnReadSceneFile(other, nullptr), 1);
    EXPECT_EQ(other.Grid(), nullptr);
  }

  // A scene in the tagged form is not read chunk by chunk.
  std::string tagged = "SCN1" + bytes;
  apMEM_STREAM t(tagged.data(), static_cast<int32_t>(tagged.size()), apSTREAM_READ);
  scnSetChunkStream(&t);
  scnSCENE_STANDIN untouched;
  EXPECT_EQ(scnReadSceneFile(untouched, nullptr), 1);
  EXPECT_TRUE(untouched.script.IsNull());
  EXPECT_EQ(untouched.staticObjects.Count(), 0);
}

TEST_F(SceneChunks, SceneTemplateListStopsAtABrokenTemplateAndDropsIt) {
  TPL good;
  good.withMaterials = false;
  good.objects = {Obj(0, "a")};
  TPL broken = good;
  broken.name = "broken";
  broken.partCountCheck = 3;  // no named parts: the template fails
  TPL never = good;
  never.name = "never";
  int32_t hookCalls = 0;
  static int32_t *calls = nullptr;
  calls = &hookCalls;
  scnSetAfterTplHook([](scnTPL_STANDIN *, void *) -> int32_t { return ++*calls; });
  std::string bytes = Bytes([&](scnCHUNK_WRITER &w) {
    w.Begin(490);
    w.Begin(490);
    w.End();
    w.Value(int32_t(3));
    WriteTemplate(w, good);
    WriteTemplate(w, broken);
    WriteTemplate(w, never);
    w.EndChunk();
    w.End();
    w.Begin(542);
    w.Begin(542);
    w.End();
    scnWriteScriptText(w, "after = 1\n");
    w.End();
    w.EndChunk();
  });
  apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  scnSetChunkStream(&s);
  scnSCENE_STANDIN scene;
  EXPECT_EQ(scnReadSceneFile(scene, nullptr), 1);
  scnSetAfterTplHook(nullptr);
  EXPECT_EQ(scene.TemplateCount(), 1);
  ASSERT_NE(scene.FindTplByName("CRATE"), nullptr);
  EXPECT_EQ(scene.FindTplByName("crate")->flags & scnTPL_FLAG_COMPLETE, scnTPL_FLAG_COMPLETE);
  EXPECT_EQ(scene.FindTplByName("broken"), nullptr);
  EXPECT_EQ(scene.FindTplByName("never"), nullptr);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(scene.script.Has("after"));  // the scene read goes on after the list
}

TEST_F(SceneChunks, HeaderOnlyTemplatesKeepNamesParentsAndTransforms) {
  TPL t;
  OBJ root = Obj(0, "root"), arm = Obj(1, "arm");
  root.vertices = 3;
  root.script = "x = 1\n";
  arm.hasTransform = true;
  arm.transform.m[3][1] = 4;
  arm.hasUserProps = true;
  arm.userProps = "  glow  ";
  t.objects = {root, arm};
  t.textures = {"wood"};
  std::string bytes = Bytes([&](scnCHUNK_WRITER &w) { WriteTemplate(w, t); });
  apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  scnSetChunkStream(&s);
  scnTPL_STANDIN tpl;
  ASSERT_EQ(scnReadTplHeaderOnly(tpl, nullptr), 1);
  EXPECT_STREQ(tpl.name.CStr(), "crate");
  ASSERT_EQ(tpl.objects.Count(), 2);
  EXPECT_EQ(tpl.objects.Get(1)->parent, 0);
  EXPECT_EQ(tpl.objects.Get(1)->matrix.m[3][1], 4);
  EXPECT_STREQ(tpl.objects.Get(1)->userProps.CStr(), "glow");
  EXPECT_EQ(tpl.objects.Get(0)->streams.Length(), 0);  // geometry and scripts are not read here
  EXPECT_TRUE(tpl.objects.Get(0)->script.IsNull());
}

TEST_F(SceneChunks, MutatedFilesAreReadOrRefusedNeverFollowed) {
  // Every byte a file gives is checked before use: damaged copies of a
  // template and a scene either read into consistent records or stop.
  TPL t;
  OBJ root = Obj(0, "root"), arm = Obj(1, "arm&x");
  root.vertices = 6;
  root.triangles = 2;
  root.setLinks = {1, 2};
  root.script = "a = 1\n";
  arm.parent = 0;
  arm.source = 0;
  arm.vertexOffset = 2;
  arm.slots = {{1, 9}};
  t.objects = {root, arm};
  t.textures = {"wood"};
  t.boneCount = 1;
  t.namedData = {{"pc_x", "abcd"}};
  const std::string tplBytes = Bytes([&](scnCHUNK_WRITER &w) { WriteTemplate(w, t); });
  scnGRID_STANDIN grid;
  grid.cells[0] = grid.cells[1] = grid.cells[2] = 1;
  grid.cellStarts.Add(0);
  grid.cellStarts.Add(1);
  grid.objects.Add(0);
  const std::string sceneBytes = Bytes([&](scnCHUNK_WRITER &w) {
    w.Begin(543);
    scnWriteObjectGrid(w, grid);
    w.End();
    w.Begin(240);
    WriteGroup(w, {root, arm});
    w.End();
    w.EndChunk();
  });
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int32_t read = 0, refused = 0;
  for (int32_t round = 0; round < 3000; ++round) {
    bool scene = round & 1;
    std::string b = scene ? sceneBytes : tplBytes;
    for (int32_t k = 0, n = 1 + next() % 4; k < n; ++k) b[next() % b.size()] = static_cast<char>(next() >> 24);
    apMEM_STREAM s(b.data(), static_cast<int32_t>(b.size()), apSTREAM_READ);
    scnSetChunkStream(&s);
    if (scene) {
      scnSCENE_STANDIN sc;
      scnReadSceneFile(sc, nullptr);
      EXPECT_TRUE(sc.staticRoot == -1 || sc.staticObjects.Get(sc.staticRoot));
      for (int32_t i = 0; sc.Grid() && i < sc.Grid()->cellStarts.Length(); ++i)
        EXPECT_LE(sc.Grid()->cellStarts[i], static_cast<uint32_t>(sc.Grid()->objects.Length()));
    } else {
      scnTPL_STANDIN tpl;
      resSERVICE_SET services;
      if (scnReadTplBlock(tpl, &services, true, nullptr)) {
        ++read;
        EXPECT_NE(tpl.objects.Get(tpl.root), nullptr);
      } else {
        ++refused;
      }
    }
  }
  scnSetChunkStream(nullptr);
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}
