// The ".prop" library and the swarm-sound prop class registered in it.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "common/ap/ps/ps_loader.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "qdm_game/props/qdm_prop_library.h"
#include "qdm_game/swarm_sound/qdm_swarm_sound_init.h"
#include "testing/test_temp_dir.h"

namespace {

// The common prop description the swarm-sound class derives from, with no
// data of its own here: copying it into a derived description copies nothing.
class PROP_BASE : public dsDESC {
public:
  const char *GetTypeName() const override { return "prop_base"; }
  bool IsKindOf(const char *name) const override {
    return std::strcmp(name, "prop_base") == 0 || std::strcmp(name, "object") == 0;
  }
};

TEST(PropLibrary, OneLibraryMadeOnceAndAgainAfterTheManagersGo) {
  resDestroyManagers();
  std::vector<resDESC_LIBRARY *> seen(4, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = propGetDescLibrary(); });
  for (std::thread &t : threads) t.join();
  resDESC_LIBRARY *library = propGetDescLibrary();
  for (resDESC_LIBRARY *l : seen) EXPECT_EQ(l, library);
  EXPECT_EQ(library->GetName(), "properties");
  EXPECT_EQ(library->GetExtension(), ".prop");
  EXPECT_EQ(resFindManagerByExtension(resGetManagerRegistry(), ".prop"), library);

  resDestroyManagers();
  resDESC_LIBRARY *again = propGetDescLibrary();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(resFindManagerByExtension(resGetManagerRegistry(), ".prop"), again);
  resDestroyManagers();
}

TEST(PropLibrary, SwarmSoundClassAndItsBrands) {
  qdmtest::TempDir dir;
  psLoaderInit();
  psGetLoader()->AddSearchPath(dsSTRING(dir.Path().c_str()), true);
  dir.Write("swarm_bees.prop", "__type = \"prop_swarm_sound\"\n");

  EXPECT_TRUE(qdmSwarmSoundInit());
  EXPECT_TRUE(qdmSwarmSoundInit());  // a second run finds the class there
  resDESC_LIBRARY *library = propGetDescLibrary();
  ASSERT_TRUE(library->RegisterClass("prop_base", "null", dsDescFactoryOf<PROP_BASE>, [](dsDESC *, const dsDESC *) {}));

  dsPROP_DESC *cls = library->FindClassOrBrand("prop_swarm_sound");
  ASSERT_NE(cls, nullptr);
  ASSERT_NE(cls->parent, nullptr);
  EXPECT_EQ(cls->parent->name, "prop_base");
  dsPROP_DESC *brand = library->FindClassOrBrand("swarm_bees");
  ASSERT_NE(brand, nullptr);
  EXPECT_TRUE(brand->IsDerivedFrom(cls));
  dsDESC *desc = brand->GetDefault();
  ASSERT_NE(desc, nullptr);
  EXPECT_TRUE(desc->IsKindOf("prop_swarm_sound"));
  EXPECT_TRUE(desc->IsKindOf("prop_base"));
  EXPECT_TRUE(desc->IsKindOf("object"));
  EXPECT_FALSE(desc->IsKindOf("prop_light"));
  EXPECT_FALSE(library->FindClassOrBrand("prop_base")->GetDefault()->IsKindOf("prop_swarm_sound"));

  psGetLoader()->RemoveSearchPath(dsSTRING(dir.Path().c_str()));
  resDestroyManagers();
}

