// Compact vector readers: arrays become descriptions with the leading
// components set, an empty array keeps the field's description, anything
// else is left to the ordinary reader.
#include <gtest/gtest.h>

#include <cstring>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/convert/ds_desc_fields.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl_game/values/kvl_game_vector_readers.h"
#include "testing/log_capture.h"

namespace {

// A vector description whose defaults tell untouched components apart.
struct VEC : dsDESC {
  explicit VEC(int32_t n) : axes(n) {}
  float x = 0.5f, y = 0.5f, z = 9.0f;
  int32_t axes;
  void LoadPs(const psSECTION &s) override {
    psReadFloatField(x, s.Find("x"));
    psReadFloatField(y, s.Find("y"));
    if (axes == 3) psReadFloatField(z, s.Find("z"));
  }
  void LoadJson(const dsJSON &j) override {
    Member(j, "x", x);
    Member(j, "y", y);
    if (axes == 3) Member(j, "z", z);
  }
  static void Member(const dsJSON &j, const char *key, float &out) {
    const dsJSON v = j.Get(key);
    float f = 0.0f;
    if (!v.IsNull() && v.TryGetFloat(f)) out = f;
  }
};
struct VEC3 : VEC {
  VEC3() : VEC(3) {}
  const char *GetTypeName() const override { return "Vector3d"; }
};
struct VEC2 : VEC {
  VEC2() : VEC(2) {}
  const char *GetTypeName() const override { return "Vector2d"; }
};

class KvlGameVectorReaders : public LogFixture {
protected:
  void SetUp() override {
    Start();
    ASSERT_TRUE(library.RegisterClassOf<VEC3>("Vector3d", "null"));
    ASSERT_TRUE(library.RegisterClassOf<VEC2>("Vector2d", "null"));
  }
  static psVALUE Array(std::initializer_list<float> values) {
    psARRAY a;
    a.Create();
    for (float v : values) a.Append(psMakeFloatValue(v));
    return psVALUE::FromArray(a);
  }
  resDESC_LIBRARY library{"test", ".tst", false, false};
};

TEST_F(KvlGameVectorReaders, PropertySheetArraysSetTheLeadingComponents) {
  struct CASE {
    std::initializer_list<float> values;
    int32_t axes;
    float x, y, z;
  } cases[] = {
      {{1, 2}, 3, 1, 2, 9},        // z keeps its default
      {{1, 2, 3, 4}, 3, 1, 2, 3},  // the fourth is ignored
      {{4, 5, 6}, 2, 4, 5, 9},     // a 2-D vector takes two
      {{7}, 2, 7, 0.5f, 9},
  };
  for (const CASE &c : cases) {
    const char *cls = c.axes == 3 ? "Vector3d" : "Vector2d";
    apREF_PTR<dsDESC> d = kvlGameVectorDescFromPs(&library, cls, c.axes, Array(c.values), nullptr);
    ASSERT_TRUE(d) << cls;
    ASSERT_STREQ(d->GetTypeName(), cls);
    auto *v = static_cast<VEC *>(d.Get());
    EXPECT_EQ(v->x, c.x);
    EXPECT_EQ(v->y, c.y);
    EXPECT_EQ(v->z, c.z);
  }
}

TEST_F(KvlGameVectorReaders, EmptyArrayKeepsTheCurrentAndOtherValuesAreLeftAlone) {
  auto current = apREF_PTR<dsDESC>::Adopt(new VEC3());
  EXPECT_EQ(kvlGameVectorDescFromPs(&library, "Vector3d", 3, Array({}), current.Get()).Get(), current.Get());
  EXPECT_EQ(current->GetRefCount(), 1) << "the returned reference was counted and has gone";
  EXPECT_FALSE(kvlGameVectorDescFromPs(&library, "Vector3d", 3, psMakeFloatValue(1), current.Get()));
  psSECTION section;
  section.Create();
  EXPECT_FALSE(kvlGameVectorDescFromPs(&library, "Vector3d", 3, psVALUE::FromSection(section), current.Get()));

  EXPECT_EQ(kvlGameVectorDescFromJson(&library, "Vector2d", 2, dsJSON::MakeArray(), current.Get()).Get(),
            current.Get());
  EXPECT_FALSE(kvlGameVectorDescFromJson(&library, "Vector2d", 2, dsJSON::MakeObject(), current.Get()));
  EXPECT_FALSE(kvlGameVectorDescFromJson(&library, "Vector2d", 2, dsJSON(), current.Get()));
}

TEST_F(KvlGameVectorReaders, JsonArraysSetTheLeadingComponents) {
  dsJSON three = dsJSON::Parse("[4, 5, 6]", nullptr);
  apREF_PTR<dsDESC> d2 = kvlGameVectorDescFromJson(&library, "Vector2d", 2, three, nullptr);
  ASSERT_TRUE(d2);
  auto *v2 = static_cast<VEC *>(d2.Get());
  EXPECT_EQ(v2->x, 4.0f);
  EXPECT_EQ(v2->y, 5.0f);

  apREF_PTR<dsDESC> d3 = kvlGameVectorDescFromJson(&library, "Vector3d", 3, dsJSON::Parse("[1]", nullptr), nullptr);
  ASSERT_TRUE(d3);
  auto *v3 = static_cast<VEC *>(d3.Get());
  EXPECT_EQ(v3->x, 1.0f);
  EXPECT_EQ(v3->y, 0.5f);
  EXPECT_EQ(v3->z, 9.0f);
}

TEST_F(KvlGameVectorReaders, UnknownClassAnswersNothingAndSaysWhy) {
  resDESC_LIBRARY empty{"none", ".non", false, false};
  EXPECT_FALSE(kvlGameVectorDescFromPs(&empty, "Vector3d", 3, Array({1, 2, 3}), nullptr));
  apLogUpdateIfReady();
  ASSERT_FALSE(capture->records.empty());
  EXPECT_EQ(capture->records.back().text, "A compact Vector3d value can't be read: the description class is unknown");
}

}  // namespace
