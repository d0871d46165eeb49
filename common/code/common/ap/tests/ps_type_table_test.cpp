// The type table by number with its categories, its reset, and the table of
// records that value streams may name.
#include <gtest/gtest.h>

#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ps_stream_forms.h"
#include "common/ap/ps/ps_value.h"

namespace {

constexpr int32_t kNumbers = 96;

TEST(PsTypeTable, NumbersAndCategories) {
  struct Row {
    const psTYPE_INFO *type;
    int32_t category;
  } rows[] = {
      {psTypeInt(), 0},        {psTypeFloat(), 1},       {psTypeBool(), 2},         {psTypePsBool(), 2},
      {psTypeString(), 3},     {psTypePsSection(), 4},   {psTypePsArray(), 5},      {psTypeRefParamList(), 6},
      {psTypeRefVector(), 7},  {psTypeNull(), 8},        {psTypeStrId(), -1},       {psTypeDouble(), -1},
      {psTypeParamList(), -1}, {psTypeInt64(), -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.type->GetName());
    EXPECT_EQ(row.type->GetCategory(), row.category);
    EXPECT_EQ(psTypeByNumber(32 + row.type->GetId()), row.type);
    if (row.type->GetKind() != psKIND_OUTSIDE) {
      EXPECT_EQ(psTypeByNumber(row.type->GetKind()), row.type);
    }
  }
  EXPECT_EQ(psTypeByNumber(-1), nullptr);
  EXPECT_EQ(psTypeByNumber(kNumbers), nullptr);
}

TEST(PsTypeTable, ResetEmptiesOnTheNextRegistration) {
  std::vector<const psTYPE_INFO *> saved;
  std::vector<int32_t> categories;
  for (int32_t n = 0; n < kNumbers; ++n) {
    saved.push_back(psTypeByNumber(n));
    categories.push_back(n >= 32 && saved.back() ? saved.back()->GetCategory() : -1);
  }

  psResetTypeTable();
  EXPECT_EQ(psTypeByNumber(psKIND_FLOAT), psTypeFloat());  // nothing changes before a registration
  psRegisterTypeByIndex(psKIND_INT, psTypeInt());
  EXPECT_EQ(psTypeByNumber(psKIND_INT), psTypeInt());
  EXPECT_EQ(psTypeByNumber(psKIND_FLOAT), nullptr);
  EXPECT_EQ(psTypeByNumber(32 + psTypeFloat()->GetId()), nullptr);
  EXPECT_EQ(psTypeFloat()->GetCategory(), -1);
  psTypeFloat()->Register(1);
  EXPECT_EQ(psTypeByNumber(32 + psTypeFloat()->GetId()), psTypeFloat());
  EXPECT_EQ(psTypeFloat()->GetCategory(), 1);
  psRegisterTypeByIndex(psKIND_FLOAT, psTypeString());  // by index the last registration wins
  EXPECT_EQ(psTypeByNumber(psKIND_FLOAT), psTypeString());

  for (int32_t n = 0; n < kNumbers; ++n) {
    if (n < 32)
      psRegisterTypeByIndex(n, saved[n]);
    else if (saved[n])
      saved[n]->Register(categories[n]);
  }
  for (int32_t n = 0; n < kNumbers; ++n) EXPECT_EQ(psTypeByNumber(n), saved[n]) << n;
}

TEST(PsTypeTable, StreamTypes) {
  const int32_t carried[] = {psKIND_FLOAT,     psKIND_INT,        psKIND_BOOL,       psKIND_STRING,
                             psKIND_STR_ID,    psKIND_REF_VECTOR, psKIND_PARAM_LIST, psKIND_BYTE};
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) psResetStreamTypes();
    for (int32_t kind = -1; kind <= 40; ++kind) {
      bool expected = false;
      for (int32_t c : carried) expected |= c == kind;
      const psTYPE_INFO *t = psGetStreamType(kind);
      EXPECT_EQ(t != nullptr, expected) << kind;
      if (t) {
        EXPECT_EQ(t->GetKind(), kind);
      }
    }
  }

  apMEM_STREAM m;
  ASSERT_TRUE(m.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  psVALUE byte(psTypeByte());
  byte.As<uint8_t>() = 200;
  psWriteValueBinary(m, byte);
  psWriteValueBinary(m, psVALUE(psTypeDouble()));  // written, but no stream reads it back
  m.SeekTo(0);
  psVALUE back;
  psReadValueBinary(m, back);
  ASSERT_TRUE(back.IsType(psTypeByte()));
  EXPECT_EQ(back.As<uint8_t>(), 200);
  psReadValueBinary(m, back);
  EXPECT_TRUE(back.IsType(psTypeByte()));
}

}  // namespace
