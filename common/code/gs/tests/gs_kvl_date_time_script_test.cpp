// DateTime and TimeInterval from compiled scripts: a module declaring the
// classes and the global functions natively is compiled from a buffer into the
// live system, and the functions of its Program call them; a declaration whose argument
// count differs from the native's is refused at binding and logged.
#include <string>

#include "gs/kvl/gs_kvl_date_time.h"
#include "kvl/pipeline/kvlp_codegen.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/tests/kvl_test_util.h"

namespace {

constexpr const char *kDeclarations = R"(
native class DateTime
  native func Cmp(other : DateTime) : int
end
native class TimeInterval
  native func TotalSeconds() : float
  native func TotalMilliseconds() : int
end
native func DateTimeNow() : DateTime
native func DateTimeAdd(time : DateTime, span : TimeInterval) : DateTime
native func DateTimeSub(time : DateTime, span : TimeInterval) : DateTime
native func DateTimeDiff(a : DateTime, b : DateTime) : TimeInterval
native func DateTimeIsEqual(a : DateTime, b : DateTime) : bool
native func TimeIntervalCmp(a : TimeInterval, b : TimeInterval) : int
native func DateTimeCmp(a : DateTime, b : DateTime) : int
native func TimeIntervalSec(seconds : float) : TimeInterval
native func TimeIntervalMs(ms : int) : TimeInterval
native func TimeIntervalMin(minutes : float) : TimeInterval
native func TimeIntervalAdd(a : TimeInterval, b : TimeInterval) : TimeInterval
)";

class GsKvlDateTimeScriptTest : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    script.sys = sys;
    ASSERT_TRUE(gsKvlDateTimeInit());
  }
  void TearDown() override {
    script.program.Reset();
    gsKvlDateTimeDone();
    KvlFixture::TearDown();
  }

  bool Compile(const std::string &text) { return script.Compile(text, "dates"); }
  // The named Program function's result; false (with `error`) when it can't be called.
  bool Run(const char *function, kvlVAL &result) { return script.Run(function, result); }

  kvlTEST_SCRIPT script{nullptr};
  std::string &error = script.error;
};

TEST_F(GsKvlDateTimeScriptTest, ScriptsCallTheGlobalsAndMembers) {
  const std::string text = std::string(kDeclarations) + R"(
class Program
  func Span() : int
    var a = TimeIntervalSec(1.5)
    var b = TimeIntervalMs(-200)
    return TimeIntervalAdd(a, b).TotalMilliseconds()
  end
  func Seconds() : float
    return TimeIntervalMs(2500).TotalSeconds()
  end
  func Minutes() : int
    return TimeIntervalMin(-0.75).TotalMilliseconds()
  end
  func Order() : int
    var start = DateTimeNow()
    var later = DateTimeAdd(start, TimeIntervalSec(60.0))
    return DateTimeCmp(later, start) * 10 + start.Cmp(later)
  end
  func Same() : bool
    var start = DateTimeNow()
    return DateTimeIsEqual(start, DateTimeAdd(start, TimeIntervalMs(0)))
  end
  func Signed() : int
    return TimeIntervalCmp(TimeIntervalMs(-1), TimeIntervalMs(1))
  end
  func Diff() : int
    var start = DateTimeNow()
    var earlier = DateTimeSub(start, TimeIntervalMs(750))
    return DateTimeDiff(start, earlier).TotalMilliseconds()
  end
end
)";
  ASSERT_TRUE(Compile(text)) << error;
  ASSERT_NE(gsKvlDateTimeClass().Get(), nullptr);  // bound when the module committed
  ASSERT_NE(gsKvlTimeIntervalClass().Get(), nullptr);

  const struct {
    const char *function;
    int32_t want;
  } ints[] = {{"Minutes", -45000}, {"Span", 1300}, {"Order", 10 - 1}, {"Diff", 750}, {"Signed", -1}};
  for (const auto &c : ints) {
    kvlVAL result;
    ASSERT_TRUE(Run(c.function, result)) << c.function << ": " << error;
    ASSERT_EQ(result.GetTag(), kvlVAL_INT) << c.function;
    EXPECT_EQ(result.GetInt(), c.want) << c.function;
  }
  kvlVAL same;
  ASSERT_TRUE(Run("Same", same)) << error;
  EXPECT_TRUE(same.GetBool());
  kvlVAL seconds;
  ASSERT_TRUE(Run("Seconds", seconds)) << error;
  EXPECT_FLOAT_EQ(seconds.GetFloat(), 2.5f);
}

