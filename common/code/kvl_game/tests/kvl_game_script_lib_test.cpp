// The game library's JSON, property-sheet, future, scheduler, log,
// scrambled-value and process classes reached from compiled script source: the module declares
// them the way a game module does (classes that scripts make with `new` are
// plain classes with native members) and the library's binders give them
// their native bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kvl/host/kvl_error_report.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl_game/json/kvl_game_json.h"
#include "kvl_game/process/kvl_process_natives.h"
#include "kvl_game/schedulers/kvl_async_scheduler.h"
#include "kvl_game_runtime_test_util.h"

namespace {

const char kSource[] = R"(
delegate Action()
delegate OnValue(v : variant)
delegate OnError(code : int, message : string)
delegate CancelHandler(reason : variant) : bool

native class Json
  native func Int() : int
  native func IsArray() : bool
  native func Array() : JsonArray
end
native class JsonArray
  native func PushBack(v : variant)
  native func Count() : int
end
native class JsonObj
  native func Set(key : string, v : variant)
  native func Get(key : string) : Json
end
native func JsonToString(v : variant, pretty : bool) : string
native func JsonMakeObj() : JsonObj
native func JsonMakeInt(v : int) : Json
native func JsonFromString(text : string) : Json

class PsSection
  native func Set(path : string, v : variant)
  native func GetInt(path : string) : int
  native func GetSection(path : string) : PsSection
end
class PsArray
  native func Add(v : variant)
  native func Set(index : int, v : variant)
  native func Count() : int
  native func GetArray(index : int) : PsArray
  native func GetInt(index : int) : int
end

native class Future
  native func HasResult() : bool
  native func GetResult() : variant
  native func AddCallback(cb : OnValue)
  native func AddErrback(eb : OnError)
  native func Cancel(reason : variant) : bool
end
class Promise
  native func SetResult(v : variant)
  native func SetError(code : int, message : string)
  native func CreateFuture(handler : CancelHandler) : Future
end

class AsyncScheduler
  native func Delay(ms : int, d : Action)
  native func DelayEx(ms : int, d : Action) : AsyncSchedulerTask
end
native class AsyncSchedulerTask
  native func Cancel()
end

class ProcessInfo
  native func SetFlag(flag : int, on : bool)
end

class ScrambledInt
  native var value : int
end
class ScrambledFloat
  native var value : float
end
class ScrambledString
  native var value : string
end

native func Log(category : string, format : string, a0 : variant, a1 : variant, a2 : variant, a3 : variant, a4 : variant, a5 : variant, a6 : variant, a7 : variant, a8 : variant, a9 : variant)
native func LogWarning(category : string, format : string, a0 : variant, a1 : variant, a2 : variant, a3 : variant, a4 : variant, a5 : variant, a6 : variant, a7 : variant, a8 : variant, a9 : variant)
native func StrongAssert(condition : bool, message : string)
native func GetCallstack() : string
native func try_call(d : Action)

class Program
  var trace : string = ""
  var promise : Promise
  var sched : AsyncScheduler
  var info : ProcessInfo
  var nobody : Program

  func JsonTexts() : string
    var o = JsonMakeObj()
    var t = JsonToString(o, true) + "|" + JsonToString(o, false)
    o.Set("n", 5)
    var parsed = JsonFromString("[1,2]")
    parsed.Array().PushBack(3)
    return t + "|" + parsed.IsArray() + "|" + JsonToString(JsonMakeInt(5), false) + "|" + JsonToString(o, false) + "|" + JsonToString(parsed, false) + "|" + o.Get("n").Int()
  end
  func JsonOfAnInt() : string
    return JsonToString(5, false)
  end

  func Sheets() : string
    var s = new PsSection
    s.Set("outer.inner", 5)
    var a = new PsArray
    a.Add(7)
    a.Add(s)
    return "" + s.GetInt("outer.inner") + " " + s.GetSection("outer").GetInt("inner") + " " + a.Count() + " " + a.GetArray(0).Count() + " " + a.GetArray(0).GetInt(0)
  end
  func SetPastTheEnd()
    var a = new PsArray
    a.Add(1)
    a.Set(1, 2)
  end

