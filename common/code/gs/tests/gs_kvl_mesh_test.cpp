// The editable mesh through the runtime: the primitive builders, edge
// splitting, face removal, selection, clone, export, drawing with the draw
// mode filter and wide indices, and the live-mesh list under a drawing thread.
#include <atomic>
#include <thread>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_value.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/mesh/gs_mesh_desc.h"
#include "gs/kvl/gs_kvl_lib_mesh.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kCreateBox = 0x21137bb1, kCreatePlane = 0x2f306156, kDrawMode = 0xc432fb00;
constexpr uint32_t kClone = 0x996d0f52, kGetVertCount = 0x0ff5a625, kGetVertPos = 0x9772752c,
                   kPickEdge = 0xadc9b0d0, kSplitEdge = 0xf4e3c844, kRemoveFace = 0xaf945d45,
                   kSelectVert = 0x3dd5b010, kSelectFace = 0x1f3242cd, kGetFaceNormal = 0xd83ffec4,
                   kGetFaceVerts = 0x83d07fa2, kToPs = 0xdc2d89d5, kFindEdge = 0x44eb3dee;

struct COUNTING_DRAWER : gsKVL_MESH_DRAWER {
  void DrawMesh(const kvlMESH &mesh, const gsKVL_MESH_DRAW_LIST &list) override {
    drawn.push_back(mesh.name.CStr());
    corners += list.faceVertices.Length();
  }
  std::vector<std::string> drawn;
  int32_t corners = 0;
};

class GsKvlMeshTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlLibMeshInit());
    kvlTYPE_INFO text;
    text.InitString();
    meshClass = DeclareClass("Mesh",
                             {{"Clone", kClone}, {"GetVertCount", kGetVertCount}, {"GetVertPos", kGetVertPos},
                              {"PickEdge", kPickEdge}, {"SplitEdge", kSplitEdge}, {"RemoveFace", kRemoveFace},
                              {"SelectVert", kSelectVert}, {"SelectFace", kSelectFace},
                              {"GetFaceNormal", kGetFaceNormal}, {"GetFaceVerts", kGetFaceVerts},
                              {"ToPs", kToPs}, {"FindEdge", kFindEdge}},
                             {"name"}, text);
    sectionClass = NewClass("EdgeSection");
    sectionClass->AddNativeFunction("IsValid", 0x52ddb65f);
    sectionClass->AddNativeVar("index", IntType());
    Commit(sectionClass);
    gsKvlEdgeSectionBind(*sectionClass);  // the label's hash is not the class hash
    DeclareGlobal("CreateBoxMesh", kCreateBox, 3);
    DeclareGlobal("CreatePlaneMesh", kCreatePlane, 3);
    DeclareGlobal("SetMeshDrawMode", kDrawMode, 1);
  }
  void TearDown() override {
    gsKvlSetMeshDrawMode(0);
    gsKvlLibMeshDone();
    GsKvlLibFixture::TearDown();
  }
  kvlOBJ_REF Create(uint32_t builder, const char *name, const m3dV &at, float halfSize) {
    kvlVAL result;
    EXPECT_FALSE(CallGlobal(builder, {S(name), O(Vec(at)), F(halfSize)}, result)) << LastError();
    EXPECT_EQ(result.GetObject()->GetClass(), meshClass);
    return kvlObjRefMake(result.GetObject());
  }
  kvlVAL Member(const kvlOBJ_REF &object, uint32_t hash, std::initializer_list<kvlVAL> args = {}) {
    kvlVAL result;
    EXPECT_FALSE(CallMember(object, hash, args, result)) << LastError();
    return result;
  }
  kvlOBJ_REF Section(const kvlOBJ_REF &mesh, int32_t edge, float pos) {
    kvlOBJ_REF section = Make(sectionClass);
    gsKVL_EDGE_SECTION_HOST *h = kvlGetNative<gsKVL_EDGE_SECTION_HOST>(section);
    h->section.mesh = mesh;
    h->section.index = edge;
    h->section.pos = pos;
    return section;
  }
  // Every face closed, with its normal pointing away from the centre.
  static void ExpectOutwardFaces(const kvlMESH &mesh, const m3dV &centre) {
    for (int32_t i = 0; i < mesh.GetFaceCount(); ++i) {
      int32_t c[3];
      ASSERT_TRUE(mesh.GetFaceCorners(i, c)) << i;
      const m3dV mid = (mesh.GetVertPos(c[0]) + mesh.GetVertPos(c[1]) + mesh.GetVertPos(c[2])) * (1.0f / 3.0f);
      EXPECT_GT(m3dDot(mesh.GetFaceNormal(i), mid - centre), 0.0f) << i;
    }
  }

  kvlCLASS *meshClass = nullptr, *sectionClass = nullptr;
};

