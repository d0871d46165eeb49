// Debug variables reached from compiled script source: the name and tooltip
// are kept, every typed accessor is inert, and the step's two key-only
// global functions answer as declared.
#include <gtest/gtest.h>

#include <string>

#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl_game/debug/kvl_game_dbg_vars.h"
#include "kvl_game_runtime_test_util.h"

namespace {

const char kSource[] = R"(
native class Color
  native var r : float
  native var g : float
  native var b : float
  native var a : float
end

class DbgVarBase
  native var name : string
  native var tooltip : string
end
class DbgVarBool : DbgVarBase
  native func Get() : bool
  native func Set(v : bool)
end
class DbgVarFloat : DbgVarBase
  native func Get() : float
  native func Set(v : float)
end
class DbgVarInt : DbgVarBase
  native func Get() : int
  native func Set(v : int)
end
class DbgVarEnum : DbgVarBase
  native func Get() : int
  native func Set(v : int)
end
class DbgVarString : DbgVarBase
  native func Get() : string
  native func Set(v : string)
end
class DbgVarTrigger : DbgVarBase
  native func Get() : bool
  native func Set(v : bool)
  event OnTriggered()
end
class DbgVarStringList : DbgVarBase
  native func Get() : string
  native func Set(v : string)
  native func GetList() : array<string>
end
class DbgVarColor : DbgVarBase
  native func Get() : Color
  native func Set(v : Color)
end

class Program
  func Bool() : bool
    var v = new DbgVarBool
    v.Set(true)
    return v.Get()
  end
  func Float() : float
    var v = new DbgVarFloat
    v.Set(2.5)
    return v.Get()
  end
  func Int() : int
    var v = new DbgVarInt
    v.Set(5)
    return v.Get()
  end
  func Enum() : int
    var v = new DbgVarEnum
    v.Set(3)
    return v.Get()
  end
  func Str() : string
    var v = new DbgVarString
    v.Set("fast")
    return v.Get()
  end
  func Trigger() : bool
    var v = new DbgVarTrigger
    v.Set(true)
    return v.Get()
  end
  func ListItem() : string
    var v = new DbgVarStringList
    v.Set("one")
    return v.Get()
  end
  func ListCount() : int
    var v = new DbgVarStringList
    return v.GetList().Count() + v.GetList().Count()
  end
  func ColorSum() : float
    var v = new DbgVarColor
    var c = v.Get()
    v.Set(c)
    return c.r + c.g + c.b + c.a
  end
  func ColorsDistinct() : bool
    var v = new DbgVarColor
    var c = v.Get()
    c.r = 1.0
    return v.Get() != c and v.Get().r == 0.0
  end
  func Names() : string
    var v = new DbgVarFloat
    var fresh = "[" + v.name + "|" + v.tooltip + "]"
    v.name = "speed"
    v.tooltip = "metres per second"
    return fresh + v.name + "|" + v.tooltip
  end
end
)";

class KvlGameDbgVars : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    ASSERT_TRUE(kvlTestMakeProgram(sys, nullptr, "dbgvars", kSource, program));
  }
  void TearDown() override {
    program.Reset();
    KvlGameRuntimeFixture::TearDown();
  }

  kvlOBJ_REF program;
};

TEST_F(KvlGameDbgVars, TypedAccessorsForgetWhatIsSetAndAnswerZero) {
  const struct {
    const char *function;
    std::string expected;
  } cases[] = {
      {"Bool", "false"},          {"Float", "0"},          {"Int", "0"},
      {"Enum", "0"},              {"Str", "''"},           {"Trigger", "false"},
      {"ListItem", "''"},         {"ListCount", "0"},      {"ColorSum", "0"},
      {"ColorsDistinct", "true"}, {"Names", "'[|]speed|metres per second'"},
  };
  for (const auto &c : cases) {
    kvlVAL result;
    kvlClearNativeError();
    ASSERT_FALSE(Call(program, c.function, {}, &result)) << c.function << ": " << Pending();
    EXPECT_EQ(Show(result), c.expected) << c.function;
  }
}

TEST_F(KvlGameDbgVars, KeyOnlyGlobalsAnswerNullAndTakeAnyArgument) {
  kvlVAL result;
  ASSERT_FALSE(CallGlobal("DbgVarNullObject", {}, &result, 0x171186d0u)) << Pending();
  ASSERT_EQ(result.GetTag(), kvlVAL_OBJECT);
  EXPECT_TRUE(result.GetObjRef().IsNull());

  EXPECT_FALSE(CallGlobal("DbgVarIgnore", {Str("anything")}, nullptr, 0x03267848u)) << Pending();
  EXPECT_FALSE(CallGlobal("DbgVarIgnore", {Int(7)}, nullptr, 0x03267848u)) << Pending();
}

}  // namespace