TEST_F(GsKvlDateTimeScriptTest, AMismatchedDeclarationIsLoggedAndLeftUnbound) {
  const std::string text = R"(
native class DateTime
end
native class TimeInterval
end
native func TimeIntervalMs(ms : int, extra : int) : TimeInterval
native func DateTimeCmp(a : DateTime, b : DateTime) : int
)";
  Compile(text);
  bool reported = false;
  for (const std::string &t : Logged("kvl/errors"))
    reported |= t.rfind("Arguments count mismatch while binding function __global.TimeIntervalMs(", 0) == 0 &&
                t.find("C++ - 1, KVL - 2") != std::string::npos;
  EXPECT_TRUE(reported);
  // The well-formed declaration beside it is still bound.
  kvlCLASS *global = sys->GetGlobalClass();
  const int32_t bad = global->FindMemberByName("TimeIntervalMs");
  const int32_t good = global->FindMemberByName("DateTimeCmp");
  ASSERT_GE(bad, 0);
  ASSERT_GE(good, 0);
  kvlVAL a, b, result;
  a.SetObjRef(gsMakeTimeObject(5));
  b.SetObjRef(gsMakeTimeObject(9));
  kvlVAL args[2] = {a, b};
  kvlCONTEXT *context = sys->GetMainContext();
  ASSERT_FALSE(global->CallFunction(context, context->GetGlobalObject().Get(), good, 2, args, &result))
      << kvlGetNativeError().message.CStr();
  EXPECT_EQ(result.GetInt(), -1);
  kvlClearNativeError();
  kvlVAL ms[2];
  ms[0].SetInt(1), ms[1].SetInt(2);
  EXPECT_TRUE(global->CallFunction(context, context->GetGlobalObject().Get(), bad, 2, ms, &result));
}


