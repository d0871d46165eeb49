// Value converters and comparators: integer conversions, text rules,
// contexts, and the comparison of values and arrays.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_converters.h"

namespace {

// Converts v into a default value of type t in the context.
bool Convert(const psVALUE &v, const psTYPE_INFO *t, int32_t context, psVALUE &out) {
  out = psVALUE(t);
  return v.GetType()->ConvertTo(v.Payload(), out.Payload(), t, context) != 0;
}

template <class T>
psVALUE Make(const psTYPE_INFO *t, T native) {
  psVALUE v(t);
  v.As<T>() = native;
  return v;
}

TEST(DsConverters, IntegerKindsFollowTheCConversions) {
  psVALUE out;
  ASSERT_TRUE(Convert(psMakeIntValue(-1), psTypeDword(), 0, out));
  EXPECT_EQ(out.As<uint32_t>(), 4294967295u);
  ASSERT_TRUE(Convert(psMakeIntValue(-1), psTypeWord(), 4, out));
  EXPECT_EQ(out.As<uint16_t>(), 65535);
  ASSERT_TRUE(Convert(psMakeIntValue(-1), psTypeChar(), 1, out));
  EXPECT_EQ(out.As<int8_t>(), -1);
  ASSERT_TRUE(Convert(Make<int8_t>(psTypeChar(), -1), psTypeInt(), 2, out));
  EXPECT_EQ(out.As<int32_t>(), -1);
  ASSERT_TRUE(Convert(Make<uint8_t>(psTypeByte(), 255), psTypeInt(), 2, out));
  EXPECT_EQ(out.As<int32_t>(), 255);
  ASSERT_TRUE(Convert(Make<int16_t>(psTypeShort(), -2), psTypeWord(), 3, out));
  EXPECT_EQ(out.As<uint16_t>(), 65534);
  ASSERT_TRUE(Convert(Make<uint32_t>(psTypeDword(), 0x12345678u), psTypeByte(), 0, out));
  EXPECT_EQ(out.As<uint8_t>(), 0x78);
  EXPECT_FALSE(Convert(psMakeIntValue(1), psTypeDouble(), 2, out));  // double takes part in nothing
}

TEST(DsConverters, TextAndContextRules) {
  psVALUE out;
  ASSERT_TRUE(Convert(psMakeFloatValue(-2.7f), psTypeInt(), 2, out));
  EXPECT_EQ(out.As<int32_t>(), -2);
  EXPECT_FALSE(Convert(psMakeFloatValue(-2.7f), psTypeInt(), 1, out));
  ASSERT_TRUE(Convert(psMakeFloatValue(1.5f), psTypeString(), 2, out));
  EXPECT_STREQ(out.As<dsSTRING>().CStr(), "1.500000");

  struct IntCase { const char *text; bool ok; int32_t value; } ints[] = {
      {"0x1F", true, 31}, {"010", true, 8}, {"  -7", true, -7}, {"abc", false, 0}};
  for (const IntCase &c : ints) {
    psVALUE target = psMakeIntValue(99);
    psVALUE s = psMakeStringValue(c.text);
    EXPECT_EQ(s.GetType()->ConvertTo(s.Payload(), target.Payload(), psTypeInt(), 2) != 0, c.ok) << c.text;
    EXPECT_EQ(target.As<int32_t>(), c.ok ? c.value : 99) << c.text;
  }

  ASSERT_TRUE(Convert(psMakeStringValue("TRUE"), psTypeBool(), 2, out));
  EXPECT_EQ(out.As<uint8_t>(), 1);
  EXPECT_FALSE(Convert(psMakeStringValue("yes"), psTypeBool(), 2, out));
  ASSERT_TRUE(Convert(psMakeStringValue("Yes"), psTypePsBool(), 0, out));
  EXPECT_EQ(out.As<psBOOL_PAYLOAD>().value, 1);
  dsSTRING printed;
  ASSERT_TRUE(out.GetString(printed));
  EXPECT_STREQ(printed.CStr(), "true");

  struct OldCase { const char *text; uint8_t value; } olds[] = {{"0", 0}, {"YES", 1}, {"maybe", 0}, {"12", 1}};
  for (const OldCase &c : olds) {
    ASSERT_TRUE(Convert(psMakeOldValue(c.text), psTypeBool(), 0, out)) << c.text;
    EXPECT_EQ(out.As<uint8_t>(), c.value) << c.text;
  }
  ASSERT_TRUE(Convert(psMakeOldValue("\"door\""), psTypeString(), 0, out));
  EXPECT_STREQ(out.As<dsSTRING>().CStr(), "door");
}

TEST(DsConverters, NullConvertsToTextAndFreshHolders) {
  psVALUE null(psTypeNull()), out;
  ASSERT_TRUE(Convert(null, psTypeString(), 2, out));
  EXPECT_STREQ(out.As<dsSTRING>().CStr(), "null");
  EXPECT_FALSE(Convert(null, psTypeString(), 0, out));

  psVALUE vec(psTypeRefVector());
  psVALUE_ARRAY_HOLDER *before = vec.As<psVALUE_ARRAY_HOLDER *>();
  psVALUE keep(vec);  // keeps the old holder alive to show it is released once
  EXPECT_EQ(before->count, 2);
  ASSERT_TRUE(null.GetType()->ConvertTo(null.Payload(), vec.Payload(), psTypeRefVector(), 3));
  EXPECT_NE(vec.As<psVALUE_ARRAY_HOLDER *>(), before);
  EXPECT_EQ(vec.As<psVALUE_ARRAY_HOLDER *>()->count, 1);
  EXPECT_EQ(before->count, 1);
}

psVALUE IntArray(std::initializer_list<int32_t> values) {
  psARRAY a;
  a.Create();
  for (int32_t v : values) a.Append(psMakeIntValue(v));
  return psVALUE::FromArray(a);
}

TEST(DsConverters, ComparesValuesAndArrays) {
  struct Case { psVALUE a, b; int32_t result; } cases[] = {
      {IntArray({1, 2}), IntArray({1, 2, 3}), psCOMPARE_SMALLER},
      {IntArray({1, 3}), IntArray({1, 2, 3}), psCOMPARE_GREATER},
      {IntArray({1, 2}), IntArray({1, 2}), psCOMPARE_EQUAL},
      {psMakeIntValue(1), psMakeFloatValue(1.0f), psCOMPARE_EQUAL},
      {psMakeFloatValue(2.0f), psMakeIntValue(1), psCOMPARE_GREATER},
      {psMakeStringValue("ab"), psMakeStringValue("abc"), psCOMPARE_SMALLER},
      {psMakeStringValue("b"), psMakeStringValue("abc"), psCOMPARE_GREATER},
      {psMakeStringValue("abc"), psMakeStringValue("ab"), psCOMPARE_GREATER},
      {Make<uint8_t>(psTypeByte(), 200), Make<uint8_t>(psTypeByte(), 100), psCOMPARE_GREATER},
      {Make<int8_t>(psTypeChar(), -1), Make<int8_t>(psTypeChar(), 1), psCOMPARE_SMALLER},
      {psMakeFloatValue(__builtin_nanf("")), psMakeFloatValue(1.0f), psCOMPARE_EQUAL},
      {psMakePsBoolValue(false, 1), psMakePsBoolValue(true, 0), psCOMPARE_SMALLER},
      {psVALUE(psTypeNull()), psVALUE(psTypeNull()), psCOMPARE_EQUAL},
      {psVALUE(psTypeRefVector()), psVALUE(psTypeRefVector()), psCOMPARE_NONE},
      {psVALUE(), psMakeIntValue(1), psCOMPARE_NONE},
  };
  for (const Case &c : cases) EXPECT_EQ(psVALUE::Compare(c.a, c.b), c.result) << &c - cases;

  psVALUE shared(psTypeRefVector());
  psVALUE copy(shared);
  EXPECT_EQ(psVALUE::Compare(shared, copy), psCOMPARE_EQUAL);
}

}  // namespace
