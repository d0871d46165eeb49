// Spline descriptions: evaluation at the edges of their keys, the inverse,
// scaling, and binary forms read back by their own readers.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_json.h"
#include "kvl_game/values/kvl_game_splines.h"

namespace {

template <class CURVE>
void Fill(CURVE &c, std::initializer_list<std::pair<float, float>> keys) {
  c.Resize(static_cast<int32_t>(keys.size()));
  int32_t i = 0;
  for (const auto &k : keys) c.SetKey(i++, k.first, k.second);
}

template <class CURVE>
CURVE *Make(std::initializer_list<std::pair<float, float>> keys) {
  CURVE *c = new CURVE();
  Fill(*c, keys);
  return c;
}

struct LinearCase {
  const char *what;
  std::initializer_list<std::pair<float, float>> keys;
  float x;
  float expected;
};

TEST(KvlSplines, LinearValuesAtTheEdges) {
  const LinearCase cases[] = {
      {"below the first key", {{0, 0}, {10, 100}}, -5, 0},
      {"above the last key", {{0, 0}, {10, 100}}, 50, 100},
      {"inside", {{0, 0}, {10, 100}}, 2.5f, 25},
      {"step at zero, at zero", {{0, 5}, {0, 7}}, 0, 5},
      {"step at zero, below", {{0, 5}, {0, 7}}, -1, 5},
      {"step at zero, above", {{0, 5}, {0, 7}}, 0.001f, 7},
      {"segment narrower than 1e-6", {{0, 5}, {5e-7f, 7}, {10, 7}}, 2.5e-7f, 5},
      {"single key", {{3, 9}}, 100, 9},
      {"no keys", {}, 1, 0},
  };
  for (const LinearCase &c : cases) {
    m3dCURVE_LINEAR curve;
    Fill(curve, c.keys);
    EXPECT_NEAR(kvlSplineLinearValue(curve, c.x), c.expected, 1e-5f) << c.what;
  }
}

TEST(KvlSplines, LinearInverseOfADecreasingCurve) {
  m3dCURVE_LINEAR curve;
  Fill(curve, {{0, 10}, {1, 0}});
  EXPECT_FLOAT_EQ(kvlSplineLinearArgument(curve, 10), 0);
  EXPECT_FLOAT_EQ(kvlSplineLinearArgument(curve, 0), 1);
  EXPECT_FLOAT_EQ(kvlSplineLinearArgument(curve, 5), 0.5f);
  EXPECT_FLOAT_EQ(kvlSplineLinearArgument(curve, 20), 0);
  EXPECT_FLOAT_EQ(kvlSplineLinearArgument(curve, -3), 1);
}

TEST(KvlSplines, ArgumentScaleStretchesTheArgumentNotTheKeys) {
  kvlSPLINE_LINEAR_DESC d;
  d.spline = Make<m3dSHARED_SCALAR_CURVE>({{0, 0}, {10, 100}});
  d.argumentScale = 2;
  EXPECT_FLOAT_EQ(d.GetValue(10), 50);
  EXPECT_FLOAT_EQ(d.GetMaxArgument(), 20);
  EXPECT_FLOAT_EQ(d.GetMinArgument(), 0);
  EXPECT_FLOAT_EQ(d.GetArgument(50), 10);
  EXPECT_FLOAT_EQ(d.Keys()->GetX(1), 10);
  kvlSPLINE_LINEAR_DESC empty;
  EXPECT_EQ(empty.GetValue(3), 0);
  EXPECT_EQ(empty.GetMaxArgument(), 0);
}

TEST(KvlSplines, SmoothCurvePassesThroughItsKeys) {
  kvlSPLINE_CURVE_DESC d;
  d.spline = Make<m3dSHARED_CUBIC_CURVE>({{0, 0}, {1, 1}, {2, 0}});
  EXPECT_NEAR(d.GetValue(1), 1, 1e-5f);
  EXPECT_NEAR(d.GetValue(0.5f), d.GetValue(1.5f), 1e-5f);
  EXPECT_GT(d.GetValue(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(d.GetValue(-1), 0);
  EXPECT_FLOAT_EQ(d.GetValue(3), 0);
  EXPECT_FLOAT_EQ(d.GetArgument(0.5f), -1);
}


template <class DESC>
bool RoundTrip(const DESC &from, DESC &to) {
  apMEM_STREAM out;
  out.Create(64, apSTREAM_WRITE);
  from.WriteBin(out);
  apMEM_STREAM in;
  in.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  return to.ReadBin(in);
}

TEST(KvlSplines, EachKindReadsBackWhatItSaved) {
  kvlSPLINE_LINEAR_DESC linear;
  linear.spline = Make<m3dSHARED_SCALAR_CURVE>({{0, 1}, {2, 5}, {4, 3}});
  linear.argumentScale = 1.5f;
  kvlSPLINE_LINEAR_DESC linearBack;
  ASSERT_TRUE(RoundTrip(linear, linearBack));
  ASSERT_NE(linearBack.spline, nullptr);
  EXPECT_EQ(linearBack.spline->keyCount, 3);
  EXPECT_FLOAT_EQ(linearBack.argumentScale, 1.5f);
  EXPECT_FLOAT_EQ(linearBack.GetValue(4.5f), linear.GetValue(4.5f));

  kvlSPLINE_CURVE_DESC smooth;
  smooth.spline = Make<m3dSHARED_CUBIC_CURVE>({{0, 0}, {1, 1}, {2, 0}, {3, 2}});
  kvlSPLINE_CURVE_DESC smoothBack;
  ASSERT_TRUE(RoundTrip(smooth, smoothBack));
  ASSERT_NE(smoothBack.spline, nullptr);
  EXPECT_FLOAT_EQ(smoothBack.GetValue(1.7f), smooth.GetValue(1.7f));

  kvlSPLINE_BEZIER_DESC bezier;
  Fill(bezier.spline, {{0, 0}, {1, 4}, {3, 2}, {6, 2}});
  bezier.argumentScale = 2;
  kvlSPLINE_BEZIER_DESC bezierBack;
  ASSERT_TRUE(RoundTrip(bezier, bezierBack));
  EXPECT_FLOAT_EQ(bezierBack.argumentScale, 2);
  ASSERT_GE(bezierBack.spline.keyCount, 4);
  for (float x : {0.0f, 1.0f, 2.5f, 5.0f, 9.0f, 12.0f}) EXPECT_NEAR(bezierBack.GetValue(x), bezier.GetValue(x), 1e-4f) << x;
  EXPECT_FLOAT_EQ(bezierBack.GetMaxArgument(), 12);
}

TEST(KvlSplines, AnotherKindsTagIsRefused) {
  kvlSPLINE_CURVE_DESC smooth;
  smooth.spline = Make<m3dSHARED_CUBIC_CURVE>({{0, 0}, {1, 1}});
  apMEM_STREAM out;
  out.Create(64, apSTREAM_WRITE);
  smooth.WriteBin(out);
  apMEM_STREAM in;
  in.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  kvlSPLINE_LINEAR_DESC linear;
  EXPECT_FALSE(linear.ReadBin(in));
  EXPECT_EQ(linear.spline, nullptr);
}

template <class DESC>
void JsonRoundTrip(const DESC &from, DESC &to) {
  dsJSON j;
  from.SaveJson(j);
  to.LoadJson(j);
}

TEST(KvlSplines, EachKindReadsBackItsJson) {
  kvlSPLINE_LINEAR_DESC linear;
  linear.spline = Make<m3dSHARED_SCALAR_CURVE>({{0, 1}, {2, 5}, {4, 3}});
  linear.argumentScale = 3;
  kvlSPLINE_LINEAR_DESC linearBack;
  JsonRoundTrip(linear, linearBack);
  ASSERT_NE(linearBack.spline, nullptr);
  EXPECT_EQ(linearBack.spline->keyCount, 3);
  EXPECT_FLOAT_EQ(linearBack.argumentScale, 3);
  EXPECT_FLOAT_EQ(linearBack.GetValue(3), linear.GetValue(3));

  kvlSPLINE_CURVE_DESC smooth;
  smooth.spline = Make<m3dSHARED_CUBIC_CURVE>({{0, 0}, {1, 1}, {2, 0}, {3, 2}});
  kvlSPLINE_CURVE_DESC smoothBack;
  JsonRoundTrip(smooth, smoothBack);
  ASSERT_NE(smoothBack.spline, nullptr);
  EXPECT_EQ(smoothBack.spline->keyCount, 4);
  EXPECT_FLOAT_EQ(smoothBack.GetValue(2.2f), smooth.GetValue(2.2f));

  kvlSPLINE_BEZIER_DESC bezier;
  Fill(bezier.spline, {{0, 0}, {1, 4}, {3, 2}});
  kvlSPLINE_BEZIER_DESC bezierBack;
  JsonRoundTrip(bezier, bezierBack);
  EXPECT_EQ(bezierBack.spline.keyCount, 3);
  EXPECT_FLOAT_EQ(bezierBack.GetValue(2), bezier.GetValue(2));
}

TEST(KvlSplines, EachKindReadsBackItsPropertySheet) {
  kvlSPLINE_CURVE_DESC smooth;
  smooth.spline = Make<m3dSHARED_CUBIC_CURVE>({{0, 0}, {1, 1}, {2, 0}, {3, 2}});
  smooth.argumentScale = 2;
  psSECTION saved;
  smooth.SavePs(saved);
  ASSERT_FALSE(saved.IsNull());
  kvlSPLINE_CURVE_DESC smoothBack;
  smoothBack.LoadPs(saved);
  ASSERT_NE(smoothBack.spline, nullptr);
  EXPECT_EQ(smoothBack.spline->keyCount, 4);
  EXPECT_FLOAT_EQ(smoothBack.argumentScale, 2);
  EXPECT_FLOAT_EQ(smoothBack.GetValue(2.6f), smooth.GetValue(2.6f));

  kvlSPLINE_LINEAR_DESC linear;
  linear.spline = Make<m3dSHARED_SCALAR_CURVE>({{0, 1}, {2, 5}});
  psSECTION linearSaved;
  linear.SavePs(linearSaved);
  kvlSPLINE_BEZIER_DESC asBezier;  // the kinds share the curve value form
  asBezier.LoadPs(linearSaved);
  EXPECT_EQ(asBezier.spline.keyCount, 2);
  EXPECT_FLOAT_EQ(asBezier.GetValue(1), 3);
}

TEST(KvlSplines, ZeroOrNonFiniteArgumentScaleIsRefused) {
  // A Bezier description in binary: tag, no class name, no knots, scale.
  const float scales[] = {0.0f, 1e-7f, -0.0f, std::nanf(""), INFINITY, -INFINITY, 3.0f};
  for (float scale : scales) {
    const bool good = scale == 3.0f;
    apMEM_STREAM out;
    out.Create(64, apSTREAM_WRITE);
    apStreamWrite(kvlSPLINE_BEZIER_TAG, &out);
    apStreamWrite(uint32_t(0), &out);
    apStreamWrite(int32_t(0), &out);
    apStreamWrite(scale, &out);
    apMEM_STREAM in;
    in.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
    kvlSPLINE_BEZIER_DESC fromBin;
    EXPECT_EQ(fromBin.ReadBin(in), good) << scale;
    EXPECT_FLOAT_EQ(fromBin.argumentScale, good ? 3.0f : 1.0f) << scale;

    kvlSPLINE_LINEAR_DESC fromJson;
    fromJson.argumentScale = 2;
    dsJSON j = dsJSON::MakeObject();
    j.Set("argumentScale", dsJSON::MakeFloat(scale));
    fromJson.LoadJson(j);
    EXPECT_FLOAT_EQ(fromJson.argumentScale, good ? 3.0f : 2.0f) << scale;
  }
}

// The binary form keeps the description's binding between the tag and the
// curve: a description without a class writes an empty class name there.
TEST(KvlSplines, BinaryFormCarriesTheBindingBeforeTheCurve) {
  kvlSPLINE_LINEAR_DESC linear;
  linear.spline = Make<m3dSHARED_SCALAR_CURVE>({{0, 1}, {2, 5}});
  apMEM_STREAM out;
  out.Create(64, apSTREAM_WRITE);
  linear.WriteBin(out);
  apMEM_STREAM in;
  in.Attach(out.GetBuffer(), static_cast<int32_t>(out.GetSize()), apSTREAM_READ);
  uint32_t tag = 0, nameLength = 99;
  int32_t keys = 0;
  apStreamRead(tag, &in);
  apStreamRead(nameLength, &in);
  apStreamRead(keys, &in);
  EXPECT_EQ(tag, kvlSPLINE_LINEAR_TAG);
  EXPECT_EQ(nameLength, 0u);
  EXPECT_EQ(keys, 2);
}

TEST(KvlSplines, CopiesShareOrDuplicateTheirKeys) {
  kvlSPLINE_LINEAR_DESC linear;
  linear.spline = Make<m3dSHARED_SCALAR_CURVE>({{0, 0}, {1, 1}});
  linear.argumentScale = 4;
  {
    kvlSPLINE_LINEAR_DESC copy;
    copy.spline = Make<m3dSHARED_SCALAR_CURVE>({{0, 9}});
    dsDescCopyOf<kvlSPLINE_LINEAR_DESC>(&copy, &linear);
    EXPECT_EQ(copy.spline, linear.spline);
    EXPECT_EQ(linear.spline->refCount, 2);
    EXPECT_FLOAT_EQ(copy.argumentScale, 4);
  }
  EXPECT_EQ(linear.spline->refCount, 1);  // the copy's reference went with it

  kvlSPLINE_BEZIER_DESC bezier;
  Fill(bezier.spline, {{0, 0}, {1, 1}});
  kvlSPLINE_BEZIER_DESC copy;
  dsDescCopyOf<kvlSPLINE_BEZIER_DESC>(&copy, &bezier);
  bezier.spline.SetKey(1, 1, 5);
  EXPECT_FLOAT_EQ(copy.GetValue(1), 1);
}

}  // namespace