// Result and argument kinds are checked as well as the count; a class of
// another name is refused even though both classes hold one 64-bit value.
// Each refused native is logged at critical level on "kvl" and stays
// unbound, while the members beside it bind.
TEST_F(GsKvlDateTimeScriptTest, DeclarationsOfOtherTypesAreRefusedOneByOne) {
  const std::string text = R"(
native class DateTime
  native func Cmp(other : TimeInterval) : int
end
native class TimeInterval
  native func Add(span : TimeInterval, extra : int)
  native func TotalSeconds() : int
  native func TotalMilliseconds() : int
end
native func DateTimeAdd(time : DateTime, span : DateTime) : DateTime
native func TimeIntervalMs(ms : int) : DateTime
native func TimeIntervalMin(minutes : string) : TimeInterval
)";
  ASSERT_TRUE(Compile(text)) << error;
  const struct {
    const char *owner;
    const char *member;
    const char *message;
  } cases[] = {
      {"DateTime", "Cmp",
       "Argument 'other' type mismatch while binding function 'DateTime.Cmp(other : TimeInterval) : int'\n"
       "C++ = kvlOBJ<gsKVL_DATE_TIME>, KVL = TimeInterval"},
      {"TimeInterval", "Add",
       "Arguments count mismatch while binding function TimeInterval.Add(span : TimeInterval, extra : int) : void\n"
       "C++ - 1, KVL - 2"},
      {"TimeInterval", "TotalSeconds",
       "Return type mismatch while binding function 'TimeInterval.TotalSeconds() : int'\nC++ = float, KVL = int"},
      {"__global", "DateTimeAdd",
       "Argument 'span' type mismatch while binding function '__global.DateTimeAdd(time : DateTime, span : "
       "DateTime) : DateTime'\nC++ = kvlOBJ<gsKVL_TIME_INTERVAL>, KVL = DateTime"},
      {"__global", "TimeIntervalMs",
       "Return type mismatch while binding function '__global.TimeIntervalMs(ms : int) : DateTime'\n"
       "C++ = kvlOBJ<gsKVL_TIME_INTERVAL>, KVL = DateTime"},
      {"__global", "TimeIntervalMin",
       "Argument 'minutes' type mismatch while binding function '__global.TimeIntervalMin(minutes : string) : "
       "TimeInterval'\nC++ = float, KVL = string"},
  };
  apLogUpdateIfReady();
  for (const auto &c : cases) {
    bool critical = false;
    for (const CapturedRecord &r : capture->records)
      critical |= r.category == "kvl" && r.level == apLOG_LEVEL_CRITICAL && r.text == c.message;
    EXPECT_TRUE(critical) << c.message;
    kvlCLASS *cls = std::string(c.owner) == "__global" ? sys->GetGlobalClass() : *sys->FindClassByName(c.owner);
    ASSERT_NE(cls, nullptr) << c.owner;
    const int32_t index = cls->FindMemberByName(c.member);
    ASSERT_GE(index, 0) << c.member;
    EXPECT_EQ(static_cast<kvlNATIVE_FUNCTION *>(cls->GetMemberDescriptor(index))->thunk, nullptr) << c.member;
  }
  // The well-formed member beside them runs.
  kvlCLASS *interval = *sys->FindClassByName("TimeInterval");
  const int32_t good = interval->FindMemberByName("TotalMilliseconds");
  ASSERT_GE(good, 0);
  EXPECT_NE(static_cast<kvlNATIVE_FUNCTION *>(interval->GetMemberDescriptor(good))->thunk, nullptr);
  kvlOBJ_REF span = gsMakeTimeIntervalObject(-7);
  kvlVAL result;
  ASSERT_FALSE(span->CallFunction(good, 0, nullptr, &result)) << kvlGetNativeError().message.CStr();
  EXPECT_EQ(result.GetInt(), -7);
  // A refused member is reported as unbound when a script calls it.
  kvlOBJ_REF date = gsMakeTimeObject(1);
  kvlVAL other;
  other.SetObjRef(gsMakeTimeIntervalObject(1));
  kvlClearNativeError();
  EXPECT_TRUE(date->CallFunction((*sys->FindClassByName("DateTime"))->FindMemberByName("Cmp"), 1, &other, &result));
  EXPECT_NE(std::string(kvlGetNativeError().message.CStr()).find("unbound native function call"), std::string::npos)
      << kvlGetNativeError().message.CStr();
}


// A script that declares a native the table lacks, and lacks natives the
// table has: the extra one is logged as unbound and reported when called,
// the missing ones are logged by their keys.
TEST_F(GsKvlDateTimeScriptTest, ExtraAndMissingDeclarationsAreLogged) {
  const std::string text = R"(
native class DateTime
  native func Cmp(other : DateTime) : int
  native func Extra() : int
end
native class TimeInterval
end
class Program
  func CallExtra() : int
    return DateTimeNow().Extra()
  end
end
native func DateTimeNow() : DateTime
)";
  ASSERT_TRUE(Compile(text)) << error;
  EXPECT_TRUE(WasLogged("kvl", "unbound native function 'DateTime.Extra'(particularly check that kvl class is "
                               "registered in code)"));
  EXPECT_TRUE(WasLogged("kvl", "Can't bind function 'DateTime.0x97e85999': no such native function declaration"));
  kvlVAL result;
  EXPECT_FALSE(Run("CallExtra", result));
  EXPECT_NE(error.find("unbound native function call"), std::string::npos) << error;
}

}  // namespace
