// The scene descriptions: binary round trip and refusals, the JSON form's
// stop at the first bad field, and the inheriting scene's shared form.
#include <gtest/gtest.h>

#include <cstring>

#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/family/res_desc_family.h"
#include "engine/resources/desc/family/res_desc_scene.h"
#include "engine/resources/desc/library/res_desc_library.h"

namespace {

res_desc_scene Sample() {
  res_desc_scene d;
  d.actorClsResList.Resize(2);
  d.actorClsResList[0].text = "<cls>\\soldier.cls";
  d.actorClsResList[1].text = "<cls>\\tank.cls";
  d.tplResList.Resize(1);
  d.tplResList[0].text = "<tpl>\\crate.tpl";
  d.geom = {"<scene>\\a.lg", 7};
  d.domList.text = "<scene>\\a.dom_list";
  return d;
}

dsJSON Json(const char *text) {
  dsJSON_ERROR error;
  return dsJSON::Parse(text, &error);
}

}  // namespace

TEST(ResDescScene, BinaryRoundTripIsExactForBothClasses) {
  // The inheriting scene shares its parent's tag and bytes: what one writes
  // the other reads back, and re-writing gives the same bytes.
  res_desc_scene src = Sample();
  apMEM_STREAM w;
  w.Create(0, apSTREAM_WRITE);
  src.WriteBin(w);
  const int32_t size = static_cast<int32_t>(w.GetSize());
  // tag + two lists (4 + texts) + nine texts of 4 + length bytes.
  int32_t expected = 4 + 4 + (4 + 17) + (4 + 14) + 4 + (4 + 15) + (4 + 12) + 7 * 4 + (4 + 18);
  EXPECT_EQ(size, expected);
  EXPECT_EQ(*reinterpret_cast<const uint32_t *>(w.GetBuffer()), 0x2342A652u);

  res_desc_scene_inherit back;
  apMEM_STREAM r(w.GetBuffer(), size, apSTREAM_READ);
  ASSERT_TRUE(back.ReadBin(r));
  EXPECT_EQ(r.GetPosition(), size);  // every written byte is consumed
  ASSERT_EQ(back.actorClsResList.Length(), 2);
  EXPECT_STREQ(back.actorClsResList[1].text.CStr(), "<cls>\\tank.cls");
  EXPECT_STREQ(back.tplResList[0].text.CStr(), "<tpl>\\crate.tpl");
  EXPECT_STREQ(back.geom.text.CStr(), "<scene>\\a.lg");
  EXPECT_EQ(back.geom.runtime, 0u);  // the run-time word never travels
  EXPECT_STREQ(back.domList.text.CStr(), "<scene>\\a.dom_list");

  apMEM_STREAM w2;
  w2.Create(0, apSTREAM_WRITE);
  back.WriteBin(w2);
  ASSERT_EQ(w2.GetSize(), size);
  EXPECT_EQ(std::memcmp(w.GetBuffer(), w2.GetBuffer(), size), 0);

  EXPECT_TRUE(back.IsKindOf("res_desc_scene"));
  EXPECT_TRUE(back.IsKindOf("res_desc"));
  EXPECT_FALSE(src.IsKindOf("res_desc_scene_inherit"));
  EXPECT_FALSE(back.IsKindOf("null"));
}

TEST(ResDescScene, BinaryReadRefusesOtherTagsAndDamagedCounts) {
  struct CASE {
    const char *what;
    uint32_t tag;
    int32_t count;
  } cases[] = {
      {"the dependency list's tag", 0x043D83BDu, 0},
      {"no tag at all", 0xFFFFFFFFu, 0},
      {"a negative count", 0x2342A652u, -1},
      {"a count beyond the bytes", 0x2342A652u, 1 << 28},
  };
  for (const CASE &c : cases) {
    apMEM_STREAM w;
    w.Create(0, apSTREAM_WRITE);
    apStreamWrite(c.tag, &w);
    apStreamWrite(c.count, &w);
    apStreamWrite(int32_t(0), &w);
    res_desc_scene d = Sample();
    apMEM_STREAM r(w.GetBuffer(), static_cast<int32_t>(w.GetSize()), apSTREAM_READ);
    EXPECT_FALSE(d.ReadBin(r)) << c.what;
    EXPECT_EQ(d.actorClsResList.Length(), 2) << c.what;  // a refused read changes nothing
  }
}

TEST(ResDescScene, JsonFormsAndTheFirstBadField) {
  res_desc_scene d = Sample();
  EXPECT_TRUE(d.LoadJsonFields(Json("{\"geom\":\"g2\"}")));
  EXPECT_STREQ(d.geom.text.CStr(), "g2");
  EXPECT_EQ(d.actorClsResList.Length(), 2);  // absent keys leave fields alone
  EXPECT_STREQ(d.domList.text.CStr(), "<scene>\\a.dom_list");

  // actorClsResList of the wrong kind fails; the keys after it are not read.
  EXPECT_FALSE(d.LoadJsonFields(Json("{\"actorClsResList\":5,\"tplResList\":[\"x\"],\"geom\":\"g3\"}")));
  EXPECT_EQ(d.tplResList.Length(), 1);
  EXPECT_STREQ(d.tplResList[0].text.CStr(), "<tpl>\\crate.tpl");
  EXPECT_STREQ(d.geom.text.CStr(), "g2");

  dsJSON saved;
  d.SaveJson(saved);
  res_desc_scene back;
  EXPECT_TRUE(back.LoadJsonFields(saved));
  EXPECT_STREQ(back.actorClsResList[0].text.CStr(), "<cls>\\soldier.cls");
  EXPECT_STREQ(back.geom.text.CStr(), "g2");

  psSECTION ps;
  d.SavePs(ps);
  res_desc_scene fromPs;
  EXPECT_TRUE(fromPs.LoadPsFields(ps));
  ASSERT_EQ(fromPs.actorClsResList.Length(), 2);
  EXPECT_STREQ(fromPs.actorClsResList[1].text.CStr(), "<cls>\\tank.cls");
  EXPECT_STREQ(fromPs.domList.text.CStr(), "<scene>\\a.dom_list");
}

TEST(ResDescScene, ClassesRegisterUnderTheirParents) {
  res_desc_scene s;
  res_desc_scene_inherit i;
  res_desc_scene_depends dep;
  EXPECT_TRUE(dsClassIdIsKindOf(i.GetClassId(), s.GetClassId()));
  EXPECT_FALSE(dsClassIdIsKindOf(s.GetClassId(), i.GetClassId()));
  EXPECT_FALSE(dsClassIdIsKindOf(dep.GetClassId(), s.GetClassId()));
  EXPECT_EQ(res_desc_scene_depends::TypeTag, 0x043D83BDu);
  resEnsureDescClass("res_desc_scene");
  resEnsureDescClass("res_desc_scene_inherit");
  resDESC_LIBRARY *lib = resGetResourceDescLibrary();
  dsPROP_DESC *rec = lib->FindBrand("res_desc_scene_inherit");
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ(rec->GetDefault()->GetTypeName(), "res_desc_scene_inherit");
}
