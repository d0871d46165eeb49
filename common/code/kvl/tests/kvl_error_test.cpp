// Native errors: which codes log, the pending error and its clearing, the
// run-time error sequence with its channels, formatting and callbacks, and
// the call-time reports of thunks.
#include "kvl_test_util.h"

namespace {

class KvlError : public KvlFixture {};

TEST_F(KvlError, MakeErrorLogsCodesOneToSevenAndNegativeOnes) {
  struct {
    int32_t code;
    bool logged;
  } cases[] = {{0, false}, {1, true}, {3, true}, {7, true}, {8, false}, {100, false}, {-2, true}};
  for (const auto &c : cases) {
    const std::string text = "error text " + std::to_string(c.code);
    kvlERROR e = kvlMakeError(c.code, text.c_str());
    EXPECT_EQ(e.code, c.code);
    EXPECT_STREQ(e.message.CStr(), text.c_str());
    EXPECT_EQ(WasLogged("kvl", text), c.logged) << c.code;
  }
}

TEST_F(KvlError, ClearingKeepsTheMessage) {
  kvlSetNativeError(kvlMakeError(kvlERROR_RUNTIME, "boom"));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_RUNTIME);
  kvlClearNativeError();
  EXPECT_EQ(kvlGetNativeError().code, 0);
  EXPECT_STREQ(kvlGetNativeError().message.CStr(), "boom");
}

TEST_F(KvlError, RuntimeErrorsAreLoggedMadePendingAndHandedToTheCallbacks) {
  std::vector<std::string> seen;
  size_t frameCount = 99;
  kvlAddErrorCallback([&](const char *message, const dsARRAY<dsSTRING> &frames, dsARRAY<dsSTRING_PAIR> &) {
    seen.push_back(message);
    frameCount = size_t(frames.Length());
  });
  // No script frame runs: the message stays as it is.
  EXPECT_TRUE(kvlReportRuntimeError("plain failure"));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_RUNTIME);
  EXPECT_STREQ(kvlGetNativeError().message.CStr(), "plain failure");
  EXPECT_TRUE(WasLogged("kvl/errors", "plain failure"));
  EXPECT_TRUE(WasLogged("kvl", "plain failure"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "plain failure");
  EXPECT_EQ(frameCount, 0u);

  // A raise is pending too, so a native returning the pending code cannot
  // report success after it.
  kvlClearNativeError();
  kvlERROR raised = kvlRaiseError("value %d out of range", 7);
  EXPECT_EQ(raised.code, kvlERROR_RUNTIME);
  EXPECT_STREQ(kvlGetNativeError().message.CStr(), "value 7 out of range");
  EXPECT_EQ(seen.size(), 2u);
}

// A native that checks its count and its host the way every thunk does.
bool StrictThunk(kvlCONTEXT *context, kvlOBJECT *object, int32_t argc, kvlVAL *, kvlVAL *result) {
  if (argc != 1) return context->ReportArgCountMismatch(argc, 1);
  if (!object || !object->GetHost()) return kvlReportNullHost(context, object);
  kvlClearNativeError();
  result->SetInt(1);
  return kvlGetNativeError().code != 0;
}

TEST_F(KvlError, ThunkReportsNameTheRunningFunction) {
  kvlCLASS *cls = NewClass("Probe");
  kvlTYPE_INFO intType;
  intType.InitInt();
  kvlNATIVE_DECLARER ping(cls, kvlNameHash("Ping"), "Ping");
  ping.AddArgument("n", intType);
  ping.SetReturnType(intType);
  ping.FinishAndBind(StrictThunk);
  const int32_t index = ping.GetIndex();
  EXPECT_EQ(ping.GetFunction()->thunk, &StrictThunk);
  Commit(cls);

  std::vector<std::string> frames;
  kvlAddErrorCallback([&](const char *, const dsARRAY<dsSTRING> &f, dsARRAY<dsSTRING_PAIR> &) {
    for (const dsSTRING &s : f) frames.push_back(s.CStr());
  });
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  kvlVAL args[2];
  EXPECT_TRUE(obj->CallFunction(index, 2, args));
  const std::string text = "Arguments count mismatch while calling function Probe.Ping(n : int) : int\n"
                           "Arguments provided 2, expected 1";
  EXPECT_TRUE(WasLogged("kvl/errors", text));
  EXPECT_EQ(std::string(kvlGetNativeError().message.CStr()), "{Ping} : " + text);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], "{\"func\":\"Probe.Ping(n : int) : int\"}");

  // The class has no native part: the host check fails the call.
  EXPECT_TRUE(obj->CallFunction(index, 1, args));
  EXPECT_TRUE(WasLogged("kvl/errors", "Object of class 'Probe' has null or disposed host"));
  EXPECT_EQ(sys->GetMainContext()->GetCallDepth(), 0);  // every call popped its frame
}

TEST_F(KvlError, CallsThatCannotRunRaiseInsteadOfCrashing) {
  kvlCLASS *cls = NewClass("Probe");
  const int32_t unbound = cls->AddNativeFunction("Unbound", kvlNameHash("Unbound"));
  const int32_t scripted = cls->AddScriptFunction("Scripted");
  Commit(cls);
  kvlOBJ_REF obj;
  ASSERT_FALSE(sys->MakeObj(nullptr, cls, obj));
  EXPECT_TRUE(obj->CallFunction(unbound, 0, nullptr));
  EXPECT_TRUE(WasLogged("kvl/errors", "'Probe.Unbound' : unbound native function call(particularly check that kvl "
                                      "class is registered in code)"));
  EXPECT_TRUE(obj->CallFunction(scripted, 0, nullptr));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_RUNTIME);
  EXPECT_TRUE(obj->CallFunction(42, 0, nullptr));
  EXPECT_TRUE(WasLogged("kvl/errors", "index 42 is not in range for class 'Probe'"));
  EXPECT_FALSE(kvlObjRefCallFunction(kvlOBJ_REF(), 0, 0, nullptr));  // a null reference does nothing

  // A lookup by hash names the hash and the class, code 3.
  kvlVAL out;
  EXPECT_TRUE(obj->GetVarByHash(kvlNameHash("missing"), out));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_MEMBER_NOT_FOUND);
  EXPECT_EQ(std::string(kvlGetNativeError().message.CStr()),
            std::string(dsSTRING::Format("var '0x%08x' not found in class 'Probe'", kvlNameHash("missing")).CStr()));
}

}  // namespace
