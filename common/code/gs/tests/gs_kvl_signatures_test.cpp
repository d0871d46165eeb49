// The library's member tables against declarations of the published
// signatures: every member binds when its declaration has the published
// types, and a declaration of another type is refused at critical level and
// left unbound while its neighbours bind.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gs/kvl/gs_kvl_cdt_skeleton.h"
#include "gs/kvl/gs_kvl_lib_language.h"
#include "gs/kvl/gs_kvl_lib_mesh.h"
#include "gs/kvl/gs_kvl_profile.h"
#include "gs/kvl/gs_kvl_stopwatch.h"
#include "gs/kvl/gs_kvl_tag_manager.h"
#include "gs/kvl/gs_kvl_vfx_skeleton.h"
#include "gs_kvl_lib_fixture.h"

namespace {

struct MEMBER {
  uint32_t hash;
  const char *signature;  // "result : argument argument ..."
};

class GsKvlSignatureTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlLibEngineInit());
    ASSERT_TRUE(gsKvlCdtSkeletonInit());
    ASSERT_TRUE(gsKvlVfxSkeletonInit());
    ASSERT_TRUE(gsKvlStopwatchInit());
    ASSERT_TRUE(gsKvlTagManagerInit());
    types["Vector3d"] = vec3;
    types["array"] = sys->GetArrayClass();
    types["Transform3d"] = Commit(NewClass("Transform3d"));
    kvlCLASS *boneTag = NewClass("cdtBONE_TAG");
    boneTag->SetFlags(kvlCLASS_ENUM);
    types["cdtBONE_TAG"] = Commit(boneTag);
  }
  void TearDown() override {
    gsKvlTagManagerDone();
    gsKvlStopwatchDone();
    gsKvlVfxSkeletonDone();
    gsKvlCdtSkeletonDone();
    gsKvlLibEngineDone();
    GsKvlLibFixture::TearDown();
  }

  kvlTYPE_INFO Type(const std::string &name, kvlCLASS *self) {
    kvlTYPE_INFO t;
    if (name == "void") t.InitVoid();
    else if (name == "int") t.InitInt();
    else if (name == "float") t.InitFloat();
    else if (name == "bool") t.InitBool();
    else if (name == "string") t.InitString();
    else if (name == "object") t.InitClass(sys->GetObjectClass());
    else if (name == "value") t.InitVariant();
    else if (name == "self") t.InitClass(self);
    else {
      EXPECT_TRUE(types.count(name)) << name;
      t.InitClass(types[name]);
    }
    return t;
  }
  // A class whose native functions carry declarations of the given types,
  // committed so its binder runs.
  kvlCLASS *Declare(const char *name, const std::vector<MEMBER> &members) {
    kvlCLASS *cls = NewClass(name);
    for (const MEMBER &m : members) {
      kvlNATIVE_FUNCTION *fn = nullptr;
      cls->AddNativeFunction(("m" + std::to_string(m.hash)).c_str(), m.hash, &fn);
      std::istringstream words(m.signature);
      std::string word, result;
      words >> result >> word;  // the result, then ":"
      int32_t n = 0;
      while (words >> word) fn->GetDecl()->AddArgument(("a" + std::to_string(n++)).c_str(), Type(word, cls));
      fn->GetDecl()->SetReturnType(Type(result, cls));
    }
    types[name] = cls;
    return Commit(cls);
  }
  // Declares global functions the same way, each in its own commit.
  void DeclareGlobals(const std::vector<MEMBER> &members) {
    for (const MEMBER &m : members) {
      kvlNATIVE_FUNCTION *fn = nullptr;
      sys->GetGlobalClass()->AddNativeFunction(("g" + std::to_string(m.hash)).c_str(), m.hash, &fn);
      std::istringstream words(m.signature);
      std::string word, result;
      words >> result >> word;
      int32_t n = 0;
      while (words >> word) fn->GetDecl()->AddArgument(("a" + std::to_string(n++)).c_str(), Type(word, nullptr));
      fn->GetDecl()->SetReturnType(Type(result, nullptr));
      sys->AddPendingFunction(m.hash, fn, sys->GetPendingModule("test"));
      sys->CommitLinked();
    }
  }
  static bool Bound(kvlCLASS *cls, uint32_t hash) {
    const int32_t index = cls->FindMemberByHash(hash);
    return index >= 0 && static_cast<kvlNATIVE_FUNCTION *>(cls->GetMemberDescriptor(index))->thunk != nullptr;
  }
  std::vector<std::string> Critical() {
    apLogUpdateIfReady();
    std::vector<std::string> out;
    for (const CapturedRecord &r : capture->records)
      if (r.category == "kvl" && r.level == apLOG_LEVEL_CRITICAL) out.push_back(r.text);
    return out;
  }

  std::map<std::string, kvlCLASS *> types;
};

