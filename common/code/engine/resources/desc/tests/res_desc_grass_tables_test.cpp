// Blade template tables and positioned blade lists of grass descriptions.
#include <gtest/gtest.h>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/ps/ps_loader.h"
#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/family/res_desc_family.h"
#include "engine/resources/desc/grass/grs_blade_tables.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/library/res_desc_ref_fields.h"

namespace {

dsJSON Parse(const char *text) { return dsJSON::Parse(text, nullptr); }

// A stand-in blade template: two fields with defaults.
struct BLADE {
  float height = 1.0f;
  int32_t count = 3;
  void LoadPs(const psSECTION &s, const dsSTRID &) {
    s.ReadFloat("height", height);
    s.ReadInt("count", count);
  }
  void LoadJson(const dsJSON &v) {
    if (v.IsNull() || v.GetKind() != dsJSON_OBJECT) return;
    dsJSON h = v.Get("height"), c = v.Get("count");
    if (!h.IsNull()) h.TryGetFloat(height);
    if (!c.IsNull()) c.TryGetInt(count);
  }
  void SaveJson(dsJSON &out) const {
    out = dsJSON::MakeObject();
    out.Set("height", dsJSON::MakeFloat(height));
    out.Set("count", dsJSON::MakeInt(count));
  }
};

psVALUE Child(std::initializer_list<std::pair<const char *, psVALUE>> keys) {
  psSECTION s;
  s.Create();
  for (const auto &k : keys) s.SetKeyValue(k.first, k.second);
  return psVALUE::FromSection(s);
}

TEST(GrassTables, BladeTemplatesInheritByNameInsideTheTable) {
  psSECTION table;
  table.Create();
  table.SetKeyValue("tall", Child({{"height", psMakeFloatValue(5.0f)}}));
  table.SetKeyValue("tall_dense", Child({{"__type", psMakeStringValue("tall")}, {"count", psMakeIntValue(9)}}));
  table.SetKeyValue("self", Child({{"__type", psMakeStringValue("self")}}));
  table.SetKeyValue("orphan", Child({{"__type", psMakeStringValue("later")}}));
  dsARRAY<grsBLADE_TEMPLATE_ENTRY<BLADE>> blades;
  grsReadBladeTablePs(blades, psVALUE::FromSection(table));
  ASSERT_EQ(blades.Length(), 4);
  EXPECT_EQ(blades[1].record.height, 5.0f);
  EXPECT_EQ(blades[1].record.count, 9);
  EXPECT_EQ(blades[2].record.height, 1.0f);  // itself: not there yet, defaults
  EXPECT_EQ(blades[3].record.height, 1.0f);

  // A second read re-reads existing entries; "__type" then means nothing.
  psSECTION again;
  again.Create();
  again.SetKeyValue("tall", Child({{"count", psMakeIntValue(4)}, {"__type", psMakeStringValue("tall_dense")}}));
  grsReadBladeTablePs(blades, psVALUE::FromSection(again));
  EXPECT_EQ(blades[0].record.height, 5.0f);
  EXPECT_EQ(blades[0].record.count, 4);

  dsJSON json;
  grsWriteBladeTableJson(blades, json);
  EXPECT_EQ(json.Get("tall_dense").Get("count").GetInt(), 9);
  dsARRAY<grsBLADE_TEMPLATE_ENTRY<BLADE>> back;
  grsReadBladeTableJson(back, json);
  ASSERT_EQ(back.Length(), 4);
  EXPECT_EQ(back[1].record.height, 5.0f);
  grsReadBladeTableJson(back, Parse("{\"new\": {\"count\": 2}}"));
  ASSERT_EQ(back.Length(), 5);
  EXPECT_EQ(back[4].record.height, 1.0f);
}

TEST(GrassTables, PositionedBladesFromSectionsArraysAndJson) {
  dsARRAY<grsPOSITIONED_BLADE> list;
  list.Add(grsPOSITIONED_BLADE());
  psSECTION section;
  section.Create();
  section.SetKeyValue("a", Child({{"source", psMakeStringValue("fern")}}), psSTORE_APPEND);
  section.SetKeyValue("b", Child({{"source", psMakeStringValue("reed")}}), psSTORE_APPEND);
  grsReadBladesPs(list, psVALUE::FromSection(section));
  ASSERT_EQ(list.Length(), 3);  // grows, keeps the first
  EXPECT_TRUE(list[0].source.IsEmpty());
  EXPECT_STREQ(list[2].source.CStr(), "reed");
  EXPECT_TRUE(list[2].matrix.IsIdentity());

  psARRAY array;
  array.Create();
  array.Append(Child({{"source", psMakeStringValue("moss")}}));
  grsReadBladesPs(list, psVALUE::FromArray(array));
  ASSERT_EQ(list.Length(), 1);
  EXPECT_STREQ(list[0].source.CStr(), "moss");
  grsReadBladesPs(list, psMakeIntValue(3));
  EXPECT_EQ(list.Length(), 1);

  list.Add(grsPOSITIONED_BLADE());
  list[1].matrix.m[3][0] = 2.0f;
  dsJSON json;
  grsWriteBladesJson(list, json);
  EXPECT_TRUE(json.At(1).Get("source").IsNull());  // the empty id writes no source
  dsARRAY<grsPOSITIONED_BLADE> back;
  grsReadBladesJson(back, json);
  ASSERT_EQ(back.Length(), 2);
  EXPECT_STREQ(back[0].source.CStr(), "moss");
  EXPECT_EQ(back[1].matrix.m[3][0], 2.0f);
  grsReadBladesJson(back, Parse("[null, null, {\"source\": \"x\"}]"));
  ASSERT_EQ(back.Length(), 3);
  EXPECT_STREQ(back[0].source.CStr(), "moss");  // a null element keeps its values
  EXPECT_STREQ(back[2].source.CStr(), "x");
}

// A stand-in grass preset with one value.
class PRESET : public dsDESC {
public:
  const char *GetTypeName() const override { return "grs_preset_base"; }
  void LoadPs(const psSECTION &s) override { s.ReadFloat("density", density); }
  float density = 1.0f;
};

TEST(GrassTables, PresetFieldTakesASectionOrABareName) {
  psLoaderInit();
  grsSetPresetClassFunctions(dsDescFactoryOf<PRESET>, dsDescCopyOf<PRESET>);
  resDESC_LIBRARY *library = grsGetPresetDescLibrary();
  ASSERT_TRUE(resRegisterDescClass(library, "grs_preset_base", "null"));

  apREF_PTR<dsDESC> field;
  grsReadPresetRefPs(field, "preset", psVALUE());  // unset: unchanged
  EXPECT_FALSE(field);
  grsReadPresetRefPs(field, "preset", psMakeStringValue("grs_preset_base"));
  ASSERT_TRUE(field);
  EXPECT_EQ(static_cast<PRESET *>(field.Get())->density, 1.0f);
  // A section of overrides re-reads the held preset.
  psSECTION overrides;
  overrides.Create();
  overrides.SetKeyValue("density", psMakeFloatValue(0.5f));
  grsReadPresetRefPs(field, "preset", psVALUE::FromSection(overrides));
  EXPECT_EQ(static_cast<PRESET *>(field.Get())->density, 0.5f);
  // A bare name is used only while the field is empty.
  dsDESC *held = field.Get();
  grsReadPresetRefPs(field, "preset", psMakeStringValue("no_such_preset"));
  ASSERT_TRUE(field);
  EXPECT_EQ(static_cast<PRESET *>(field.Get())->density, 0.5f);
  EXPECT_NE(field.Get(), held);  // a fresh copy of the held one
  // Without a field and with a default that names nothing: still empty.
  apREF_PTR<dsDESC> empty;
  grsReadPresetRefPs(empty, "preset", psVALUE::FromSection(overrides));
  EXPECT_FALSE(empty);
  resDestroyManagers();
}

}  // namespace