  func Got(v : variant)
    trace = trace + "got " + v + ";"
  end
  func Failed(code : int, message : string)
    trace = trace + "failed " + code + " " + message + ";"
  end
  func EveryFuture() : string
    var p = new Promise
    var a = p.CreateFuture(null)
    var b = p.CreateFuture(null)
    a.AddCallback(this.Got)
    b.AddCallback(this.Got)
    var before = "" + a.HasResult() + " " + b.HasResult()
    p.SetResult(42)
    var e = new Promise
    var f = e.CreateFuture(null)
    f.AddErrback(this.Failed)
    e.SetError(7, "broken")
    return before + " " + a.HasResult() + " " + a.GetResult() + " " + b.GetResult()
  end
  func FulfilOnCancel(reason : variant) : bool
    promise.SetResult(reason)
    return true
  end
  func AcceptOnly(reason : variant) : bool
    return true
  end
  func CancelThatCompletes() : string
    promise = new Promise
    var f = promise.CreateFuture(this.FulfilOnCancel)
    var first = f.Cancel(9)
    var second = f.Cancel(8)
    return "" + first + " " + second + " " + f.GetResult()
  end
  func CancelThatLeavesPending() : bool
    promise = new Promise
    var f = promise.CreateFuture(this.AcceptOnly)
    return f.Cancel(1)
  end

  func First()
    trace = trace + "first;"
  end
  func Second()
    trace = trace + "second;"
  end
  func Third()
    trace = trace + "third;"
  end
  [managed]
  func Managed()
    trace = trace + "managed;"
  end
  func Queue()
    sched = new AsyncScheduler
    sched.Delay(5, this.First)
    var task = sched.DelayEx(5, this.Second)
    sched.Delay(5, this.Third)
    task.Cancel()
    task.Cancel()
  end
  func QueueManaged()
    sched.Delay(1, this.Managed)
  end

  func Logs()
    Log("ai", "%d units of %s", 5, "ore", null, null, null, null, null, null, null, null)
    LogWarning("ai", "ratio %Lf", 2.5, null, null, null, null, null, null, null, null, null)
    Log("ai", "plain", null, null, null, null, null, null, null, null, null, null)
    StrongAssert(false, "stops nothing")
  end
  func Stack() : string
    return GetCallstack()
  end

  func Boom()
    nobody.Boom()
  end
  func TwiceFromOnePlace()
    try_call(this.Boom)
    try_call(this.Boom)
  end
  func FromAnotherPlace()
    try_call(this.Boom)
  end

  func Scrambled() : string
    var i = new ScrambledInt
    var f = new ScrambledFloat
    var s = new ScrambledString
    var before = "" + i.value + " " + f.value + " [" + s.value + "]"
    i.value = -12345
    f.value = 2.5
    s.value = "secret"
    return before + " " + i.value + " " + f.value + " " + s.value
  end

  func Flags()
    info = new ProcessInfo
    info.SetFlag(1, true)
    info.SetFlag(3, true)
  end
end
)";

class KvlGameScriptLib : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    ASSERT_TRUE(gsJsonInit());
    ASSERT_TRUE(kvlTestMakeProgram(sys, nullptr, "scriptlib", kSource, program));
  }
  void TearDown() override {
    program.Reset();
    gsJsonDone();
    KvlGameRuntimeFixture::TearDown();
  }

  // Runs the script function; its text result (or "failed: <pending error>").
  std::string Run(const char *function) {
    kvlClearNativeError();
    kvlVAL result;
    if (Call(program, function, {}, &result)) return "failed: " + Pending();
    return result.GetTag() == kvlVAL_STRING ? result.GetString().CStr() : Show(result);
  }
  // Whether the function failed with a pending error that carries the message.
  ::testing::AssertionResult FailsWith(const char *function, const std::string &message) {
    const std::string r = Run(function);
    if (r.rfind("failed: ", 0) == 0 && r.find(message) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << function << " gave " << r;
  }
  std::string Trace() {
    kvlVAL v;
    EXPECT_FALSE(program->GetVarByHash(kvlNameHash("trace"), v));
    return v.GetString().CStr();
  }

  kvlOBJ_REF program;
};

TEST_F(KvlGameScriptLib, JsonValuesPrintAsJsonText) {
  EXPECT_EQ(Run("JsonTexts"), "{}|{}|true|5|{\"n\":5}|[1,2,3]|5");
  // Only JSON objects have a text: an int is refused with its type's name.
  const std::string refusal = std::string("Unsupported kvl type for JsonToString: ") + kvlValTagName(kvlVAL_INT);
  EXPECT_TRUE(FailsWith("JsonOfAnInt", refusal));
  const std::vector<std::string> errors = Logged("kvl/errors");
  EXPECT_NE(std::find(errors.begin(), errors.end(), refusal), errors.end());
}

