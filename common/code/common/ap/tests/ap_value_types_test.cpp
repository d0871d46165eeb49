// Reflected value types: record names and text forms, stream forms, shared
// holders, payload lifetime, plain values and the per-type index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_stream_forms.h"
#include "common/ap/ps/ps_value.h"

namespace {

TEST(ApValueTypes, NamesAndKinds) {
  struct Case { const psTYPE_INFO *type; const char *name; int32_t kind; } cases[] = {
      {psTypeNull(), "null", 1},           {psTypeChar(), "char", 2},
      {psTypeByte(), "byte", 3},           {psTypeShort(), "short", 4},
      {psTypeWord(), "word", 5},           {psTypeInt(), "int", 6},
      {psTypeDword(), "dword", 7},         {psTypeBool(), "bool", 8},
      {psTypeFloat(), "float", 9},         {psTypeDouble(), "double", 10},
      {psTypeString(), "string", 11},      {psTypeStrId(), "str_id", 12},
      {psTypeParamList(), "ParamList", 13}, {psTypeRefParamList(), "\"refParamList\"", 18},
      {psTypePsBool(), "psBOOL", 19},      {psTypePsOld(), "psOLD", 20},
      {psTypePsArray(), "psARRAY", 21},    {psTypePsSection(), "psSECTION", 22},
      {psTypeRefVector(), "\"refVector\"", 24}, {psTypeWString(), "wstring", 28},
      {psTypeDeferError(), "\"dsDEFER_ERROR\"", 29}, {psTypeInt64(), "INT64", 0},
      {psTypeBitData(), "dsBIT_DATA", 0},
  };
  for (const Case &c : cases) {
    EXPECT_STREQ(c.type->GetName(), c.name);
    EXPECT_EQ(c.type->GetKind(), c.kind) << c.name;
    EXPECT_EQ(psGetTypeById(c.type->GetId()), c.type) << c.name;
    if (c.kind != 0) {
      EXPECT_EQ(psGetKindType(c.kind), c.type) << c.name;
    }
  }
  EXPECT_EQ(psGetKindType(0), nullptr);
}

TEST(ApValueTypes, TextForms) {
  auto text = [](const psVALUE &v) {
    dsSTRING s("stale");
    v.GetType()->ToString(s, v.Payload());
    return std::string(s.CStr());
  };
  EXPECT_EQ(text(psVALUE(psTypeNull())), "null");
  psVALUE b(psTypeBool());
  b.As<uint8_t>() = 1;
  EXPECT_EQ(text(b), "true");
  EXPECT_EQ(text(psMakeIntValue(42)), "42");
  EXPECT_EQ(text(psMakeFloatValue(1.5f)), "1.500000");
  EXPECT_EQ(text(psMakeStringValue("door")), "door");
  psVALUE d(psTypeDword());
  d.As<uint32_t>() = 7;
  EXPECT_EQ(text(d), "");
  EXPECT_EQ(text(psMakeOldValue("x")), "");
  EXPECT_EQ(text(psVALUE(psTypeDouble())), "");
}

TEST(ApValueTypes, StreamFormsSwapOnlyTypedValues) {
  apMEM_STREAM out;
  ASSERT_TRUE(out.Create(64, apSTREAM_WRITE | apSTREAM_SWAP_BYTES));
  psVALUE f = psMakeFloatValue(1.0f), i = psMakeIntValue(0x01020304);
  psVALUE s = psMakeStringValue("ab");
  EXPECT_EQ(f.GetType()->Write(f.Payload(), out), 1);
  EXPECT_EQ(i.GetType()->Write(i.Payload(), out), 1);
  EXPECT_EQ(s.GetType()->Write(s.Payload(), out), 1);
  psVALUE d(psTypeDouble());
  EXPECT_EQ(d.GetType()->Write(d.Payload(), out), 0);
  ASSERT_EQ(out.GetSize(), 14);
  const unsigned char *bytes = out.GetBuffer();
  float one = 1.0f;
  EXPECT_EQ(memcmp(bytes, &one, 4), 0);  // floats keep their byte order
  const unsigned char swapped[] = {1, 2, 3, 4, 0, 0, 0, 2, 'a', 'b'};
  EXPECT_EQ(memcmp(bytes + 4, swapped, sizeof swapped), 0);

  apMEM_STREAM in(out.GetBuffer(), 14, apSTREAM_READ | apSTREAM_SWAP_BYTES);
  psVALUE rf(psTypeFloat()), ri(psTypeInt()), rs(psTypeString());
  EXPECT_EQ(rf.GetType()->Read(in, rf.Payload()), 1);
  EXPECT_EQ(ri.GetType()->Read(in, ri.Payload()), 1);
  EXPECT_EQ(rs.GetType()->Read(in, rs.Payload()), 1);
  EXPECT_EQ(rf.As<float>(), 1.0f);
  EXPECT_EQ(ri.As<int32_t>(), 0x01020304);
  EXPECT_STREQ(rs.As<dsSTRING>().CStr(), "ab");

  psVALUE bits(psTypeBitData());
  bits.As<dsBIT_DATA>().word = -5;
  bits.As<dsBIT_DATA>().byte = 9;
  apMEM_STREAM bout;
  ASSERT_TRUE(bout.Create(32, apSTREAM_WRITE));
  EXPECT_EQ(bits.GetType()->Write(bits.Payload(), bout), 1);
  EXPECT_EQ(bout.GetSize(), 9);
}

TEST(ApValueTypes, SharedHoldersAndPayloadLifetime) {
  alignas(8) unsigned char a[psVALUE_PAYLOAD_SIZE], b[psVALUE_PAYLOAD_SIZE];
  const psTYPE_INFO *t = psTypeRefParamList();
  t->GetDefault(a);
  t->GetDefault(b);
  psPARAM_LIST_HOLDER *ha = *reinterpret_cast<psPARAM_LIST_HOLDER **>(a);
  psPARAM_LIST_HOLDER *hb = *reinterpret_cast<psPARAM_LIST_HOLDER **>(b);
  ASSERT_NE(ha, hb);
  EXPECT_EQ(ha->count, 1);
  EXPECT_EQ(hb->count, 1);
  t->Assign(a, b);  // b now shares a's holder; b's own holder is released
  EXPECT_EQ(ha->count, 2);
  t->Assign(a, b);  // the same holder: nothing changes
  EXPECT_EQ(ha->count, 2);
  EXPECT_EQ(t->Compare(a, b, t), psCOMPARE_EQUAL);
  t->Destroy(b);
  EXPECT_EQ(ha->count, 1);
  const unsigned char zero[psVALUE_PAYLOAD_SIZE] = {};
  EXPECT_EQ(memcmp(b, zero, sizeof zero), 0);
  t->Destroy(b);  // a second destroy releases nothing
  EXPECT_EQ(ha->count, 1);
  t->Destroy(a);

  psVALUE s = psMakeStringValue("a text longer than fifteen characters");
  s.GetType()->Destroy(s.Payload());
  EXPECT_EQ(memcmp(s.Payload(), zero, sizeof zero), 0);
  s.Forget();
}

TEST(ApValueTypes, PlainValuesAndOutsideKinds) {
  ParamList list;
  EXPECT_TRUE(psTypeParamList()->IsPlain(&list));
  list.Set(dsStrIdFromCStr("n"), psMakeIntValue(1));
  EXPECT_TRUE(psTypeParamList()->IsPlain(&list));
  list.Set(dsStrIdFromCStr("s"), psMakeStringValue("x"));
  EXPECT_FALSE(psTypeParamList()->IsPlain(&list));
  EXPECT_TRUE(psTypeInt()->IsPlain(nullptr));
  EXPECT_FALSE(psTypeInt64()->IsPlain(nullptr));

  psVALUE i = psMakeIntValue(3);
  psVALUE target64(psTypeInt64()), targetBits(psTypeBitData());
  for (int32_t ctx = 0; ctx < 5; ++ctx) {
    EXPECT_EQ(psTypeInt()->ReadAs(i.Payload(), target64.Payload(), psTypeInt64(), ctx), 0);
    EXPECT_EQ(psTypeInt()->ReadAs(i.Payload(), targetBits.Payload(), psTypeBitData(), ctx), 0);
  }
  psVALUE bits(psTypeBitData()), other(psTypeBitData());
  bits.As<dsBIT_DATA>().word = -1;
  other.As<dsBIT_DATA>().word = 1;
  EXPECT_EQ(psTypeBitData()->Compare(bits.Payload(), other.Payload(), psTypeBitData()), psCOMPARE_SMALLER);
  EXPECT_EQ(psTypeBitData()->Compare(bits.Payload(), target64.Payload(), psTypeInt64()), psCOMPARE_NONE);
}

TEST(ApValueTypes, ValueStreamsReadTheStreamKinds) {
  EXPECT_EQ(psGetStreamType(psKIND_BYTE), psTypeByte());
  EXPECT_EQ(psGetStreamType(psKIND_REF_VECTOR), psTypeRefVector());
  EXPECT_EQ(psGetStreamType(psKIND_PARAM_LIST), psTypeParamList());
  EXPECT_EQ(psGetStreamType(psKIND_SHORT), nullptr);

  psVALUE b(psTypeByte());
  b.As<uint8_t>() = 200;
  apMEM_STREAM out;
  ASSERT_TRUE(out.Create(16, apSTREAM_WRITE));
  psWriteValueBinary(out, b);
  apMEM_STREAM in(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  psVALUE read;
  psReadValueBinary(in, read);
  ASSERT_EQ(read.GetType(), psTypeByte());
  EXPECT_EQ(read.As<uint8_t>(), 200);
}

TEST(ApValueTypes, TypeIndicesCountUp) {
  int32_t first = dsNewTypeIndex();
  EXPECT_EQ(dsNewTypeIndex(), first + 1);
  EXPECT_EQ(dsNewTypeIndex(), first + 2);
}

}  // namespace