TEST_F(GsKvlMeshTest, BuildersMakeClosedOutwardPrimitives) {
  const kvlOBJ_REF box = Create(kCreateBox, "crate", {10, 0, 0}, 1.0f);
  kvlMESH *mesh = gsKvlMeshOf(box);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetVertCount(), 8);
  EXPECT_EQ(mesh->GetEdgeCount(), 18);
  EXPECT_EQ(mesh->GetFaceCount(), 12);
  EXPECT_EQ(mesh->GetUvCount(), 0);
  EXPECT_EQ(std::string(mesh->name.CStr()), "crate");
  EXPECT_EQ(std::string(mesh->GetTransformName().CStr()), "crate");
  EXPECT_EQ(Member(box, kGetVertCount).GetInt(), 8);
  EXPECT_EQ(VecOf(Member(box, kGetVertPos, {I(0)})).x, 9.0f);  // placed at the position
  ExpectOutwardFaces(*mesh, {10, 0, 0});

  const kvlOBJ_REF plane = Create(kCreatePlane, "floor", {0, 0, 0}, 2.0f);
  kvlMESH *flat = gsKvlMeshOf(plane);
  EXPECT_EQ(flat->GetVertCount(), 4);
  EXPECT_EQ(flat->GetEdgeCount(), 5);
  EXPECT_EQ(flat->GetFaceCount(), 2);
  for (int32_t f = 0; f < 2; ++f) EXPECT_EQ(VecOf(Member(plane, kGetFaceNormal, {I(f)})).y, 1.0f);
  EXPECT_EQ(Member(plane, kFindEdge, {I(3), I(1)}).GetInt(), 4);  // either order
  EXPECT_EQ(Member(plane, kFindEdge, {I(0), I(2)}).GetInt(), -1);

  kvlVAL ignored;
  EXPECT_TRUE(CallMember(plane, kGetVertPos, {I(4)}, ignored));
  EXPECT_EQ(Logged("kvl/errors").back(), "kvlMESH::GetVertPos(): wrong vertex index: 4");
}

