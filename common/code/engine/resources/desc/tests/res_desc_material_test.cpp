// Material slots, their table in the three forms, material generators, the
// collection writers and the small converters beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "engine/resources/desc/convert/ds_desc_collections.h"
#include "engine/resources/desc/core/res_manager_registry.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "engine/resources/desc/material/mtl_generator_desc.h"
#include "engine/resources/desc/material/mtl_slot_desc.h"
#include "engine/resources/desc/material/mtl_slot_table.h"

namespace {

dsJSON Parse(const char *text) { return dsJSON::Parse(text, nullptr); }

std::string Dump(const dsJSON &j) {
  dsSTRING text;
  dsJSON::Dump(j, text, false, 0);
  return text.CStr();
}

std::vector<uint8_t> Write(const dsDESC &d) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  d.WriteBin(s);
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

bool Read(dsDESC &d, std::vector<uint8_t> bytes) {
  apMEM_STREAM s(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  return d.ReadBin(s) && s.GetPosition() == s.GetSize();
}

// A stand-in for the video layer's shader registry: "glt" is shader 7 and
// knows one parameter; any other name is none.
void FakeResolver(const char *text, int32_t &shader, int64_t &offset) {
  if (std::strncmp(text, "vid.sdr.", 8) == 0) text += 8;
  shader = mtlNO_SHADER;
  offset = 0;
  if (strncasecmp(text, "glt.", 4) == 0) {
    shader = 7;
    offset = std::strcmp(text + 4, "layer0.tint") == 0 ? 48 : 0;
  }
}

psSECTION Section(std::initializer_list<std::pair<const char *, psVALUE>> keys) {
  psSECTION s;
  s.Create();
  for (const auto &k : keys) s.SetKeyValue(k.first, k.second);
  return s;
}

psVALUE StrArray(std::initializer_list<const char *> texts) {
  psARRAY a;
  a.Create();
  for (const char *t : texts) a.Append(psMakeStringValue(t));
  return psVALUE::FromArray(a);
}

class MaterialSlots : public ::testing::Test {
protected:
  void SetUp() override {
    psLoaderInit();
    mtlSetShaderParamResolver(FakeResolver);
    mtlRegisterSlotClasses();
  }
  void TearDown() override {
    mtlSetShaderParamResolver(nullptr);
    resDestroyManagers();
  }
};

TEST_F(MaterialSlots, TagsKindTestsAndClassIds) {
  material_slot_float f;
  material_slot_color c;
  material_generator_const_color g;
  EXPECT_EQ(material_slot_float::TypeTag, 0x98FE442Fu);
  EXPECT_EQ(material_slot_color::TypeTag, 0x1E065996u);
  EXPECT_EQ(material_generator_const_color::TypeTag, 0x68257D09u);
  std::vector<uint8_t> bytes = Write(f);
  uint32_t first = 0;
  std::memcpy(&first, bytes.data(), 4);
  EXPECT_EQ(first, 0x98FE442Fu);
  // A plain slot's record is not a float slot's.
  material_slot plain;
  EXPECT_FALSE(Read(f, Write(plain)));
  EXPECT_TRUE(f.IsKindOf("material_slot"));
  EXPECT_FALSE(plain.IsKindOf("material_slot_float"));
  EXPECT_TRUE(g.IsKindOf("material_generator"));
  EXPECT_TRUE(dsClassIdIsKindOf(c.GetClassId(), plain.GetClassId()));
  EXPECT_FALSE(dsClassIdIsKindOf(c.GetClassId(), f.GetClassId()));
}

TEST_F(MaterialSlots, ParameterTextResolvesThroughTheVideoLayer) {
  struct CASE {
    const char *text;
    int32_t shader;
    int64_t offset;
  };
  for (CASE c : {CASE{"vid.sdr.glt.layer0.tint", 7, 48}, CASE{"GLT.layer0.tint", 7, 48}, CASE{"nothing.a", 52, 0},
                 CASE{"", 52, 0}}) {
    mtlSHADER_PARAM p;
    mtlParseSlotParameter(c.text, p);
    EXPECT_EQ(p.shader, c.shader) << c.text;
    EXPECT_EQ(p.offset, c.offset) << c.text;
  }
  // Before the video layer installs its resolver nothing resolves.
  mtlSetShaderParamResolver(nullptr);
  mtlSHADER_PARAM p;
  mtlParseSlotParameter("glt.layer0.tint", p);
  EXPECT_EQ(p.shader, mtlNO_SHADER);
}

// Saving writes the parameter's text back in every form, so a slot survives
// a save and load unchanged; a document or section that leaves the key out
// keeps the parameter.
TEST_F(MaterialSlots, ParameterSurvivesEveryFormAndPartialLoads) {
  material_slot_float slot;
  slot.materials.Add(dsStrIdFromCStr("rock"));
  slot.SetParameter("vid.sdr.glt.layer0.tint");
  slot.defaultValue = 2.5f;

  dsJSON json;
  slot.SaveJson(json);
  EXPECT_EQ(Dump(json.Get("parameter")), "\"vid.sdr.glt.layer0.tint\"");
  material_slot_float fromJson;
  fromJson.LoadJson(json);
  EXPECT_STREQ(fromJson.GetParameterText().CStr(), "vid.sdr.glt.layer0.tint");
  EXPECT_EQ(fromJson.parameter.shader, 7);
  EXPECT_EQ(fromJson.parameter.offset, 48);
  EXPECT_EQ(fromJson.defaultValue, 2.5f);

  material_slot_float fromBin;
  ASSERT_TRUE(Read(fromBin, Write(slot)));
  EXPECT_STREQ(fromBin.GetParameterText().CStr(), "vid.sdr.glt.layer0.tint");
  EXPECT_EQ(fromBin.parameter.offset, 48);
  ASSERT_EQ(fromBin.materials.Length(), 1);
  EXPECT_STREQ(fromBin.materials[0].CStr(), "rock");

  psSECTION ps;
  slot.SavePs(ps);
  material_slot_float fromPs;
  fromPs.LoadPs(ps);
  EXPECT_STREQ(fromPs.GetParameterText().CStr(), "vid.sdr.glt.layer0.tint");

  fromJson.LoadJson(Parse("{\"materials\": [\"sand\"], \"default\": 1}"));
  EXPECT_EQ(fromJson.parameter.shader, 7);
  EXPECT_STREQ(fromJson.materials[0].CStr(), "sand");
  fromPs.LoadPs(Section({{"default", psMakeFloatValue(3.0f)}}));
  EXPECT_EQ(fromPs.parameter.offset, 48);

  // A non-string parameter is taken as its JSON text, which names nothing.
  fromJson.LoadJson(Parse("{\"parameter\": {}}"));
  EXPECT_EQ(fromJson.parameter.shader, mtlNO_SHADER);
  // A fresh slot names no shader until a text says which.
  EXPECT_EQ(material_slot().parameter.shader, mtlNO_SHADER);
}

TEST_F(MaterialSlots, ColoursAndMaterialListsInTheTextForms) {
  material_slot_color c;
  c.defaultValue = {0.1f, 0.2f, 0.3f, 1.0f};
  dsJSON json;
  c.SaveJson(json);
  EXPECT_EQ(Dump(json.Get("default")), "[1.0,0.10000000149011612,0.20000000298023224,0.30000001192092896]");
  EXPECT_EQ(Dump(json.Get("__type")), "\"material_slot_color\"");
  material_slot_color back;
  back.LoadJson(json);
  EXPECT_EQ(back.defaultValue.x, 0.1f);
  EXPECT_EQ(back.defaultValue.w, 1.0f);

  material_slot s;
  s.LoadJson(Parse("{\"materials\": [\"a\", null]}"));
  ASSERT_EQ(s.materials.Length(), 2);
  EXPECT_STREQ(s.materials[0].CStr(), "a");
  EXPECT_TRUE(s.materials[1].IsEmpty());

  // ps: an array sets the list, a section appends.
  s.LoadPs(Section({{"materials", StrArray({"x"})}}));
  ASSERT_EQ(s.materials.Length(), 1);
  s.LoadPs(Section({{"materials", psVALUE::FromSection(Section({{"k1", psMakeStringValue("y")},
                                                               {"k2", psMakeStringValue("z")}}))}}));
  ASSERT_EQ(s.materials.Length(), 3);
  EXPECT_STREQ(s.materials[2].CStr(), "z");
}

material_slot_float *FloatSlot(const dsARRAY<dsNAMED_DESC> &table, int32_t i) {
  return static_cast<material_slot_float *>(table[i].desc.Get());
}

TEST_F(MaterialSlots, TableFromSectionsBuildsRereadsAndInherits) {
  psSECTION first = Section({
      {"material_slot_float", psVALUE::FromSection(Section({{"default", psMakeFloatValue(4.0f)},
                                                            {"parameter", psMakeStringValue("glt.layer0.tint")}}))},
      {"marker", psVALUE::FromSection(Section({{"__viewType", psMakeStringValue("x")}}))},
      {"tinted", psVALUE::FromSection(Section({{"__viewType", psMakeStringValue("x")},
                                              {"__type", psMakeStringValue("material_slot_color")}}))},
      {"unknown", psVALUE::FromSection(Section({{"default", psMakeFloatValue(1.0f)}}))},
      {"early", psVALUE::FromSection(Section({{"parent", psMakeStringValue("late")},
                                             {"__type", psMakeStringValue("material_slot")}}))},
      {"copy", psVALUE::FromSection(Section({{"parent", psMakeStringValue("material_slot_float")},
                                            {"__type", psMakeStringValue("material_slot_float")}}))},
  });
  dsARRAY<dsNAMED_DESC> table;
  mtlReadSlotTablePs(table, psVALUE::FromSection(first));
  // The marker-only child and the key that names no type add nothing.
  ASSERT_EQ(table.Length(), 4);
  EXPECT_STREQ(table[0].name.CStr(), "material_slot_float");
  EXPECT_EQ(FloatSlot(table, 0)->defaultValue, 4.0f);
  EXPECT_STREQ(table[1].desc->GetTypeName(), "material_slot_color");
  EXPECT_STREQ(table[2].desc->GetTypeName(), "material_slot");
  // "parent" copies an earlier slot's values.
  EXPECT_EQ(FloatSlot(table, 3)->defaultValue, 4.0f);
  EXPECT_EQ(FloatSlot(table, 3)->parameter.offset, 48);

  // A second section re-reads each existing slot on top of its values.
  psSECTION second = Section({
      {"material_slot_float", psVALUE::FromSection(Section({{"materials", StrArray({"m"})}}))},
      {"copy", psVALUE::FromSection(Section({{"__type", psMakeStringValue("material_slot_color")}}))},
  });
  mtlReadSlotTablePs(table, psVALUE::FromSection(second));
  ASSERT_EQ(table.Length(), 4);
  EXPECT_EQ(FloatSlot(table, 0)->defaultValue, 4.0f);
  EXPECT_EQ(FloatSlot(table, 0)->parameter.shader, 7);
  EXPECT_EQ(FloatSlot(table, 0)->materials.Length(), 1);
  // A new type starts from that class's values.
  material_slot_color *changed = static_cast<material_slot_color *>(table[3].desc.Get());
  EXPECT_STREQ(changed->GetTypeName(), "material_slot_color");
  EXPECT_EQ(changed->parameter.shader, mtlNO_SHADER);

  // "null" clears a description reference.
  apREF_PTR<dsDESC> cleared = mtlReadSlotDescFromPs(Section({{"__type", psMakeStringValue("null")}}), "material_slot",
                                                    table[0].desc.Get());
  EXPECT_FALSE(cleared);
}

TEST_F(MaterialSlots, TableFromJsonKeepsWhatAPartialDocumentLeavesOut) {
  dsARRAY<dsNAMED_DESC> table;
  mtlReadSlotTableJson(table, Parse("{\"a\": {\"__type\": \"material_slot_float\", \"default\": 2,"
                                    " \"parameter\": \"glt.layer0.tint\"}, \"b\": {\"default\": 1}}"));
  ASSERT_EQ(table.Length(), 2);
  EXPECT_EQ(FloatSlot(table, 0)->defaultValue, 2.0f);
  EXPECT_FALSE(table[1].desc);  // no type and nothing to re-read

  mtlReadSlotTableJson(table, Parse("{\"a\": {\"materials\": [\"m\"]}}"));
  EXPECT_EQ(FloatSlot(table, 0)->defaultValue, 2.0f);
  EXPECT_EQ(FloatSlot(table, 0)->parameter.offset, 48);
  EXPECT_EQ(FloatSlot(table, 0)->materials.Length(), 1);

  // The list round-trips its table through JSON.
  mtlSLOT_LIST list;
  list.slots = table;
  dsJSON json;
  list.SaveJson(json);
  EXPECT_TRUE(json.Get("slots").Get("b").IsNull());  // an entry without a slot writes nothing
  mtlSLOT_LIST back;
  back.LoadJson(json);
  ASSERT_EQ(back.slots.Length(), 1);
  EXPECT_EQ(FloatSlot(back.slots, 0)->parameter.offset, 48);
  EXPECT_EQ(FloatSlot(back.slots, 0)->defaultValue, 2.0f);
}

TEST_F(MaterialSlots, SlotListBinaryFormAndDamagedCounts) {
  mtlSLOT_LIST list;
  list.slots.Add(dsNAMED_DESC{dsStrIdFromCStr("s"), apREF_PTR<dsDESC>()});
  apMEM_STREAM w;
  w.Create(0, apSTREAM_WRITE);
  list.WriteBin(w);
  std::vector<uint8_t> bytes(w.GetBuffer(), w.GetBuffer() + w.GetSize());
  // tag, count 1, "s", index -1
  ASSERT_EQ(bytes.size(), 4u + 4u + 5u + 4u);
  mtlSLOT_LIST back;
  back.slots.Resize(3, dsNAMED_DESC());
  apMEM_STREAM r(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  ASSERT_TRUE(back.ReadBin(r));
  ASSERT_EQ(back.slots.Length(), 1);
  EXPECT_STREQ(back.slots[0].name.CStr(), "s");

  bytes[0] ^= 1;
  apMEM_STREAM bad(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  EXPECT_FALSE(back.ReadBin(bad));
  // A count the stream cannot hold is refused before the table grows.
  bytes[0] ^= 1;
  bytes[4] = 0xFF;
  bytes[7] = 0x7F;
  apMEM_STREAM huge(bytes.data(), static_cast<int32_t>(bytes.size()), apSTREAM_READ);
  EXPECT_FALSE(back.ReadBin(huge));
  EXPECT_EQ(back.slots.Length(), 1);
}

TEST(MaterialGenerators, ConstantsAndSplinesInEveryForm) {
  material_generator_const_float f;
  f.LoadJson(Parse("{\"slots\": [\"a\", \"b\"], \"value\": 3}"));
  EXPECT_EQ(f.value, 3.0f);
  ASSERT_EQ(f.slots.Length(), 2);
  f.LoadJson(Parse("{\"value\": true}"));
  EXPECT_EQ(f.value, 0.0f);
  f.value = 5.0f;
  f.LoadJson(Parse("{}"));
  EXPECT_EQ(f.value, 5.0f);
  material_generator_const_float fb;
  ASSERT_TRUE(Read(fb, Write(f)));
  EXPECT_EQ(fb.value, 5.0f);
  EXPECT_STREQ(fb.slots[1].CStr(), "b");
  EXPECT_EQ(Write(f)[0] | Write(f)[1] << 8 | Write(f)[2] << 16 | static_cast<uint32_t>(Write(f)[3]) << 24,
            0x8FF02477u ^ 0xEAC87B49u);

  material_generator_spline none;
  dsJSON json;
  none.SaveJson(json);
  EXPECT_EQ(Dump(json.Get("value")), "{}");
  material_generator_spline back;
  back.LoadJson(json);
  ASSERT_TRUE(back.value);  // an empty curve, not an absent one
  EXPECT_EQ(back.value->keyCount, 0);

  // Binary: no curve writes a key count of 0 and reads back as none.
  std::vector<uint8_t> bytes = Write(none);
  EXPECT_EQ(bytes.size(), 4u + 4u + 4u);
  material_generator_spline nb;
  ASSERT_TRUE(Read(nb, bytes));
  EXPECT_FALSE(nb.value);

  material_generator_spline keyed;
  keyed.LoadJson(Parse("{\"value\": [0, 1, 2, 5]}"));
  ASSERT_TRUE(keyed.value);
  material_generator_spline kb;
  ASSERT_TRUE(Read(kb, Write(keyed)));
  ASSERT_TRUE(kb.value);
  ASSERT_EQ(kb.value->keyCount, 2);
  EXPECT_EQ(kb.value->GetX(1), 2.0f);
  EXPECT_EQ(kb.value->GetScalar(1), 5.0f);
  // A stream of another generator is refused before anything is read.
  EXPECT_FALSE(Read(kb, Write(f)));
  EXPECT_EQ(kb.value->keyCount, 2);

  material_generator_const_color c;
  c.LoadJson(Parse("{\"value\": [1, 0.5, 0.25, 0]}"));
  EXPECT_EQ(c.value.w, 1.0f);
  EXPECT_EQ(c.value.x, 0.5f);
  material_generator_const_color cb;
  ASSERT_TRUE(Read(cb, Write(c)));
  EXPECT_EQ(cb.value.y, 0.25f);
}

TEST(DescCollections, NamedTablesStringListsFlagsAndJsonKeys) {
  dsARRAY<dsNAMED_DESC> entries;
  dsJSON out;
  dsJsonFromNamedDescs(entries, out);
  EXPECT_EQ(Dump(out), "{}");
  psVALUE ps;
  psSectionFromNamedDescs(entries, ps);
  psSECTION empty;
  ASSERT_TRUE(ps.GetSection(empty) || ps.AsSection().IsNull());
  EXPECT_TRUE(ps.AsSection().IsNull());

  auto make = [](float v) {
    material_generator_const_float *g = new material_generator_const_float();
    g->value = v;
    return apREF_PTR<dsDESC>::Adopt(g);
  };
  entries.Add(dsNAMED_DESC{dsStrIdFromCStr("x"), make(1.0f)});
  entries.Add(dsNAMED_DESC{dsStrIdFromCStr("none"), apREF_PTR<dsDESC>()});
  entries.Add(dsNAMED_DESC{dsSTRID(), make(2.0f)});
  entries.Add(dsNAMED_DESC{dsStrIdFromCStr("x"), make(3.0f)});
  dsJsonFromNamedDescs(entries, out);
  EXPECT_EQ(out.Size(), 2);
  EXPECT_EQ(out.Get("x").Get("value").GetFloat(), 3.0f);
  EXPECT_EQ(out.Get("").Get("value").GetFloat(), 2.0f);
  EXPECT_TRUE(out.Get("none").IsNull());
  psSectionFromNamedDescs(entries, ps);
  EXPECT_EQ(ps.AsSection().GetSection("x").GetFloat("value", 0), 3.0f);

  dsARRAY<dsSTRING> strings;
  dsJsonFromStrings(strings, out);
  EXPECT_EQ(Dump(out), "[]");
  strings.Add(dsSTRING("a"));
  dsJsonFromStrings(strings, out);
  EXPECT_EQ(Dump(out), "[\"a\"]");

  apMEM_STREAM w;
  w.Create(0, apSTREAM_WRITE);
  uint32_t flags = 3;
  dsStreamFlags2(w, flags, true);
  ASSERT_EQ(w.GetSize(), 3);
  EXPECT_EQ(w.GetBuffer()[0], 2);
  EXPECT_EQ(w.GetBuffer()[2], 0x03);
  apMEM_STREAM r(w.GetBuffer(), 3, apSTREAM_READ);
  uint32_t word = 0xF0;
  dsStreamFlags2(r, word, false);
  EXPECT_EQ(word, 0xF3u);
  // One stored bool: bit 0 from it, bit 1 cleared.
  uint8_t one[3] = {1, 0, 0x01};
  apMEM_STREAM r1(one, 3, apSTREAM_READ);
  word = 2;
  dsStreamFlags2(r1, word, false);
  EXPECT_EQ(word, 1u);

  dsJSON_KEY key;
  dsStrIdFromJsonText(key, Parse("{\"a\": [1, 2]}"));
  EXPECT_EQ(key.kind, 1);
  dsJSON_KEY same;
  dsStrIdFromJsonText(same, Parse("{ \"a\" : [1,2] }"));
  EXPECT_TRUE(key.id == same.id);
}

}  // namespace
