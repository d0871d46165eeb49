// The spline script classes reached from compiled script source: objects made
// from descriptions evaluate as their descriptions do, a scalable spline
// rescales its source and refuses what it cannot scale, and a spline object
// saves a description that the library reads back.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "common/ap/ps/ps_section.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/library/res_desc_library.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"
#include "kvl_game/binding/kvl_game_desc_holder.h"
#include "kvl_game/desc/kvl_game_desc_object.h"
#include "kvl_game/values/kvl_game_spline_classes.h"
#include "kvl_game/values/kvl_game_splines.h"
#include "kvl_game_runtime_test_util.h"

namespace {

const char kSource[] = R"(
native class SplineKeyValue
  native var key : float
  native var value : float
end

class Spline1d
  native func GetValue(x : float) : float
  native func GetMaxArgument() : float
  native func GetMinArgument() : float
  native func GetKeyPoints() : array<SplineKeyValue>
end

class SplineLinear1d : Spline1d
end
class SplineCurve1d : Spline1d
end
class SplineBezier1d : Spline1d
end
class SplineScalable1d : Spline1d
  native var source : Spline1d
  native var argScale : float
  native var valScale : float
end

class Weapon
  [editor] var falloff : SplineLinear1d
  [editor] var ramp : Spline1d
  func Falloff(x : float) : float
    return falloff.GetValue(x)
  end
  func Ramp(x : float) : float
    return ramp.GetValue(x)
  end
end

class Program
  func Value(s : Spline1d, x : float) : float
    return s.GetValue(x)
  end
  func MaxArg(s : Spline1d) : float
    return s.GetMaxArgument()
  end
  func MinArg(s : Spline1d) : float
    return s.GetMinArgument()
  end
  func KeyCount(s : Spline1d) : int
    return s.GetKeyPoints().Count()
  end
  func Key(s : Spline1d, i : int) : float
    return s.GetKeyPoints()[i].key
  end
  func KeyValue(s : Spline1d, i : int) : float
    return s.GetKeyPoints()[i].value
  end
  func KeysAreNull(s : Spline1d) : bool
    return s.GetKeyPoints() == null
  end
  func Scaled(src : Spline1d, a : float, v : float) : SplineScalable1d
    var s = new SplineScalable1d
    s.source = src
    s.argScale = a
    s.valScale = v
    return s
  end
  func Unscaled() : SplineScalable1d
    return new SplineScalable1d
  end
  func Factors(s : SplineScalable1d) : float
    return s.argScale * 10.0 + s.valScale
  end
  func Plain() : Spline1d
    return new Spline1d
  end
  func Link(s : SplineScalable1d, src : Spline1d) : int
    s.source = src
    return 0
  end
end
)";

template <class CURVE>
void Fill(CURVE &c, std::initializer_list<std::pair<float, float>> keys) {
  c.Resize(static_cast<int32_t>(keys.size()));
  int32_t i = 0;
  for (const auto &k : keys) c.SetKey(i++, k.first, k.second);
}

apREF_PTR<kvlSPLINE_LINEAR_DESC> Linear(std::initializer_list<std::pair<float, float>> keys, float scale = 1.0f) {
  auto d = apREF_PTR<kvlSPLINE_LINEAR_DESC>::Adopt(new kvlSPLINE_LINEAR_DESC());
  d->spline = new m3dSHARED_SCALAR_CURVE();
  Fill(*d->spline, keys);
  d->argumentScale = scale;
  return d;
}