TEST_F(GsKvlMeshTest, SplittingAnEdgeSplitsTheFacesThatUseIt) {
  const kvlOBJ_REF box = Create(kCreateBox, "crate", {0, 0, 0}, 1.0f);
  kvlMESH *mesh = gsKvlMeshOf(box);
  // Pick the top diagonal (1, 3) from above its middle.
  kvlVAL picked = Member(box, kPickEdge, {O(Vec({0, 5, 0})), O(Vec({0, -1, 0})), F(10.0f), F(0.1f)});
  const gsKVL_EDGE_SECTION_HOST *section = kvlGetNative<gsKVL_EDGE_SECTION_HOST>(picked.GetObject());
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->section.mesh.Get(), box.Get());
  EXPECT_EQ(section->section.index, 4);
  EXPECT_NEAR(section->section.pos, 0.5f, 1e-5f);
  EXPECT_EQ(Member(box, kSplitEdge, {picked}).GetInt(), 8);
  EXPECT_EQ(mesh->GetVertCount(), 9);
  EXPECT_EQ(mesh->GetEdgeCount(), 18 - 1 + 4);
  EXPECT_EQ(mesh->GetFaceCount(), 14);
  EXPECT_EQ(mesh->FindEdge(1, 3), -1);  // the old edge went with its faces
  ExpectOutwardFaces(*mesh, {0, 0, 0});

  // An edge of no face: split into two halves, the old one removed.
  const int32_t lone = mesh->AddEdge(0, 6);
  const int32_t v = Member(box, kSplitEdge, {O(Section(box, lone, 0.5f))}).GetInt();
  EXPECT_EQ(v, 9);
  EXPECT_EQ(mesh->FindEdge(0, 6), -1);
  EXPECT_GE(mesh->FindEdge(0, 9), 0);
  EXPECT_GE(mesh->FindEdge(9, 6), 0);
  EXPECT_EQ(mesh->GetFaceCount(), 14);

  // A section of another mesh, or of no edge, changes nothing.
  const kvlOBJ_REF other = Create(kCreatePlane, "other", {0, 0, 0}, 1.0f);
  EXPECT_EQ(Member(box, kSplitEdge, {O(Section(other, 0, 0.5f))}).GetInt(), -1);
  EXPECT_EQ(Member(box, kSplitEdge, {O(Section(box, 99, 0.5f))}).GetInt(), -1);
  EXPECT_EQ(mesh->GetVertCount(), 10);
}

TEST_F(GsKvlMeshTest, SplitInterpolatesTextureCoordinatesFromTheCornerItStartsAt) {
  kvlOBJ_REF object = Make(meshClass);
  kvlMESH *mesh = gsKvlMeshOf(object);
  // One triangle 0-1-2 whose first edge runs from vertex 1 to vertex 0, so
  // the corner P where the split edge starts in the face is its v2.
  mesh->AddVert({0, 0, 0});
  mesh->AddVert({1, 0, 0});
  mesh->AddVert({0, 0, 1});
  const int32_t e0 = mesh->AddEdge(1, 0), e1 = mesh->AddEdge(1, 2), e2 = mesh->AddEdge(2, 0);
  mesh->AddUv(0, 0);
  mesh->AddUv(1, 0);
  mesh->AddUv(0, 1);
  // Corners: 1 = shared(e3, e1) = 0, 2 = shared(e1, e2) = 1, 3 = 2.
  mesh->AddFace(e0, e1, e2, 0, 1, 2);
  ASSERT_EQ(Member(object, kSplitEdge, {O(Section(object, e0, 0.25f))}).GetInt(), 3);
  EXPECT_EQ(mesh->GetFaceCount(), 2);
  ASSERT_EQ(mesh->GetUvCount(), 4);
  // Measured from P (vertex 0, the edge's v2): 1 - 0.25 = 0.75 of the way to uv(Q).
  EXPECT_FLOAT_EQ(mesh->uvs[3].uv.x, 0.75f);
  EXPECT_FLOAT_EQ(mesh->vertices[3].pos.x, 0.75f);  // the point itself is measured from v1

  // Removing faces: shared vertices and edges stay, unused ones go.
  Member(object, kRemoveFace, {I(0)});
  EXPECT_EQ(mesh->GetFaceCount(), 1);
  for (const gsPOLY_EDGE &e : mesh->edges) {
    EXPECT_LT(e.v1, mesh->GetVertCount());
    EXPECT_LT(e.v2, mesh->GetVertCount());
  }
  const kvlOBJ_REF plane = Create(kCreatePlane, "plane", {0, 0, 0}, 1.0f);
  kvlMESH *flat = gsKvlMeshOf(plane);
  Member(plane, kRemoveFace, {I(1)});
  EXPECT_EQ(flat->GetFaceCount(), 1);
  EXPECT_EQ(flat->GetVertCount(), 3);  // vertex 2 belonged to the removed face only
  EXPECT_EQ(flat->GetEdgeCount(), 3);
  Member(plane, kRemoveFace, {I(0)});
  EXPECT_EQ(flat->GetVertCount(), 0);
  EXPECT_EQ(flat->GetUvCount(), 0);
  Member(plane, kRemoveFace, {I(5)});  // out of range: nothing
}

