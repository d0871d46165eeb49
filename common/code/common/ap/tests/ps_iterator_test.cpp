// Iteration over effective entries (inherited keys once, nearest wins) and the
// stream forms of sections and values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/ps/ps_iterator.h"
#include "common/ap/ps/ps_stream_forms.h"
#include "testing/test_ps_sheet.h"

namespace {

using qdmtest::ParseSheet;

// "key=value" of every entry the iterator yields, in order.
std::string Walk(psSECTION_ITERATOR it) {
  std::string out;
  for (; !it.IsEnd(); it.Next()) {
    if (!out.empty()) out += " ";
    out += it.GetKey().CStr();
    out += "=";
    out += it.GetString("?").CStr();
  }
  return out;
}

TEST(PsIterator, InheritedKeysComeOnceNearestLast) {
  psSECTION root = ParseSheet(
      "base { a = 1; b = 2 }\n"
      "s { #parent base\n a = 10\n lod0 = 1; lod_far = 2; xlod = 3\n sub { } }\n"
      "owner_base { t { inherited = 5 } }\n"
      "o { #parent owner_base\n t { own = 6 } }\n");
  psSECTION s = root.GetSection("s");
  const uint32_t anyKey = psSECTION_ITERATOR::psITERATE_ANY_KEY;
  EXPECT_EQ(Walk(psSECTION_ITERATOR(s, -1, anyKey)), "b=2 a=10 lod0=1 lod_far=2 xlod=3 sub=?");
  EXPECT_EQ(Walk(psSECTION_ITERATOR(s, -1, anyKey | psLOOKUP_NO_INHERIT)), "a=10 lod0=1 lod_far=2 xlod=3 sub=?");
  EXPECT_EQ(Walk(psSECTION_ITERATOR(s, -1, anyKey | psLOOKUP_SKIP_OWN)), "a=1 b=2");
  EXPECT_EQ(Walk(psSECTION_ITERATOR(s, "lod", psLOOKUP_PREFIX)), "lod0=1 lod_far=2");
  EXPECT_EQ(Walk(psSECTION_ITERATOR(s, "a", 0)), "a=10");
  EXPECT_EQ(Walk(psSECTION_ITERATOR(s, psVALUE_KIND_SECTION, 0)), "sub=?");
  // Through the owner: o.t sees owner_base.t's entries too.
  EXPECT_EQ(Walk(psSECTION_ITERATOR(root.GetSection("o.t"), -1, anyKey)), "inherited=5 own=6");

  psSECTION_ITERATOR it(s, "a", 0);
  EXPECT_EQ(it.GetSection(), s);
  EXPECT_EQ(it.GetInt(0), 10);
  it.Next();
  EXPECT_TRUE(it.IsEnd());
  EXPECT_EQ(it.GetIndex(), -1);
  EXPECT_TRUE(it.GetValue().IsEmpty());
  it.Next();  // stays at the end
  EXPECT_TRUE(it.IsEnd());
  EXPECT_TRUE(psSECTION_ITERATOR().IsEnd());
}

TEST(PsStreamForms, SectionTextAndValuesRoundTrip) {
  apMEM_STREAM m;
  ASSERT_TRUE(m.Create(64, apSTREAM_READ | apSTREAM_WRITE));
  psSECTION s = ParseSheet("a = 1\nsub { t = \"x y\" }\nl = [1, 2.5]\n");
  psSectionSerializer()->Write(&s, m);
  psWriteValueBinary(m, psMakeIntValue(-5));
  psWriteValueBinary(m, psMakeStringValue("txt"));
  psWriteValueBinary(m, psMakeFloatValue(0.25f));
  psVALUE id(psTypeStrId());
  id.As<dsSTRID>() = dsStrIdFromCStr("an_id");
  psWriteValueBinary(m, id);
  psWriteValueBinary(m, psVALUE());
  int32_t unknownIndex = 40;
  apStreamWrite(unknownIndex, &m);
  m.SeekTo(0);

  psSECTION back;
  psSectionSerializer()->Read(&back, m);
  ASSERT_FALSE(back.IsNull());
  dsSTRING t1, t2;
  s.ToText(t1, false);
  back.ToText(t2, false);
  EXPECT_STREQ(t1.CStr(), t2.CStr());
  psVALUE v;
  psReadValueBinary(m, v);
  EXPECT_EQ(v.As<int32_t>(), -5);
  psReadValueBinary(m, v);
  EXPECT_STREQ(v.As<dsSTRING>().CStr(), "txt");
  psReadValueBinary(m, v);
  EXPECT_EQ(v.As<float>(), 0.25f);
  psReadValueBinary(m, v);
  EXPECT_EQ(v.As<dsSTRID>(), dsStrIdFromCStr("an_id"));
  int64_t before = m.GetPosition();
  psReadValueBinary(m, v);  // an empty value: only -1, the value stays
  EXPECT_EQ(m.GetPosition(), before + 4);
  psReadValueBinary(m, v);  // index 40: only the index is read
  EXPECT_EQ(v.As<dsSTRID>(), dsStrIdFromCStr("an_id"));
  EXPECT_EQ(m.GetPosition(), m.GetSize());
  psSECTION nullSection;
  EXPECT_FALSE(psSectionSerializer()->IsSet(&nullSection));

  // A text length past the end of the stream is refused.
  apMEM_STREAM bad;
  ASSERT_TRUE(bad.Create(16, apSTREAM_READ | apSTREAM_WRITE));
  int32_t huge = 1 << 30;
  apStreamWrite(huge, &bad);
  bad.SeekTo(0);
  psSECTION none = s;
  psReadSectionText(bad, none);
  EXPECT_TRUE(none.IsNull());
  EXPECT_TRUE(bad.HasError());
}

psVALUE VectorOf(std::initializer_list<psVALUE> elements) {
  psVALUE v(psTypeRefVector());
  for (const psVALUE &e : elements) v.As<psVALUE_ARRAY_HOLDER *>()->object->Add(e);
  return v;
}

const dsARRAY<psVALUE> &Elements(const psVALUE &v) { return *v.As<psVALUE_ARRAY_HOLDER *>()->object; }

apMEM_STREAM *StreamOf(const std::vector<int32_t> &words) {
  apMEM_STREAM *m = new apMEM_STREAM();
  EXPECT_TRUE(m->Create(64, apSTREAM_READ | apSTREAM_WRITE));
  for (int32_t w : words) apStreamWrite(w, m);
  m->SeekTo(0);
  return m;
}

TEST(PsStreamForms, VectorsAndParameterListsRoundTrip) {
  psVALUE list(psTypeParamList());
  list.As<ParamList>().Set(dsStrIdFromCStr("count"), psMakeIntValue(3));
  list.As<ParamList>().Set(dsStrIdFromCStr("inner"), VectorOf({psMakeFloatValue(2.5f), psVALUE()}));
  psVALUE v = VectorOf({psMakeIntValue(7), psMakeStringValue("x"), list});

  apMEM_STREAM m;
  ASSERT_TRUE(m.Create(64, apSTREAM_READ | apSTREAM_WRITE));
  psWriteValueBinary(m, VectorOf({psMakeIntValue(7)}));
  const int32_t expected[] = {psKIND_REF_VECTOR, 1, psKIND_INT, 7};
  ASSERT_EQ(m.GetSize(), static_cast<int64_t>(sizeof(expected)));
  EXPECT_EQ(memcmp(m.GetBuffer(), expected, sizeof(expected)), 0);
  psWriteValueBinary(m, v);
  psVALUE noStorage(psTypeRefVector());
  psSHARED_HOLDER<dsARRAY<psVALUE>> *holder = noStorage.As<psVALUE_ARRAY_HOLDER *>();
  noStorage.As<psVALUE_ARRAY_HOLDER *>() = nullptr;  // a vector without storage writes the count 0
  psWriteValueBinary(m, noStorage);
  noStorage.As<psVALUE_ARRAY_HOLDER *>() = holder;
  m.SeekTo(0);

  psVALUE back;
  psReadValueBinary(m, back);
  psReadValueBinary(m, back);
  ASSERT_FALSE(m.HasError());
  ASSERT_TRUE(back.IsType(psTypeRefVector()));
  const dsARRAY<psVALUE> &e = Elements(back);
  ASSERT_EQ(e.Length(), 3);
  EXPECT_EQ(e[0].As<int32_t>(), 7);
  EXPECT_STREQ(e[1].As<dsSTRING>().CStr(), "x");
  ASSERT_TRUE(e[2].IsType(psTypeParamList()));
  const ParamList &p = e[2].As<ParamList>();
  ASSERT_EQ(p.GetCount(), 2);
  EXPECT_EQ(p.GetEntries()[0].name, dsStrIdFromCStr("count"));
  EXPECT_EQ(p.GetEntries()[0].value.As<int32_t>(), 3);
  const dsARRAY<psVALUE> &inner = Elements(p.GetEntries()[1].value);
  ASSERT_EQ(inner.Length(), 2);
  EXPECT_EQ(inner[0].As<float>(), 2.5f);
  EXPECT_TRUE(inner[1].IsEmpty());
  psReadValueBinary(m, back);
  EXPECT_EQ(Elements(back).Length(), 0);
  EXPECT_EQ(m.GetPosition(), m.GetSize());
}

TEST(PsStreamForms, CorruptVectorsAndListsAreRefused) {
  std::vector<int32_t> deep;
  for (int i = 0; i < 200; ++i) deep.insert(deep.end(), {psKIND_REF_VECTOR, 1});
  deep.insert(deep.end(), {psKIND_INT, 1});
  struct Row {
    const char *what;
    std::vector<int32_t> words;
  } rows[] = {
      {"huge vector count", {psKIND_REF_VECTOR, 1 << 30}},
      {"negative vector count", {psKIND_REF_VECTOR, -1}},
      {"element cut short", {psKIND_REF_VECTOR, 2, psKIND_INT, 1, psKIND_INT}},
      {"huge list count", {psKIND_PARAM_LIST, 1 << 28, 0, 0}},
      {"key longer than the data", {psKIND_PARAM_LIST, 1, 1000, psKIND_INT, 5}},
      {"nesting without end", deep},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    apMEM_STREAM *m = StreamOf(row.words);
    psVALUE v = psMakeIntValue(42);
    psReadValueBinary(*m, v);
    EXPECT_TRUE(m->HasError());
    EXPECT_TRUE(v.IsType(psTypeInt()));  // the value is kept
    EXPECT_EQ(v.As<int32_t>(), 42);
    delete m;
  }
}

}  // namespace