class KvlGameSplineClasses : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    ASSERT_TRUE(kvlTestMakeProgram(sys, nullptr, "splines", kSource, program));
  }
  void TearDown() override {
    program.Reset();
    KvlGameRuntimeFixture::TearDown();
  }

  // Calls a Program function that must succeed and returns its float (ints
  // and bools as floats).
  float Run(const char *name, std::vector<kvlVAL> args) {
    kvlVAL r;
    kvlClearNativeError();
    EXPECT_FALSE(Call(program, name, std::move(args), &r)) << name << ": " << Pending();
    if (r.GetTag() == kvlVAL_INT) return float(r.GetInt());
    if (r.GetTag() == kvlVAL_BOOL) return r.GetBool() ? 1.0f : 0.0f;
    return r.GetTag() == kvlVAL_FLOAT ? r.GetFloat() : std::numeric_limits<float>::quiet_NaN();
  }
  // Calls a Program function that must fail and returns the raised text.
  std::string Fails(const char *name, std::vector<kvlVAL> args) {
    kvlVAL r;
    kvlClearNativeError();
    EXPECT_TRUE(Call(program, name, std::move(args), &r)) << name;
    std::string message = Pending();
    kvlClearNativeError();
    return message;
  }
  kvlOBJ_REF Object(const char *name, std::vector<kvlVAL> args) {
    kvlVAL r;
    kvlClearNativeError();
    EXPECT_FALSE(Call(program, name, std::move(args), &r)) << name << ": " << Pending();
    return r.GetTag() == kvlVAL_OBJECT ? r.GetObjRef() : kvlOBJ_REF();
  }

  // The pending error's text, empty when none is pending.
  static std::string Raised() { return kvlGetNativeError().code != kvlERROR_NONE ? Pending() : std::string(); }

  kvlOBJ_REF program;
};

