// The server natives and DllServerEventManager from compiled scripts: the
// game-side answers without a server, the getter's one object per manager,
// and events raised on the script object in order.
#include <string>

#include "gs/dll_server/dll_server_event_manager.h"
#include "gs/dll_server/dll_server_interface.h"
#include "gs/dll_server/dll_server_kvl.h"
#include "kvl/pipeline/kvlp_codegen.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_context.h"
#include "kvl/tests/kvl_test_util.h"

namespace {

constexpr const char *kScript = R"KVL(
delegate ServerEvent(name : string, args : array<string>)
native class DllServerEventManager
  native func SendEvent(name : string, args : array<string>)
  event OnEvent(name : string, args : array<string>)
end
native func DllServerCreate(dllName : string, startKvlOnInit : bool, cmdLine : string) : bool
native func DllServerDestroy(reason : string)
native func DllServerStartKvl(cmdLine : string) : bool
native func DllServerStopKvl()
native func DllServerIsCreated() : bool
native func DllServerIsKvlRunning() : bool
native func DllServerWaitKvlReady(ms : int)
native func DllServerSignalKvlReady()
native func DllServerGetEventManager() : DllServerEventManager

class Program
  var heard : string
  var events : DllServerEventManager
  func NoServer() : int
    var bits = 0
    if DllServerIsCreated()
      bits += 1
    end
    if DllServerIsKvlRunning()
      bits += 2
    end
    if DllServerStartKvl("x")
      bits += 4
    end
    if DllServerCreate("../evil", true, "")
      bits += 8
    end
    DllServerStopKvl()
    DllServerWaitKvlReady(0)
    DllServerSignalKvlReady()
    DllServerDestroy("none")
    if DllServerGetEventManager() == null
      bits += 16
    end
    return bits
  end
  func Same() : bool
    return DllServerGetEventManager() == DllServerGetEventManager()
  end
  func Listen()
    events = DllServerGetEventManager()
    events.OnEvent += Heard
  end
  func Forget()
    events = null
  end
  func Heard(name : string, args : array<string>)
    heard = heard + name + "("
    for var v in args
      heard = heard + v + ";"
    end
    heard = heard + ")"
  end
end
)KVL";

class GsDllServerKvl : public KvlFixture {
protected:
  void SetUp() override {
    KvlFixture::SetUp();
    ASSERT_TRUE(dllServerKvlInit());
    ASSERT_TRUE(kvlTestMakeProgram(sys, sys->GetMainContext(), "server_natives", kScript, program));
  }
  void TearDown() override {
    program.Reset();
    dllServerReleaseEventManager();
    dllServerKvlDone();
    KvlFixture::TearDown();
  }
  kvlVAL Call(const char *name) {
    kvlVAL result;
    const int32_t index = program->GetClass()->FindMemberByName(name);
    EXPECT_GE(index, 0) << name;
    EXPECT_FALSE(program->CallFunction(index, 0, nullptr, &result)) << name << ": " << kvlGetNativeError().message.CStr();
    return result;
  }
  std::string Heard() {
    kvlVAL value;
    EXPECT_FALSE(kvlObjRefGetVarByHash(program, kvlNameHash("heard"), value));
    return value.GetTag() == kvlVAL_STRING ? value.GetString().CStr() : "";
  }
  kvlOBJ_REF program;
};

TEST_F(GsDllServerKvl, WithoutAServerTheNativesAnswerNoAndRefuseForeignLibraries) {
  EXPECT_EQ(Call("NoServer").GetInt(), 16);
  EXPECT_TRUE(WasLogged("dll_server", "start dll server kvl failed: dllServerFrontend does not exist"));
  EXPECT_TRUE(WasLogged("dll_server", "refused to load '../evil': the server library is 'qdm_server'"));
  EXPECT_FALSE(dllServerIsLibraryLoaded());
}

TEST_F(GsDllServerKvl, TheGetterKeepsOneObjectAndItsHandlersHearEventsInOrder) {
  dllSERVER_EVENT_MANAGER *game = dllServerGetEventManager();
  EXPECT_TRUE(Call("Same").GetBool());
  Call("Listen");
  auto *peer = new dllSERVER_EVENT_MANAGER();
  peer->Link(game);
  dsARRAY<dsSTRING> args;
  args.Add(dsSTRING("a"));
  args.Add(dsSTRING("b"));
  peer->Send("first", args);
  peer->Send("second", dsARRAY<dsSTRING>());
  EXPECT_EQ(Heard(), "");  // nothing before the post-frame dispatch
  dllServerDispatchEvents();
  EXPECT_EQ(Heard(), "first(a;b;)second()");
  dllServerDispatchEvents();  // delivered once
  EXPECT_EQ(Heard(), "first(a;b;)second()");

  // Once no script holds the object, events are skipped, not kept.
  Call("Forget");
  peer->Send("late", dsARRAY<dsSTRING>());
  dllServerDispatchEvents();
  EXPECT_TRUE(WasLogged("dll_server/events", "Skip event 'late', no kvl object for event manager"));
  EXPECT_EQ(Heard(), "first(a;b;)second()");
  peer->Release();
}

}  // namespace