TEST_F(KvlGameScriptLib, PropertySheetsStoreAtTwoLevelsAndBoundArrayWrites) {
  // Set at a two-level path creates both sections; a scalar read as an
  // array is an array of that one value.
  EXPECT_EQ(Run("Sheets"), "5 5 2 1 7");
  EXPECT_TRUE(FailsWith("SetPastTheEnd", "PsArray.Set index 1 outside the array of 1 elements"));
}

TEST_F(KvlGameScriptLib, APromiseReachesEveryFutureAndCancelFollowsItsRules) {
  EXPECT_EQ(Run("EveryFuture"), "false false true 42 42");
  EXPECT_EQ(Trace(), "got 42;got 42;failed 7 broken;");
  // A handler that completes the promise: true; asked again once complete:
  // false without asking the handler (which would store 8).
  EXPECT_EQ(Run("CancelThatCompletes"), "true false 9");
  // A handler that says yes but completes nothing fails the call.
  EXPECT_TRUE(FailsWith("CancelThatLeavesPending",
                        "Promise cancel handler must either call promise either raise an error"));
}

TEST_F(KvlGameScriptLib, SchedulerRunsWhatIsLeftAndRefusesManagedDelegates) {
  kvlASYNC_SCHEDULER *game = kvlGetGameScheduler();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(Run("Queue"), "null");
  game->Tick(game->Now() + 0.010f);
  EXPECT_EQ(Trace(), "first;third;");
  // A refused delegate is not queued: nothing is left to run later.
  const int32_t waiting = game->Count();
  EXPECT_TRUE(FailsWith("QueueManaged", "Cannot add managed function delegate to scheduler!"));
  EXPECT_EQ(game->Count(), waiting);
  game->Tick(game->Now() + 0.010f);
  EXPECT_EQ(Trace(), "first;third;");
}

TEST_F(KvlGameScriptLib, ScriptLogsGoToTheScriptsChannelAndAssertionsStopNothing) {
  EXPECT_EQ(Run("Logs"), "null");
  // %Lf reads the value by its stored type: a float prints as one.
  EXPECT_EQ(Logged("scripts/ai"), (std::vector<std::string>{"5 units of ore", "ratio 2.500000", "plain"}));
  EXPECT_EQ(LoggedLevels("scripts/ai"), (std::vector<int32_t>{3, 4, 3}));
  // The false assertion neither failed the call nor wrote anything.
  for (const CapturedRecord &r : capture->records) EXPECT_EQ(r.text.find("stops nothing"), std::string::npos) << r.text;

  // The native frame is innermost, the script function that called it next.
  const std::string stack = Run("Stack");
  const size_t native = stack.find("(c++,  func) ");
  const size_t script = stack.find("(kvl,  func) Program.Stack\n");
  ASSERT_NE(native, std::string::npos) << stack;
  ASSERT_NE(script, std::string::npos) << stack;
  EXPECT_LT(native, script) << stack;
  EXPECT_NE(stack.find("GetCallstack"), std::string::npos) << stack;
}

TEST_F(KvlGameScriptLib, ARepeatedErrorIsLoggedOncePerCallStack) {
  kvlResetReportedErrors();
  auto reports = [&] {
    int32_t n = 0;
    for (const std::string &text : Logged("kvl/errors")) n += text.find("KVL runtime error happened") != std::string::npos;
    return n;
  };
  EXPECT_EQ(Run("TwiceFromOnePlace"), "null");
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(Run("TwiceFromOnePlace"), "null");
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(Run("FromAnotherPlace"), "null");
  EXPECT_EQ(reports(), 2);
}

TEST_F(KvlGameScriptLib, ScrambledClassesBindUnderTheNamesScriptsWrite) {
  EXPECT_EQ(Run("Scrambled"), "0 0 [] -12345 2.5 secret");
}

TEST_F(KvlGameScriptLib, SetFlagRefusesAFlagBeyondTheThreeItKnowsAndChangesNothing) {
  EXPECT_TRUE(FailsWith("Flags", "Wrong flag 3 tried to be set for ProcessInfo"));
  kvlVAL v;
  ASSERT_FALSE(program->GetVarByHash(kvlNameHash("info"), v));
  ASSERT_EQ(v.GetTag(), kvlVAL_OBJECT);
  const kvlPROCESS_INFO *native = kvlGetNative<kvlPROCESS_INFO>(v.GetObjRef());
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->flags, 2u);
}

}  // namespace
