// The math value classes and globals reached from compiled script source:
// the script declares the native class and functions as a game module does,
// and the library's binders give them their native bodies.
#include <gtest/gtest.h>

#include <string>

#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl_game_runtime_test_util.h"

namespace {

const char kSource[] = R"(
native class Vector3d
  native var x : float
  native var y : float
  native var z : float
end

native func Vector3dCreate(x : float, y : float, z : float) : Vector3d
native func Vector3dSubtract(v1 : Vector3d, v2 : Vector3d) : Vector3d
native func Vector3dLength(v : Vector3d) : float

class Program
  func Distance() : float
    var a = Vector3dCreate(4.0, 1.0, 3.0)
    var b = Vector3dCreate(1.0, 1.0, -1.0)
    var d = Vector3dSubtract(a, b)
    return Vector3dLength(d) + d.y
  end
  func FromNull() : float
    var a = Vector3dCreate(1.0, 2.0, 3.0)
    var d = Vector3dSubtract(a, null)
    return 1.0
  end
end
)";

class KvlGameScriptMath : public KvlGameRuntimeFixture {};

TEST_F(KvlGameScriptMath, CompiledScriptCallsTheVectorGlobals) {
  kvlOBJ_REF program;
  ASSERT_TRUE(kvlTestMakeProgram(sys, nullptr, "scriptmath", kSource, program));

  kvlVAL result;
  ASSERT_FALSE(Call(program, "Distance", {}, &result)) << Pending();
  ASSERT_EQ(result.GetTag(), kvlVAL_FLOAT);
  EXPECT_FLOAT_EQ(result.GetFloat(), 5.0f);

  kvlClearNativeError();
  EXPECT_TRUE(Call(program, "FromNull", {}, &result));
  EXPECT_NE(Pending().find("v2 is NULL"), std::string::npos) << Pending();
  kvlClearNativeError();
  program.Reset();
}

}  // namespace