TEST_F(GsKvlSignatureTest, PublishedDeclarationsBindEveryMember) {
  const struct {
    const char *name;
    std::vector<MEMBER> members;
  } classes[] = {
      {"CdtInfo",
       {{0x22b7e8af, "object :"},   {0xb25d2b00, "Vector3d :"}, {0xaefd86a3, "Vector3d :"}, {0x9c1480a9, "string :"},
        {0x7f4ef3f9, "string :"},   {0xd71da89a, "string :"},   {0x12758d08, "string :"},   {0x779e7738, "int :"},
        {0xc716fb84, "array :"},    {0xf6146bb5, "string :"},   {0xc8d04505, "string :"},   {0x52ddb65f, "bool :"},
        {0x3e7cb5c8, "bool :"},     {0xa5e884d0, "bool :"},     {0x1fc7fb47, "bool :"},     {0x88d07280, "Vector3d :"},
        {0x1b85b074, "void : Vector3d"}}},
      {"CdtLayers", {{0xcb7d9037, "array :"}, {0x84c87a49, "void : int"}, {0x996d0f52, "self :"}}},
      {"CdtRefine",
       {{0xe4278625, "void :"}, {0xd73ff5be, "void :"}, {0x996d0f52, "self :"}, {0x36d2b17f, "void : object"},
        {0x72617911, "void : object"}, {0x9685bfd2, "void :"}, {0x64d665c5, "void :"}}},
      {"CdtSkeleton",
       {{0xca0ef6c7, "int : Vector3d"}, {0x499fc7f4, "Transform3d : int"}, {0x46ba2516, "Transform3d : string"},
        {0x1e2b916f, "Vector3d : string"}, {0xdae5278c, "Vector3d : int"}, {0x975150f2, "array : int"},
        {0xf66eb084, "array :"}, {0x0b072626, "void : float"}}},
      {"VfxSkeleton",
       {{0x1f14b246, "void : cdtBONE_TAG"}, {0xbabf9411, "void : cdtBONE_TAG"}, {0x79ffd148, "void : cdtBONE_TAG"},
        {0xe5ac2689, "void : cdtBONE_TAG"}}},
      {"Stopwatch", {{0x2670932f, "void :"}, {0xee01a807, "float :"}, {0x4a0f12be, "float :"}}},
      {"TagManager",
       {{0xbfe08382, "void : object string"}, {0x2c6397de, "void : object string"},
        {0x80524144, "bool : object string"}, {0x5268e315, "object : string"}, {0xd73ff5be, "void :"}}},
      // The edge-section class is known by its key alone, so the two members
      // that take or give one are left out.
      {"Mesh",
       {{0x996d0f52, "self :"}, {0x0ff5a625, "int :"}, {0x9772752c, "Vector3d : int"},
        {0x45cdab7d, "void : int Vector3d"}, {0x99bf632c, "int : Vector3d Vector3d float float"},
        {0xeb11ca51, "int : Vector3d Vector3d float bool float"}, {0xaf945d45, "void : int"},
        {0x3dd5b010, "void : int"}, {0x8b734cca, "void :"}, {0x41b28996, "object : int"},
        {0x44eb3dee, "int : int int"}, {0xd83ffec4, "Vector3d : int"}, {0x83d07fa2, "array : int"},
        {0xf2437d39, "void : bool Color"}, {0xdc2d89d5, "PsSection :"}}},
  };
  ASSERT_TRUE(gsKvlLibMeshInit());
  types["Color"] = color;
  types["PsSection"] = psClass;
  for (const auto &c : classes) {
    kvlCLASS *cls = Declare(c.name, c.members);
    for (const MEMBER &m : c.members) EXPECT_TRUE(Bound(cls, m.hash)) << c.name << " " << std::hex << m.hash;
  }
  EXPECT_TRUE(Critical().empty()) << Critical().front();
  gsKvlLibMeshDone();
}

