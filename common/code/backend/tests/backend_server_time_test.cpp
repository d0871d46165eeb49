// GetServerTime: its signature check, its binding on the global class and
// its call through the bound native.
#include "backend/tests/backend_test_scripts.h"

#include <string>

#include "backend/client/skink_server_time.h"
#include "common/ap/os/ap_time.h"

namespace {

bool HasText(const dsSTRING &text, const char *part) { return std::string(text.CStr()).find(part) != std::string::npos; }

class BackendServerTimeTest : public BackendScriptFixture {
protected:
  void SetUp() override {
    BackendScriptFixture::SetUp();
    SkinkServerTimeClear();
  }
  void TearDown() override {
    SkinkServerTimeClear();
    BackendScriptFixture::TearDown();
  }

  // Calls the native bound to the declaration; the result's DateTime time.
  uint64_t CallForTime() {
    kvlVAL result;
    EXPECT_NE(serverTime->thunk, nullptr);
    EXPECT_FALSE(serverTime->thunk(sys->GetMainContext(), nullptr, 0, nullptr, &result));
    EXPECT_EQ(result.GetTag(), kvlVAL_OBJECT);
    const kvlOBJ_REF object = result.GetObjRef();
    EXPECT_FALSE(object.IsNull());
    if (object.IsNull()) return 0;
    EXPECT_EQ(object->GetClass(), dateTime);
    EXPECT_EQ(object->GetRefCount(), 2u);  // the result and this reference
    const gsKVL_DATE_TIME *time = kvlGetNative<gsKVL_DATE_TIME>(object);
    EXPECT_NE(time, nullptr);
    return time ? time->ms : 0;
  }
};

TEST_F(BackendServerTimeTest, SignatureCheckAcceptsOnlyADateTimeResultAndNoArguments) {
  const struct {
    const char *name;
    int32_t kind;  // 7: DateTime, 3: int, 1: void, 0: another class
    int32_t args;
    bool mismatch;
    const char *report;
  } cases[] = {
      {"DateTime ()", 7, 0, false, ""},
      {"int ()", 3, 0, true, "Return type mismatch while binding function"},
      {"void ()", 1, 0, true, "C++ = kvlOBJ<gsKVL_DATE_TIME>"},
      {"other class ()", 0, 0, true, "C++ = kvlOBJ<gsKVL_DATE_TIME>"},
      {"DateTime (int)", 7, 1, true, "Arguments count mismatch while binding function"},
  };
  for (const auto &c : cases) {
    kvlTYPE_INFO result;
    if (c.kind == 7) result.InitClass(dateTime);
    if (c.kind == 3) result.InitInt();
    if (c.kind == 1) result.InitVoid();
    if (c.kind == 0) result.InitClass(playlistStat);
    kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr("GetServerTime"));
    for (int32_t i = 0; i < c.args; ++i) decl->AddArgument("a", Simple(&kvlTYPE_INFO::InitInt));
    decl->SetReturnType(result);
    kvlNATIVE_FUNCTION function(sys->GetGlobalClass());
    function.SetDecl(decl);
    kvlClearNativeError();
    EXPECT_EQ(kvlFuncSignatureCheckDateTime0(function), c.mismatch) << c.name;
    if (c.mismatch) {
      EXPECT_TRUE(HasText(kvlGetNativeError().message, c.report)) << c.name;
    }
    kvlClearNativeError();
  }
}

TEST_F(BackendServerTimeTest, DeclarationIsBoundWhicheverComesFirst) {
  // Registered before the declaration: bound when the module commits.
  DeclareGetServerTime(ClassType(dateTime));
  EXPECT_EQ(serverTime->thunk, backendGetServerTimeThunk);
  // Registered after it: bound during the start-up step itself.
  sys->RemoveGlobalObjectCallback(backendGET_SERVER_TIME_HASH);
  serverTime->thunk = nullptr;
  ASSERT_TRUE(backendCommonInit());
  EXPECT_EQ(serverTime->thunk, backendGetServerTimeThunk);
}

TEST_F(BackendServerTimeTest, ArgumentsAreRefusedWithTheCountMismatch) {
  DeclareGetServerTime(ClassType(dateTime));
  kvlVAL arg;
  arg.SetInt(1);
  kvlVAL result;
  EXPECT_TRUE(serverTime->thunk(sys->GetMainContext(), nullptr, 1, &arg, &result));
  EXPECT_TRUE(HasText(kvlGetNativeError().message, "Arguments count mismatch while calling function"));
  EXPECT_TRUE(HasText(kvlGetNativeError().message, "Arguments provided 1, expected 0"));
  EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);
}

TEST_F(BackendServerTimeTest, ResultIsLocalTimeUntilTheBackendGivesAnOffset) {
  DeclareGetServerTime(ClassType(dateTime));
  int64_t before = osGetUtcTimeMs();
  uint64_t ms = CallForTime();
  int64_t after = osGetUtcTimeMs();
  EXPECT_GE(ms, uint64_t(before));
  EXPECT_LE(ms, uint64_t(after));

  constexpr int64_t kAhead = 90 * 60 * 1000;
  const int64_t setAt = osGetUtcTimeMs();
  SkinkServerTimeSet(setAt + kAhead);
  const int64_t setDone = osGetUtcTimeMs();
  before = osGetUtcTimeMs();
  ms = CallForTime();
  after = osGetUtcTimeMs();
  // The offset lies between kAhead - (setDone - setAt) and kAhead.
  EXPECT_GE(ms, uint64_t(before + kAhead - (setDone - setAt)));
  EXPECT_LE(ms, uint64_t(after + kAhead));
}

TEST_F(BackendServerTimeTest, ScriptsCallItThroughTheGlobalClass) {
  DeclareGetServerTime(ClassType(dateTime));
  kvlCONTEXT *context = sys->GetMainContext();
  kvlCLASS *global = sys->GetGlobalClass();
  const int32_t index = global->FindMemberByHash(backendGET_SERVER_TIME_HASH);
  ASSERT_GE(index, 0);
  const int64_t before = osGetUtcTimeMs();
  kvlVAL result;
  ASSERT_FALSE(global->CallFunction(context, context->GetGlobalObject().Get(), index, 0, nullptr, &result));
  const gsKVL_DATE_TIME *time = kvlGetNative<gsKVL_DATE_TIME>(result.GetObjRef());
  ASSERT_NE(time, nullptr);
  EXPECT_GE(time->ms, uint64_t(before));
  EXPECT_LE(time->ms, uint64_t(osGetUtcTimeMs()));

  // A script passing an argument is told which function refused it.
  kvlVAL arg;
  arg.SetInt(1);
  kvlVAL refused;
  EXPECT_TRUE(global->CallFunction(context, context->GetGlobalObject().Get(), index, 1, &arg, &refused));
  EXPECT_TRUE(HasText(kvlGetNativeError().message, "calling function __global.GetServerTime"));
}

TEST_F(BackendServerTimeTest, WithoutDateTimeLoadedTheResultIsANullObject) {
  DeclareGetServerTime(ClassType(dateTime));
  gsKvlDateTimeDone();
  kvlVAL result;
  EXPECT_FALSE(serverTime->thunk(sys->GetMainContext(), nullptr, 0, nullptr, &result));
  EXPECT_EQ(result.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(result.GetObject(), nullptr);
}

}  // namespace