TEST_F(GsKvlMeshTest, SelectionCloneAndExport) {
  const kvlOBJ_REF box = Create(kCreateBox, "crate", {1, 2, 3}, 1.0f);
  kvlMESH *mesh = gsKvlMeshOf(box);
  for (int32_t v : {5, 5, 8, -1, 2}) Member(box, kSelectVert, {I(v)});
  ASSERT_EQ(mesh->Selection(kvlMESH::VERTS).Length(), 2);
  EXPECT_EQ(mesh->Selection(kvlMESH::VERTS)[0], 2);
  EXPECT_EQ(mesh->Selection(kvlMESH::VERTS)[1], 5);
  Member(box, kSelectFace, {I(3)});

  const kvlOBJ_REF clone = kvlObjRefMake(Member(box, kClone).GetObject());
  kvlMESH *copy = gsKvlMeshOf(clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, mesh);
  EXPECT_EQ(std::string(copy->name.CStr()), "crate_clone");
  kvlVAL name;
  ASSERT_FALSE(clone->GetVarByHash(kvlNameHash("name"), name));
  EXPECT_EQ(std::string(name.GetString().CStr()), "crate_clone");
  EXPECT_EQ(copy->GetVertCount(), 8);
  EXPECT_EQ(copy->GetEdgeCount(), 18);
  EXPECT_EQ(copy->GetFaceCount(), 12);
  EXPECT_EQ(copy->Selection(kvlMESH::VERTS).Length(), 0);
  EXPECT_EQ(copy->Selection(kvlMESH::FACES).Length(), 0);
  EXPECT_EQ(copy->GetVertPos(0).y, mesh->GetVertPos(0).y);  // placed at the source's world
  EXPECT_EQ(clone->GetRefCount(), 1u);

  kvlVAL ps = Member(box, kToPs);
  const TEST_PS_HOST *exported = kvlGetNative<TEST_PS_HOST>(ps.GetObject());
  ASSERT_NE(exported, nullptr);
  const char *keys[] = {"vertices", "edges", "faces", "uvs", "texture", "color"};
  ASSERT_EQ(exported->section.GetCount(), 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(exported->section.GetKeyAt(i).CStr(), keys[i]);
  psARRAY vertices;
  ASSERT_TRUE(exported->section.Find("vertices").GetArray(vertices));
  EXPECT_EQ(vertices.GetCount(), 8);
  psARRAY faces;
  ASSERT_TRUE(exported->section.Find("faces").GetArray(faces));
  EXPECT_EQ(faces.GetCount(), 12);

  const kvlVAL emptyPs = Member(Make(meshClass), kToPs);
  const TEST_PS_HOST *empty = kvlGetNative<TEST_PS_HOST>(emptyPs.GetObject());
  ASSERT_EQ(empty->section.GetCount(), 6);
  for (int32_t i = 0; i < 4; ++i) {
    psARRAY a;
    EXPECT_TRUE(empty->section.GetValueAt(i).GetArray(a)) << keys[i];
    EXPECT_EQ(a.GetCount(), 0) << keys[i];
  }
}

TEST_F(GsKvlMeshTest, ClonesLeaveTextureCoordinatesAndFaceColourBehindAndExportsWriteIntegerColours) {
  kvlOBJ_REF object = Make(meshClass);
  kvlMESH *mesh = gsKvlMeshOf(object);
  // A new mesh's defaults.
  EXPECT_STREQ(mesh->name.CStr(), "kvlMESH");
  EXPECT_TRUE(mesh->zTest);
  EXPECT_EQ(mesh->edgeWidth, 3.0f);
  EXPECT_EQ(mesh->userFloat, 0.1f);
  EXPECT_EQ(mesh->userValue, -1);
  EXPECT_TRUE(mesh->mainColor.IsNull() && mesh->selectionColor.IsNull() && mesh->boundsPadding.IsNull());
  EXPECT_FALSE(mesh->HasTransform());

  gsKvlMeshMakePlane(*mesh, 1.0f);
  mesh->AddUv(0.5f, 0.5f);
  const kvlOBJ_REF faceColor = Make(color), edgeColor = Make(color);
  kvlGetNative<TEST_BOX_HOST>(faceColor)->lo = m3dV{255, 10.4f, 20.6f};
  kvlGetNative<TEST_BOX_HOST>(faceColor)->hi = m3dV{30, 0, 0};
  mesh->mainColor = faceColor;
  mesh->selectionColor = edgeColor;
  mesh->userFloat = 0.5f;
  mesh->edgeWidth = 7.0f;

  const kvlOBJ_REF clone = kvlObjRefMake(Member(object, kClone).GetObject());
  const kvlMESH *copy = gsKvlMeshOf(clone);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetUvCount(), 0);
  EXPECT_EQ(copy->GetFaceCount(), 2);
  EXPECT_TRUE(copy->mainColor.IsNull());
  EXPECT_EQ(copy->selectionColor.Get(), edgeColor.Get());  // shared
  EXPECT_EQ(copy->userFloat, 0.5f);
  EXPECT_EQ(copy->edgeWidth, 3.0f);
  EXPECT_STREQ(copy->name.CStr(), "kvlMESH_clone");

  const kvlVAL ps = Member(object, kToPs);
  const TEST_PS_HOST *exported = kvlGetNative<TEST_PS_HOST>(ps.GetObject());
  ASSERT_NE(exported, nullptr);
  psSECTION colour;
  ASSERT_TRUE(exported->section.Find("color").GetSection(colour));
  const struct {
    const char *key;
    int32_t want;
  } components[] = {{"a", 255}, {"r", 10}, {"g", 21}, {"b", 30}};
  for (const auto &c : components) {
    int32_t value = -1;
    EXPECT_TRUE(colour.Find(c.key).GetInt(value)) << c.key;
    EXPECT_EQ(value, c.want) << c.key;
  }
}