TEST_F(GsKvlSignatureTest, AnotherTypeIsRefusedAndTheNeighboursBind) {
  // The bone tag is an enumeration checked by its name: a plain int is not
  // it. The layer set's clone is checked by its class, the refine's by kind.
  Declare("CdtLayers", {{0xcb7d9037, "array :"}, {0x84c87a49, "void : int"}, {0x996d0f52, "Vector3d :"}});
  kvlCLASS *vfx = Declare("VfxSkeleton", {{0x1f14b246, "void : int"}, {0xbabf9411, "void : cdtBONE_TAG"}});
  kvlCLASS *refine = Declare("CdtRefine", {{0x996d0f52, "Vector3d :"}, {0x36d2b17f, "void : int"}});
  kvlCLASS *layers = types["CdtLayers"];
  EXPECT_FALSE(Bound(layers, 0x996d0f52));
  EXPECT_TRUE(Bound(layers, 0x84c87a49));
  EXPECT_FALSE(Bound(vfx, 0x1f14b246));
  EXPECT_TRUE(Bound(vfx, 0xbabf9411));
  EXPECT_TRUE(Bound(refine, 0x996d0f52));  // any object will do
  EXPECT_FALSE(Bound(refine, 0x36d2b17f));
  const std::vector<std::string> critical = Critical();
  ASSERT_EQ(critical.size(), 3u);
  EXPECT_NE(critical[0].find("\nC++ = kvlOBJ<kvlCDT_LAYERS>, KVL = Vector3d"), std::string::npos) << critical[0];
  EXPECT_NE(critical[1].find("\nC++ = cdtBONE_TAG, KVL = int"), std::string::npos) << critical[1];
  EXPECT_NE(critical[2].find("\nC++ = kvlOBJ_REF, KVL = int"), std::string::npos) << critical[2];
}


// A sample of every global table: the published declarations bind, and one
// of another type stays unbound.
TEST_F(GsKvlSignatureTest, GlobalFunctionsBindByTheirPublishedTypes) {
  ASSERT_TRUE(gsKvlLibNativesInit());
  ASSERT_TRUE(gsKvlLocalSaveInit());
  ASSERT_TRUE(gsKvlLanguageInit());
  ASSERT_TRUE(gsKvlProfileInit());
  ASSERT_TRUE(gsKvlLibMeshInit());
  types["Vector2d"] = vec2;
  types["dict"] = *sys->FindClassByName("dict");
  types["CdtRefine"] = Commit(NewClass("CdtRefine"));
  types["CdtInfo"] = Commit(NewClass("CdtInfo"));
  types["Mesh"] = Commit(NewClass("Mesh"));
  const std::vector<MEMBER> published = {
      {0x00c7a33a, "void : string value"},   {0xec7e1a2f, "void : dict"},
      {0xd5a87080, "int :"},                 {0x712fe26f, "float :"},
      {0x214779b7, "Vector2d :"},            {0x42273810, "bool : Vector3d float"},
      {0x1a9b06e6, "object : string"},       {0x8b73b6cc, "string : string"},
      {0xbb8ee283, "void : string string string"},
      {0x21137bb1, "Mesh : string Vector3d float"},
      {0xa05a9d9e, "CdtInfo : Vector3d Vector3d float CdtRefine"},
  };
  DeclareGlobals(published);
  for (const MEMBER &m : published) EXPECT_TRUE(Bound(sys->GetGlobalClass(), m.hash)) << std::hex << m.hash;
  EXPECT_TRUE(Critical().empty()) << Critical().front();

  DeclareGlobals({{0x740d2ada, "void : string int"}, {0x2478e59f, "Vector2d : Vector3d"}});
  EXPECT_FALSE(Bound(sys->GetGlobalClass(), 0x740d2ada));
  EXPECT_FALSE(Bound(sys->GetGlobalClass(), 0x2478e59f));
  const std::vector<std::string> critical = Critical();
  ASSERT_EQ(critical.size(), 2u);
  EXPECT_NE(critical[0].find("\nC++ = float, KVL = int"), std::string::npos) << critical[0];
  EXPECT_NE(critical[1].find("\nC++ = kvlOBJ<kvlVECTOR_3D>, KVL = Vector2d"), std::string::npos) << critical[1];

  gsKvlLibMeshDone();
  gsKvlProfileDone();
  gsKvlLanguageDone();
  gsKvlLocalSaveDone();
  gsKvlLibNativesDone();
}

}  // namespace
