// NamedTimer and ObjectConstructor reached from compiled script source.
#include <gtest/gtest.h>

#include <string>

#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/binding/kvl_game_small_classes.h"
#include "kvl_game_runtime_test_util.h"

namespace {

const char kSource[] = R"(
class NamedTimer
  native func Start()
  native func Stop() : float
  native var name : string
end

class ObjectConstructor
  native func Construct() : NamedTimer
end

class Program
  func Timer() : string
    var t = new NamedTimer
    var before = "[" + t.name + "]"
    t.name = "frame"
    t.Start()
    return before + t.name + " " + t.Stop()
  end
  func Make(c : ObjectConstructor) : string
    var made = c.Construct()
    if made == null
      return "null"
    end
    return made.name
  end
  func NewConstructor() : ObjectConstructor
    return new ObjectConstructor
  end
end
)";

// A constructor that makes named timers.
class TIMER_MAKER : public kvlOBJECT_CONSTRUCTOR {
public:
  kvlOBJ_REF Construct() override {
    kvlOBJ<kvlNAMED_TIMER> t = kvlMakeObj<kvlNAMED_TIMER>();
    if (kvlNAMED_TIMER *host = t.Host()) host->name = "made";
    return t.ref;
  }
};

class KvlGameSmallClasses : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    ASSERT_TRUE(kvlTestMakeProgram(sys, nullptr, "small", kSource, program));
  }
  void TearDown() override {
    program.Reset();
    KvlGameRuntimeFixture::TearDown();
  }

  kvlOBJ_REF program;
};

TEST_F(KvlGameSmallClasses, NamedTimerKeepsItsNameAndMeasuresNothing) {
  kvlVAL r;
  ASSERT_FALSE(Call(program, "Timer", {}, &r)) << Pending();
  EXPECT_EQ(Show(r), "'[]frame 0'");
}

TEST_F(KvlGameSmallClasses, ConstructorMakesWhatItsNativeConstructorMakes) {
  kvlVAL made;
  ASSERT_FALSE(Call(program, "NewConstructor", {}, &made)) << Pending();
  kvlOBJ_REF constructor = made.GetObjRef();
  kvlVAL r;
  ASSERT_FALSE(Call(program, "Make", {Obj(constructor)}, &r)) << Pending();
  EXPECT_EQ(Show(r), "'null'") << "the base constructor makes nothing";

  kvlGetNative<kvlOBJECT_CONSTRUCTOR_HOST>(constructor)->SetConstructor(new TIMER_MAKER());
  ASSERT_FALSE(Call(program, "Make", {Obj(constructor)}, &r)) << Pending();
  EXPECT_EQ(Show(r), "'made'");
}

}  // namespace