TEST_F(KvlGameSplineClasses, ObjectsMadeFromDescriptionsEvaluateThroughSpline1d) {
  // Keys (0, 0), (10, 100) stretched to twice their arguments.
  auto linear = Linear({{0, 0}, {10, 100}}, 2.0f);
  kvlOBJ_REF s = kvlGameSplineFromDesc(linear.Get());
  ASSERT_FALSE(s.IsNull());
  EXPECT_FLOAT_EQ(Run("Value", {Obj(s), Float(10)}), 50.0f);
  EXPECT_FLOAT_EQ(Run("MaxArg", {Obj(s)}), 20.0f);
  EXPECT_FLOAT_EQ(Run("MinArg", {Obj(s)}), 0.0f);
  EXPECT_FLOAT_EQ(Run("KeyCount", {Obj(s)}), 2.0f);
  EXPECT_FLOAT_EQ(Run("Key", {Obj(s), Int(1)}), 10.0f) << "keys are handed out unscaled";
  EXPECT_FLOAT_EQ(Run("KeyValue", {Obj(s), Int(1)}), 100.0f);
  EXPECT_FLOAT_EQ(kvlGameSplineOf(s)->GetArgument(50.0f), 10.0f);

  auto smooth = apREF_PTR<kvlSPLINE_CURVE_DESC>::Adopt(new kvlSPLINE_CURVE_DESC());
  smooth->spline = new m3dSHARED_CUBIC_CURVE();
  Fill(*smooth->spline, {{0, 0}, {1, 1}, {2, 0}});
  kvlOBJ_REF c = kvlGameSplineFromDesc(smooth.Get());
  ASSERT_FALSE(c.IsNull());
  EXPECT_NEAR(Run("Value", {Obj(c), Float(1)}), 1.0f, 1e-5f);
  EXPECT_NEAR(Run("Value", {Obj(c), Float(0.5f)}), Run("Value", {Obj(c), Float(1.5f)}), 1e-5f);
  EXPECT_FLOAT_EQ(kvlGameSplineOf(c)->GetArgument(0.5f), -1.0f) << "the smooth kind has no inverse";

  auto bezier = apREF_PTR<kvlSPLINE_BEZIER_DESC>::Adopt(new kvlSPLINE_BEZIER_DESC());
  Fill(bezier->spline, {{0, 10}, {1, 0}});
  kvlOBJ_REF b = kvlGameSplineFromDesc(bezier.Get());
  ASSERT_FALSE(b.IsNull());
  EXPECT_FLOAT_EQ(Run("Value", {Obj(b), Float(0.5f)}), 5.0f);
  EXPECT_FLOAT_EQ(kvlGameSplineOf(b)->GetArgument(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(Run("KeyCount", {Obj(b)}), 2.0f);

  // The objects hold their descriptions: dropping the test's references
  // leaves them working.
  linear.Reset();
  EXPECT_FLOAT_EQ(Run("Value", {Obj(s), Float(5)}), 25.0f);
}

TEST_F(KvlGameSplineClasses, SplinesWithoutKeysOrOfTheBaseClassAnswerTheirDefaults) {
  kvlOBJ_REF plain = Object("Plain", {});
  ASSERT_FALSE(plain.IsNull());
  EXPECT_FLOAT_EQ(Run("Value", {Obj(plain), Float(3)}), -1.0f);
  EXPECT_FLOAT_EQ(Run("MaxArg", {Obj(plain)}), 0.0f);
  EXPECT_FLOAT_EQ(Run("KeyCount", {Obj(plain)}), 0.0f) << "an empty array, never null";

  auto empty = apREF_PTR<kvlSPLINE_LINEAR_DESC>::Adopt(new kvlSPLINE_LINEAR_DESC());
  kvlOBJ_REF s = kvlGameSplineFromDesc(empty.Get());
  ASSERT_FALSE(s.IsNull());
  EXPECT_FLOAT_EQ(Run("Value", {Obj(s), Float(3)}), 0.0f);
  EXPECT_FLOAT_EQ(Run("MaxArg", {Obj(s)}), 0.0f);
  EXPECT_FLOAT_EQ(Run("MinArg", {Obj(s)}), 0.0f);
  EXPECT_FLOAT_EQ(Run("KeyCount", {Obj(s)}), 0.0f);
}

TEST_F(KvlGameSplineClasses, ScalableSplineRescalesItsSourceAndSeesChangesAtOnce) {
  auto linear = Linear({{0, 0}, {10, 14}});
  kvlOBJ_REF src = kvlGameSplineFromDesc(linear.Get());
  kvlOBJ_REF s = Object("Scaled", {Obj(src), Float(2), Float(3)});
  ASSERT_FALSE(s.IsNull());
  EXPECT_FLOAT_EQ(Run("Factors", {Obj(s)}), 23.0f);
  // The source's value at 5 is 7.
  EXPECT_FLOAT_EQ(Run("Value", {Obj(s), Float(10)}), 21.0f);
  EXPECT_FLOAT_EQ(Run("MaxArg", {Obj(s)}), 20.0f);
  EXPECT_FLOAT_EQ(Run("Key", {Obj(s), Int(1)}), 10.0f) << "the source's keys, unscaled";
  EXPECT_FLOAT_EQ(kvlGameSplineOf(s)->GetArgument(21.0f), 10.0f);

  // A scalable spline over a scalable spline.
  kvlOBJ_REF outer = Object("Scaled", {Obj(s), Float(0.5f), Float(1)});
  EXPECT_FLOAT_EQ(Run("Value", {Obj(outer), Float(5)}), 21.0f);

  kvlGetNative<kvlSPLINE_HOST>(s)->spline->AsScalable()->valScale = 1.0f;
  EXPECT_FLOAT_EQ(Run("Value", {Obj(outer), Float(5)}), 7.0f);
}

TEST_F(KvlGameSplineClasses, ScalableSplineRefusesWhatItCannotScale) {
  auto linear = Linear({{0, 0}, {10, 10}});
  kvlOBJ_REF src = kvlGameSplineFromDesc(linear.Get());

  kvlOBJ_REF unset = Object("Unscaled", {});
  EXPECT_FLOAT_EQ(Run("Factors", {Obj(unset)}), 11.0f) << "both factors start at 1";
  EXPECT_EQ(Fails("Value", {Obj(unset), Float(1)}), "Source spline is not set");
  EXPECT_EQ(Fails("MaxArg", {Obj(unset)}), "Source spline is not set");
  EXPECT_EQ(Fails("MinArg", {Obj(unset)}), "Source spline is not set");
  EXPECT_FLOAT_EQ(Run("KeysAreNull", {Obj(unset)}), 1.0f) << "no keys and no error without a source";

  struct CASE {
    float arg, val;
    const char *valueError;     // of GetValue, empty when it answers
    const char *argumentError;  // of GetArgument
    const char *maxError;       // of GetMaxArgument
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const CASE cases[] = {
      {0.0f, 1.0f, "Argument factor can't be zero", "", ""},
      {5e-7f, 1.0f, "Argument factor can't be zero", "", ""},
      {1.0f, 0.0f, "", "Value factor can't be zero", ""},
      {nan, 1.0f, "Argument factor must be a finite number", "Argument factor must be a finite number",
       "Argument factor must be a finite number"},
      {inf, 1.0f, "Argument factor must be a finite number", "Argument factor must be a finite number",
       "Argument factor must be a finite number"},
      {1.0f, inf, "Value factor must be a finite number", "Value factor must be a finite number", ""},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(testing::Message() << "argScale " << c.arg << ", valScale " << c.val);
    kvlOBJ_REF s = Object("Scaled", {Obj(src), Float(c.arg), Float(c.val)});
    kvlSPLINE_1D *spline = kvlGameSplineOf(s);
    ASSERT_NE(spline, nullptr);
    if (*c.valueError) EXPECT_EQ(Fails("Value", {Obj(s), Float(4)}), c.valueError);
    else EXPECT_TRUE(std::isfinite(Run("Value", {Obj(s), Float(4)})));
    if (*c.maxError) {
      EXPECT_EQ(Fails("MaxArg", {Obj(s)}), c.maxError);
    } else {
      EXPECT_FLOAT_EQ(Run("MaxArg", {Obj(s)}), 10.0f * c.arg) << "the maximum is scaled, zero included";
    }
    kvlClearNativeError();
    const float argument = spline->GetArgument(4.0f);
    if (*c.argumentError) {
      EXPECT_EQ(Raised(), c.argumentError);
      EXPECT_EQ(argument, 0.0f);
    } else {
      EXPECT_EQ(Raised(), "");
    }
    kvlClearNativeError();
  }
}

TEST_F(KvlGameSplineClasses, SourceChainLeadingBackIsRefusedNotFollowed) {
  kvlOBJ_REF a = Object("Unscaled", {});
  kvlOBJ_REF b = Object("Scaled", {Obj(a), Float(1), Float(1)});
  Run("Link", {Obj(a), Obj(b)});
  EXPECT_EQ(Fails("Value", {Obj(a), Float(1)}), "Source spline leads back to itself");
  EXPECT_EQ(Fails("MaxArg", {Obj(b)}), "Source spline leads back to itself");
  // Breaking the loop lets both objects go.
  Run("Link", {Obj(a), Null()});
  EXPECT_EQ(Fails("Value", {Obj(b), Float(1)}), "Source spline is not set");
}

TEST_F(KvlGameSplineClasses, SavedSplineObjectsReadBackAsTheSameCurve) {
  auto linear = Linear({{0, 1}, {4, 9}, {6, 3}}, 2.0f);
  kvlOBJ_REF s = kvlGameSplineFromDesc(linear.Get());
  resDESC_LIBRARY *library = resGetKvoDescLibrary();

  dsJSON json;
  ASSERT_TRUE(kvlGameSaveSplineJson(s, json));
  apREF_PTR<dsDESC> fromJson = library->ReadDescFromJson(json);
  ASSERT_TRUE(fromJson);
  kvlOBJ_REF back = kvlGameSplineFromDesc(fromJson.Get());
  ASSERT_FALSE(back.IsNull());

  psSECTION ps;
  ASSERT_TRUE(kvlGameSaveSplinePs(s, ps));
  apREF_PTR<dsDESC> fromPs = library->ReadDescFromPs(ps, "SplineLinear1d", nullptr);
  ASSERT_TRUE(fromPs);
  kvlOBJ_REF backPs = kvlGameSplineFromDesc(fromPs.Get());
  ASSERT_FALSE(backPs.IsNull());

  for (float x : {-1.0f, 3.0f, 9.5f, 20.0f}) {
    EXPECT_FLOAT_EQ(Run("Value", {Obj(back), Float(x)}), Run("Value", {Obj(s), Float(x)})) << x;
    EXPECT_FLOAT_EQ(Run("Value", {Obj(backPs), Float(x)}), Run("Value", {Obj(s), Float(x)})) << x;
  }
  EXPECT_FLOAT_EQ(Run("MaxArg", {Obj(back)}), 12.0f);

  kvlOBJ_REF plain = Object("Plain", {});
  EXPECT_FALSE(kvlGameSaveSplineJson(plain, json)) << "a spline without a description has nothing to save";
}

// A spline field of a script-bound description: the section is read as the
// spline description it names (or as the field's own kind), and the object
// made from the description evaluates through it.
TEST_F(KvlGameSplineClasses, SplineFieldsOfDescriptionsEvaluateInTheirObjects) {
  psSECTION curve;
  Linear({{0, 0}, {10, 100}}, 2.0f)->SavePs(curve);
  psSECTION typed;
  Linear({{0, 1}, {1, 3}})->SavePs(typed);
  typed.SetKeyValue("__type", psMakeStringValue("SplineLinear1d"));
  psSECTION sheet;
  sheet.Create();
  sheet.SetKeyValue("kvlClass", psMakeStringValue("Weapon"));
  sheet.SetKeyValue("falloff", psVALUE::FromSection(curve));
  sheet.SetKeyValue("ramp", psVALUE::FromSection(typed));
  auto d = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  d->LoadPs(sheet);
  ASSERT_TRUE(d->bound);
  kvlOBJ_REF weapon = gsKvlCreateObjectFromDesc(d.Get());
  ASSERT_FALSE(weapon.IsNull());
  kvlVAL r;
  kvlClearNativeError();
  ASSERT_FALSE(Call(weapon, "Falloff", {Float(10)}, &r)) << Pending();
  EXPECT_FLOAT_EQ(r.GetFloat(), 50.0f);
  ASSERT_FALSE(Call(weapon, "Ramp", {Float(0.5f)}, &r)) << Pending();
  EXPECT_FLOAT_EQ(r.GetFloat(), 2.0f);

  // The same from JSON.
  auto j = apREF_PTR<gsDESC_OBJECT>::Adopt(new gsDESC_OBJECT());
  ASSERT_TRUE(j->FindClass("Weapon", false));
  j->bound = true;
  j->LoadJson(dsJSON::Parse(R"({"falloff": {"spline": [0, 0, 10, 100], "argumentScale": 2},
                                "ramp": {"__type": "SplineCurve1d", "spline": [0, 1, 1, 3]}})",
                            nullptr));
  kvlOBJ_REF fromJson = gsKvlCreateObjectFromDesc(j.Get());
  ASSERT_FALSE(fromJson.IsNull());
  ASSERT_FALSE(Call(fromJson, "Falloff", {Float(10)}, &r)) << Pending();
  EXPECT_FLOAT_EQ(r.GetFloat(), 50.0f);
  ASSERT_FALSE(Call(fromJson, "Ramp", {Float(1)}, &r)) << Pending();
  EXPECT_FLOAT_EQ(r.GetFloat(), 3.0f);
}

TEST_F(KvlGameSplineClasses, DescriptionOfAnotherKindIsRefused) {
  auto linear = Linear({{0, 0}, {1, 1}});
  kvlOBJ_REF s = kvlGameSplineFromDesc(linear.Get());
  auto smooth = apREF_PTR<kvlSPLINE_CURVE_DESC>::Adopt(new kvlSPLINE_CURVE_DESC());
  smooth->AddRef();
  kvlGameSplineOf(s)->AsDescHolder()->AttachDescRef(smooth.Get());
  EXPECT_EQ(smooth->GetRefCount(), 1) << "the refused reference is dropped";
  EXPECT_FLOAT_EQ(Run("Value", {Obj(s), Float(0.5f)}), 0.5f) << "the linear description stays";
  EXPECT_EQ(Logged("kvl/errors").back(), "A SplineCurve1d description can't back a SplineLinear1d spline");

  dsDESC other;
  EXPECT_TRUE(kvlGameSplineFromDesc(&other).IsNull());
}

}  // namespace