TEST_F(GsKvlMeshTest, MeshDescriptionsAreDeclaredOnceAndApplyToMeshObjects) {
  ASSERT_TRUE(gsKvlLibMeshInit());  // a second start-up
  resDESC_LIBRARY *library = resGetKvoDescLibrary();
  EXPECT_FALSE(kvlGameDeclareDescClass(library, "Mesh", "object", dsDescFactoryOf<Mesh>, dsDescCopyOf<Mesh>));
  dsPROP_DESC *record = library->FindClass("Mesh");
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->parentName.CStr(), "object");

  kvlOBJ_REF object = Make(meshClass);
  kvlMESH *mesh = gsKvlMeshOf(object);
  gsKvlMeshMakeBox(*mesh, 1.0f);
  for (int32_t v : {1, 6}) Member(object, kSelectVert, {I(v)});
  Mesh *desc = new Mesh;  // one count, which AttachDescRef takes over
  for (int32_t i = 0; i < 3; ++i) desc->vertices.Add(gsMESH_VERTEX{m3dV{float(i), 0, 0}});
  desc->edges.Add(gsPOLY_EDGE{0, 1});
  desc->texture = "stone";
  kvlGetNative<gsKVL_MESH_HOST>(object)->AttachDescRef(desc);  // takes the reference
  EXPECT_EQ(mesh->GetVertCount(), 3);
  EXPECT_EQ(mesh->GetEdgeCount(), 1);
  EXPECT_EQ(mesh->GetFaceCount(), 0);
  EXPECT_STREQ(mesh->texture.CStr(), "stone");
  ASSERT_EQ(mesh->Selection(kvlMESH::VERTS).Length(), 1);  // index 6 is gone
  EXPECT_EQ(mesh->Selection(kvlMESH::VERTS)[0], 1);
}

