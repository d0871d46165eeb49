// Typed access to property-sheet values: getters and setters that keep or
// take a type, named values and their lists, and the value builders.
#include <gtest/gtest.h>

#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_section_node.h"
#include "common/ap/ps/ps_value.h"

namespace {

TEST(ApValueAccess, GettersReadDirectlyOrConvertAndLeaveOutputOnFailure) {
  float f = 7.0f;
  EXPECT_FALSE(psVALUE().GetAs(f, psCONVERT_READ));
  EXPECT_EQ(f, 7.0f);
  EXPECT_TRUE(psMakeIntValue(3).GetAs(f, psCONVERT_READ));
  EXPECT_EQ(f, 3.0f);
  uint32_t d = 0;
  EXPECT_TRUE(psMakeIntValue(-1).GetAs(d, psCONVERT_STORE));
  EXPECT_EQ(d, 4294967295u);
  bool b = false;
  EXPECT_TRUE(psMakeStringValue("TRUE").GetAs(b, psCONVERT_TEXT));
  EXPECT_TRUE(b);
  int32_t i = 5;
  EXPECT_FALSE(psMakeFloatValue(2.5f).GetAs(i, psCONVERT_READ));  // truncation needs the text context
  EXPECT_EQ(i, 5);
  EXPECT_FALSE(psMakeStringValue("abc").GetAs(i, psCONVERT_TEXT));
  EXPECT_EQ(i, 5);
}

TEST(ApValueAccess, SettersKeepTheValuesType) {
  // int to bool converts on store; bool to int only for the getters.
  psVALUE v(psTypeBool());
  EXPECT_TRUE(v.SetAs(int32_t(5)));
  EXPECT_EQ(v.GetType(), psTypeBool());
  EXPECT_EQ(v.As<uint8_t>(), 1);
  psVALUE n = psMakeIntValue(4);
  EXPECT_FALSE(n.SetAs(true));
  EXPECT_EQ(n.GetType(), psTypeInt());
  EXPECT_EQ(n.As<int32_t>(), 4);
  psVALUE w(psTypeWord());
  EXPECT_TRUE(w.SetAs(int32_t(-1)));
  EXPECT_EQ(w.As<uint16_t>(), 65535);

  psVALUE empty;
  EXPECT_TRUE(empty.SetAs(true));
  EXPECT_EQ(empty.GetType(), psTypeBool());

  psVALUE f = psMakeFloatValue(1.25f);
  EXPECT_FALSE(f.SetAs(dsSTRING("2.5")));  // string to float only converts for the text getter
  EXPECT_EQ(f.GetType(), psTypeFloat());
  EXPECT_EQ(f.As<float>(), 1.25f);

  psVALUE s = psMakeStringValue("old");
  EXPECT_TRUE(s.SetAs(uint32_t(7)) == false);  // no dword to string converter
  EXPECT_TRUE(s.SetAs(dsSTRING("a text long enough for the heap")));
  EXPECT_STREQ(s.As<dsSTRING>().CStr(), "a text long enough for the heap");
}

TEST(ApValueAccess, ResetTakesTheNewTypeAndSectionHandlesCountOnce) {
  psSECTION section;
  section.Create();
  int32_t base = section.Node()->refCount;
  psVALUE v = psMakeFloatValue(2.0f);
  v.Reset(section);
  EXPECT_EQ(v.GetType(), psTypePsSection());
  EXPECT_EQ(section.Node()->refCount, base + 1);
  v.Reset(section);  // same type: assignment
  EXPECT_EQ(section.Node()->refCount, base + 1);

  psSECTION other;
  other.Create();
  psSECTION out = other;
  int32_t otherBase = other.Node()->refCount;
  ASSERT_TRUE(v.GetAs(out, psCONVERT_READ));
  EXPECT_EQ(out, section);
  EXPECT_EQ(other.Node()->refCount, otherBase - 1);  // the old handle released exactly once
  EXPECT_EQ(section.Node()->refCount, base + 2);

  v.Reset(dsStrIdFromCStr("id"));
  EXPECT_EQ(v.GetType(), psTypeStrId());
  EXPECT_EQ(section.Node()->refCount, base + 1);

  psVALUE_ARRAY_HOLDER *holder = psNewValueArrayHolder();
  v.Reset(holder);
  EXPECT_EQ(holder->count, 2);
  psReleaseHolder(holder);
}

TEST(ApValueAccess, ParamListsSetOrAppendByName) {
  ParamList list;
  dsSTRID a = dsStrIdFromCStr("a"), b = dsStrIdFromCStr("b");
  list.Set(a, psMakeIntValue(1));
  list.Set(a, psMakeIntValue(2));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetEntries()[0].value.As<int32_t>(), 2);
  list.Set(b, psMakeStringValue("x"));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetEntries()[1].name, b);
  list.Set(b, list.GetEntries()[0].value);  // a value from the list itself
  EXPECT_EQ(list.GetEntries()[1].value.As<int32_t>(), 2);

  psPARAM p;
  p.Set(a, dsSTRING("text"));
  EXPECT_EQ(p.name, a);
  EXPECT_EQ(p.value.GetType(), psTypeString());
}

TEST(ApValueAccess, ParamGetIntReportsFailedConversions) {
  psPARAM_OWNER owner{nullptr, {}};
  owner.params.Add(psPARAM());
  owner.params[0].Set(dsStrIdFromCStr("n"), 2.9f);
  owner.params.Add(psPARAM());
  owner.params[1].Set(dsStrIdFromCStr("s"), dsSTRING("word"));
  int32_t out = -1;
  EXPECT_TRUE(psParamGetInt(owner, 0, out));
  EXPECT_EQ(out, 2);
  EXPECT_FALSE(psParamGetInt(owner, 1, out));
  EXPECT_EQ(out, 2);
  EXPECT_FALSE(psParamGetInt(owner, 2, out));
  EXPECT_FALSE(psParamGetInt(owner, -1, out));
}

TEST(ApValueAccess, DictionaryKeepsEveryEntryAndMapsTheNewest) {
  psPARAM_DICT dict;
  EXPECT_EQ(dict.AddEntry("k", int32_t(1)), 0);
  EXPECT_EQ(dict.AddEntry("other", 2.0f), 1);
  EXPECT_EQ(dict.AddEntry("k", dsSTRING("two")), 2);
  EXPECT_EQ(dict.Entries().Length(), 3);
  EXPECT_EQ(dict.Find("k"), 2);
  EXPECT_EQ(dict.Find("other"), 1);
  EXPECT_EQ(dict.Find("missing"), -1);
}

TEST(ApValueBuilders, Strings) {
  psVALUE e = psVALUE::FromString(dsSTRING());
  EXPECT_EQ(e.GetType(), psTypeString());
  EXPECT_TRUE(e.As<dsSTRING>().IsEmpty());
}

}  // namespace
