// Description objects, class records, class ids, the manager registry and
// the name-context queries.
#include <gtest/gtest.h>

#include "common/ap/services/ap_name_context.h"
#include "engine/resources/desc/core/ds_class_id.h"
#include "engine/resources/desc/core/ds_prop_desc.h"
#include "engine/resources/desc/core/res_manager_registry.h"
#include "res_desc_sample.h"

namespace {

TEST(DescNameHash, KnownValuesAndSignedBytes) {
  EXPECT_EQ(dsDescNameHash(""), 0u);
  EXPECT_EQ(dsDescNameHash("res_desc"), 0x9F776497u);
  EXPECT_EQ(dsDescNameHash("object"), 0x39958261u);
  EXPECT_EQ(dsDescNameHash("null"), 0x3ADB3357u);
  // A byte above 127 enters as a negative value: different from its unsigned reading.
  const char high[] = {char(0xE9), 0};
  uint32_t h = 0;
  h += 0xE9u;
  h *= 1025u;
  h ^= h >> 6;
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  EXPECT_NE(dsDescNameHash(high), h);
  static_assert(dsDescNameHash("null") == 0x3ADB3357u, "computed at compile time");
}

// A class record of the sample family, resolved.
struct Records {
  dsPROP_DESC base{"sample_base"};
  dsPROP_DESC lamp{"sample_lamp"};
  Records() {
    base.factory = dsDescFactoryOf<sample::Base>;
    base.copy = dsDescCopyOf<sample::Base>;
    base.Resolve();
    static_cast<sample::Base *>(base.GetDefault())->radius = 4.0f;
    lamp.factory = dsDescFactoryOf<sample::Lamp>;
    lamp.copy = dsDescCopyOf<sample::Lamp>;
    lamp.Bind(&base);
  }
};

TEST(PropDesc, ClassDefaultsFollowTheParentAndInstancesCopyThem) {
  Records r;
  auto *lampDefault = static_cast<sample::Lamp *>(r.lamp.GetDefault());
  ASSERT_NE(lampDefault, nullptr);
  EXPECT_EQ(lampDefault->radius, 4.0f);  // from the parent's default
  EXPECT_EQ(lampDefault->GetClassRecord(), &r.lamp);
  lampDefault->on = true;
  apREF_PTR<dsDESC> made = r.lamp.CreateInstance(nullptr);
  EXPECT_TRUE(static_cast<sample::Lamp *>(made.Get())->on);
  EXPECT_EQ(made->GetRefCount(), 1);
  EXPECT_TRUE(r.lamp.IsDerivedFrom(&r.base));
  EXPECT_TRUE(r.lamp.HasAncestorNamed("sample_base"));
  EXPECT_FALSE(r.base.HasAncestorNamed("sample_lamp"));
}

TEST(PropDesc, TemplateOfAnotherClassCopiesThroughItsOwnRecord) {
  Records r;
  sample::Base templ;
  templ.SetClassRecord(&r.base);
  templ.radius = 9.0f;
  templ.label = "from template";
  apREF_PTR<dsDESC> made = r.lamp.CreateInstance(&templ);
  auto *lamp = static_cast<sample::Lamp *>(made.Get());
  EXPECT_EQ(lamp->radius, 9.0f);
  EXPECT_EQ(lamp->label, "from template");
  EXPECT_FALSE(lamp->on);  // the lamp's own fields are fresh
  EXPECT_EQ(lamp->GetClassRecord(), &r.lamp);
}

// A library may name any parent: a class whose C++ type is not derived from
// its parent's takes nothing from the parent's default (copying it would
// write the parent's fields over a smaller object).
TEST(PropDesc, ParentOfAnUnrelatedTypeCopiesNothing) {
  struct Other : dsDESC {
    int value = 7;
  };
  Records r;
  dsPROP_DESC other{"other"};
  other.factory = dsDescFactoryOf<Other>;
  other.copy = dsDescCopyOf<Other>;
  other.Bind(&r.lamp);
  auto *otherDefault = dynamic_cast<Other *>(other.GetDefault());
  ASSERT_NE(otherDefault, nullptr);
  EXPECT_EQ(otherDefault->value, 7);
  apREF_PTR<dsDESC> made = other.CreateInstance(r.lamp.GetDefault());
  ASSERT_NE(dynamic_cast<Other *>(made.Get()), nullptr);
  EXPECT_EQ(static_cast<Other *>(made.Get())->value, 7);
}

TEST(PropDesc, BrandStartsFromParentAndReloadsThroughAdopt) {
  Records r;
  dsPROP_DESC brand("bright");
  brand.lazyDefault = 0;
  brand.Rebase(&r.lamp);
  EXPECT_EQ(brand.loading, 1);
  brand.Inherit(&r.lamp);
  auto *data = static_cast<sample::Lamp *>(brand.GetDefault());
  EXPECT_EQ(data->radius, 4.0f);
  EXPECT_EQ(data->GetClassRecord(), &brand);

  // A brand whose parent has no default keeps its data unchanged.
  dsPROP_DESC bare("bare");
  bare.factory = dsDescFactoryOf<sample::Lamp>;
  dsPROP_DESC orphan("orphan");
  orphan.lazyDefault = 0;
  orphan.defaultInstance = apREF_PTR<dsDESC>::Adopt(new sample::Lamp());
  static_cast<sample::Lamp *>(orphan.GetDefault())->radius = 7.0f;
  orphan.lazyDefault = 0;
  orphan.parent = &bare;
  orphan.Resolve();
  EXPECT_EQ(static_cast<sample::Lamp *>(orphan.GetDefault())->radius, 7.0f);

  dsPROP_DESC temporary("bright");
  temporary.lazyDefault = 0;
  temporary.Rebase(&r.lamp);
  temporary.Inherit(&r.lamp);
  static_cast<sample::Lamp *>(temporary.GetDefault())->radius = 12.0f;
  brand.Adopt(&temporary);
  EXPECT_EQ(static_cast<sample::Lamp *>(brand.GetDefault())->radius, 12.0f);
  EXPECT_EQ(brand.GetDefault()->GetClassRecord(), &brand);
  EXPECT_EQ(brand.parent, &r.lamp);
}

TEST(PropDesc, LoadDefaultPrefersJsonAndOriginIsSetOnce) {
  Records r;
  psSECTION section;
  section.Create();
  section.SetKeyValue("radius", psMakeFloatValue(2.0f));
  r.base.LoadDefault(&section, dsJSON::MakeNull());
  EXPECT_EQ(static_cast<sample::Base *>(r.base.GetDefault())->radius, 2.0f);
  dsJSON json = dsJSON::MakeObject();
  json.Set("radius", dsJSON::MakeFloat(3.0f));
  r.base.LoadDefault(&section, json);
  EXPECT_EQ(static_cast<sample::Base *>(r.base.GetDefault())->radius, 3.0f);

  r.base.SetOrigin(1);
  r.base.SetOrigin(2);
  EXPECT_EQ(r.base.origin, 1);
}

TEST(PropDesc, TypeTagNamesTheRecordElseTheType) {
  Records r;
  dsJSON out = dsJSON::MakeObject();
  dsDESC root;
  dsDescWriteTypeTag(&root, out);
  EXPECT_EQ(out.Get("__type").GetString(), "null");
  dsDescWriteTypeTag(r.lamp.GetDefault(), out);
  EXPECT_EQ(out.Get("__type").GetString(), "sample_lamp");
}

TEST(ClassId, AncestorSetsAndTheMendedEdges) {
  dsCLASS_ID_REGISTRY registry;
  dsCLASS_ID rootA, rootB, child, grandChild;
  ASSERT_TRUE(registry.Register(rootA, nullptr));
  ASSERT_TRUE(registry.Register(rootB, nullptr));
  ASSERT_TRUE(registry.Register(child, &rootA));
  ASSERT_TRUE(registry.Register(grandChild, &child));
  EXPECT_TRUE(dsClassIdIsKindOf(grandChild, rootA));
  EXPECT_TRUE(dsClassIdIsKindOf(grandChild, child));
  EXPECT_TRUE(dsClassIdIsKindOf(child, child));
  EXPECT_FALSE(dsClassIdIsKindOf(child, grandChild));
  // Two roots are never kinds of each other.
  EXPECT_FALSE(dsClassIdIsKindOf(rootA, rootB));
  EXPECT_FALSE(dsClassIdIsKindOf(rootB, rootA));
  EXPECT_FALSE(dsClassIdIsKindOf(grandChild, rootB));

  dsCLASS_ID both;
  dsClassIdIntersect(both, grandChild, child);
  EXPECT_TRUE(dsClassIdIsKindOf(child, both));

  // Past capacity an id is refused and is a kind of nothing.
  dsCLASS_ID_REGISTRY full;
  static dsCLASS_ID ids[dsCLASS_ID_MAX];
  for (int32_t i = 0; i < dsCLASS_ID_MAX; ++i) ASSERT_TRUE(full.Register(ids[i], i ? &ids[0] : nullptr));
  dsCLASS_ID late;
  EXPECT_FALSE(full.Register(late, &ids[0]));
  EXPECT_FALSE(late.IsRegistered());
  EXPECT_FALSE(dsClassIdIsKindOf(ids[5], late));
  EXPECT_FALSE(dsClassIdIsKindOf(late, ids[0]));
}

TEST(ClassId, GlobalGettersRegisterUnderTheRoot) {
  const dsCLASS_ID &object = dsObjectClassIdGet();
  EXPECT_TRUE(object.IsRegistered());
  EXPECT_TRUE(dsClassIdIsKindOf(object, dsRootClassId()));
  EXPECT_FALSE(dsClassIdIsKindOf(dsRootClassId(), object));
}

struct TestManager : dsNAMED_ITEM {
  TestManager(const char *name, const char *ext) : dsNAMED_ITEM(name), ext(ext) {}
  dsSTRING GetExtension() const override { return ext; }
  void Clear() override {}
  bool RadizLevelItems() override { ++radized; return true; }
  dsSTRING ext;
  int radized = 0;
};

TEST(ManagerRegistry, SortedByNameFirstOfANameWinsFoundByExtension) {
  resMANAGER_REGISTRY registry{0, {}};
  TestManager b("b_manager", ".bbb"), a("a_manager", ".aaa"), again("a_manager", ".zzz");
  EXPECT_TRUE(dsNameSortedInsert(&registry, &b));
  EXPECT_TRUE(dsNameSortedInsert(&registry, &a));
  EXPECT_FALSE(dsNameSortedInsert(&registry, &again));
  ASSERT_EQ(registry.items.Length(), 2);
  EXPECT_EQ(registry.items[0], &a);
  EXPECT_EQ(resFindManagerByExtension(&registry, ".bbb"), &b);
  EXPECT_EQ(resFindManagerByExtension(&registry, ".zzz"), nullptr);
  resRadizLevelItems(&registry);
  EXPECT_EQ(a.radized + b.radized, 2);
  dsNameSortedRemove(&registry, &again);  // not the registered one: nothing removed
  EXPECT_EQ(registry.items.Length(), 2);
  dsNameSortedRemove(&registry, &a);
  EXPECT_EQ(registry.items.Length(), 1);
}

TEST(NameContext, TopPathMatchesAndEndsWith) {
  dsARRAY<dsSTRING_REF> none;
  EXPECT_FALSE(apNameContextEndsWith(none));
  EXPECT_EQ(apNameContextPath(), "");
  apPushNameContext("brand");
  apPushNameContextField("a");
  apPushNameContextField("b");
  EXPECT_TRUE(apNameContextEndsWith(none));
  EXPECT_EQ(apNameContextPath(), "a/b");
  EXPECT_STREQ(apNameContextTop().CStr(), "brand");
  dsARRAY<dsSTRING_REF> tail;
  tail.Add("b");
  EXPECT_TRUE(apNameContextEndsWith(tail));
  dsARRAY<dsSTRING_REF> all;
  all.Add("a");
  all.Add("b");
  EXPECT_TRUE(apNameContextMatches("brand", all));
  EXPECT_FALSE(apNameContextMatches("brand", tail));
  apPopGlobalStack();
}

}  // namespace