TEST(PropLibrary, SwarmSoundDescriptionCopiesAndChecksItsVersion) {
  qdmPROP_SWARM_SOUND_DESC a;
  a.values.Add(7);
  a.values.Add(9);
  a.blocks[2][15] = 0x5A;
  qdmPROP_SWARM_SOUND_DESC b;
  dsDescCopyOf<qdmPROP_SWARM_SOUND_DESC>(&b, &a);
  ASSERT_EQ(b.values.Length(), 2);
  EXPECT_EQ(b.values[1], 9);
  EXPECT_EQ(b.blocks[2][15], 0x5A);

  apMEM_STREAM saved;
  ASSERT_TRUE(saved.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  a.WriteBin(saved);
  saved.SeekTo(0);
  EXPECT_TRUE(b.ReadBin(saved));
  int32_t otherVersion = 3;
  apMEM_STREAM wrong;
  ASSERT_TRUE(wrong.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  wrong.Write(&otherVersion, 4);
  wrong.SeekTo(0);
  EXPECT_FALSE(b.ReadBin(wrong));
}

}  // namespace

// ---------------------------------------------------------------------------
// Light zones
// ---------------------------------------------------------------------------

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_value.h"
#include "qdm_game/props/qdm_light_zones.h"

namespace {

psVALUE Names(std::initializer_list<const char *> names) {
  psARRAY array;
  array.Create();
  for (const char *n : names) array.Append(psVALUE::FromString(dsSTRING(n)));
  return psVALUE::FromArray(array);
}

std::vector<std::string> Objects(const gsLIGHT_ZONES_DESC &desc, const char *zone) {
  std::vector<std::string> out;
  if (const gsLIGHT_ZONE *z = desc.FindZone(zone))
    for (const dsSTRING &s : z->objects) out.push_back(s.CStr());
  return out;
}

}  // namespace

TEST(LightZones, ArrayMembersAreZonesAndRereadingReplacesTheirLists) {
  gsLIGHT_ZONES_DESC desc;
  psSECTION section;
  section.Create();
  section.SetKeyValue("mood", psVALUE::FromString(dsSTRING("dim")));  // not an array: not a zone
  desc.LoadPs(section);
  EXPECT_EQ(desc.ZoneCount(), 0);
  EXPECT_EQ(desc.FindZone("hall"), nullptr);

  section.SetKeyValue("hall", Names({"lamp_a", "lamp_b", "lamp_c"}));
  section.SetKeyValue("cellar", Names({}));
  desc.LoadPs(section);
  EXPECT_EQ(desc.ZoneCount(), 2);
  EXPECT_EQ(Objects(desc, "hall"), (std::vector<std::string>{"lamp_a", "lamp_b", "lamp_c"}));
  ASSERT_NE(desc.FindZone("cellar"), nullptr);
  EXPECT_TRUE(Objects(desc, "cellar").empty());
  EXPECT_EQ(desc.FindZone("Hall"), nullptr);  // names compare exactly

  psSECTION shorter;
  shorter.Create();
  shorter.SetKeyValue("hall", Names({"lamp_z"}));
  desc.LoadPs(shorter);
  EXPECT_EQ(Objects(desc, "hall"), (std::vector<std::string>{"lamp_z"}));
  EXPECT_NE(desc.FindZone("cellar"), nullptr);  // not named again: kept
  section.Release();
  shorter.Release();
}

TEST(LightZones, ThePropIsReachableWhileItLivesAndTheClassRegistersOnce) {
  EXPECT_EQ(gsGetLightZonesProp(), nullptr);
  {
    gsLIGHT_ZONES_PROP prop;
    EXPECT_EQ(gsGetLightZonesProp(), &prop);
    EXPECT_EQ(prop.state[0], 0u);
    EXPECT_TRUE(prop.activeZone.IsEmpty());
    auto *older = new gsLIGHT_ZONES_PROP();
    gsLIGHT_ZONES_PROP newest;
    delete older;  // an older prop going leaves the newest reachable
    EXPECT_EQ(gsGetLightZonesProp(), &newest);
  }
  EXPECT_EQ(gsGetLightZonesProp(), nullptr);

  resDestroyManagers();
  EXPECT_TRUE(gsLIGHT_ZONES::Register());
  EXPECT_TRUE(gsLIGHT_ZONES::Register());  // the library refuses the repeat quietly
  dsPROP_DESC *record = propGetDescLibrary()->FindClass("light_zones");
  ASSERT_NE(record, nullptr);
  resDestroyManagers();
}