TEST_F(GsKvlMeshTest, DrawModeSelectsTheMeshesDrawn) {
  const kvlOBJ_REF a = Create(kCreateBox, "shown", {0, 0, 0}, 1.0f);
  const kvlOBJ_REF b = Create(kCreatePlane, "hidden", {0, 0, 0}, 1.0f);
  gsKvlMeshOf(a)->showInSelectiveMode = true;
  const struct {
    int32_t mode;
    std::vector<std::string> drawn;
  } cases[] = {{0, {}}, {1, {"shown", "hidden"}}, {2, {"shown"}}, {-3, {"shown"}}};
  for (const auto &c : cases) {
    kvlVAL ignored;
    ASSERT_FALSE(CallGlobal(kDrawMode, {I(c.mode)}, ignored));
    COUNTING_DRAWER drawer;
    gsKvlMeshDrawAll(drawer);
    EXPECT_EQ(drawer.drawn, c.drawn) << c.mode;
  }
  // Selected faces leave the face list for the selection pass.
  Member(a, kSelectFace, {I(0)});
  gsKVL_MESH_DRAW_LIST list;
  gsKvlMeshBuildDrawList(*gsKvlMeshOf(a), list);
  EXPECT_EQ(list.faceVertices.Length(), 33);
  EXPECT_EQ(list.selectedFaces.Length(), 3);
  EXPECT_EQ(list.wireframe.Length(), 36);
  EXPECT_FALSE(list.wideIndices);
  EXPECT_EQ(list.indices16.Length(), 33);
}

TEST_F(GsKvlMeshTest, MeshesPastSixteenBitIndicesDrawWithWideIndices) {
  kvlOBJ_REF object = Make(meshClass);
  kvlMESH *mesh = gsKvlMeshOf(object);
  mesh->AddVert({0, 0, 0});
  mesh->AddVert({1, 0, 0});
  mesh->AddVert({0, 0, 1});
  const int32_t e0 = mesh->AddEdge(0, 1), e1 = mesh->AddEdge(1, 2), e2 = mesh->AddEdge(2, 0);
  const int32_t faces = 0x10000 / 3 + 1;  // 65,538 corners
  for (int32_t i = 0; i < faces; ++i) mesh->AddFace(e0, e1, e2);
  gsKVL_MESH_DRAW_LIST list;
  gsKvlMeshBuildDrawList(*mesh, list);
  ASSERT_TRUE(list.wideIndices);
  EXPECT_EQ(list.indices16.Length(), 0);
  ASSERT_EQ(list.indices32.Length(), faces * 3);
  EXPECT_EQ(list.indices32[faces * 3 - 1], uint32_t(faces * 3 - 1));  // no wrap to 0
}

TEST_F(GsKvlMeshTest, TheDrawingThreadWalksTheLiveListSafely) {
  gsKvlSetMeshDrawMode(1);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> frames{0};
  std::thread render([&] {
    COUNTING_DRAWER drawer;
    while (!stop.load()) {
      gsKvlMeshDrawAll(drawer);
      frames.fetch_add(1);
    }
  });
  const int32_t before = gsKvlLiveMeshCount();
  for (int32_t i = 0; i < 300; ++i) {
    kvlMESH *mesh = new kvlMESH;
    gsKvlMeshMakeBox(*mesh, 1.0f);
    mesh->Release();
  }
  while (frames.load() < 3) std::this_thread::yield();
  stop.store(true);
  render.join();
  EXPECT_EQ(gsKvlLiveMeshCount(), before);
}

}  // namespace
