// Engine control's script object: made as "kvlEngineCtrl" when its class
// loads, notifications reaching the script members by hash, the natives
// for level requests and command lists, and the object's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gs/engine_control/gs_eng_ctrl.h"
#include "gs/engine_control/gs_eng_ctrl_kvl.h"
#include "gs/startup/gs_app_state.h"
#include "kvl/runtime/kvl_runtime.h"
#include "testing/log_capture.h"

namespace {

std::vector<std::string> g_calls;

// Script members standing in for the game's: each logs its arguments.
bool Record(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  std::string line = std::to_string(argc);
  for (int32_t i = 0; i < argc; ++i)
    line += " " + (args[i].GetTag() == kvlVAL_STRING ? std::string(args[i].GetString().CStr())
                                                     : std::to_string(args[i].GetInt()));
  g_calls.push_back(line);
  return false;
}

class LEVELS : public gsLEVEL_MANAGER {
public:
  bool CanLoadLevel(const dsSTRING &name) override { return name != "missing"; }
  bool IsLevelLoaded() override { return false; }
  dsSTRING GetCurrentLevelName() override { return dsSTRING(); }
  void UnloadLevel() override {}
  bool LoadLevel(const dsSTRING &, const dsSTRING &) override { return true; }
};

std::vector<std::string> g_commands;
void OnCommands(const dsARRAY<dsSTRING> &commands, bool flag) {
  for (const dsSTRING &c : commands) g_commands.push_back(c.CStr());
  g_commands.push_back(flag ? "true" : "false");
}

class EngCtrlScript : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    ASSERT_TRUE(kvlSystemInit());
    sys = kvlGetSystem();
    g_calls.clear();
    g_commands.clear();
    gsClearAppState(~0u);
    gsSetLevelManager(&levels);
    gsGetCommandListHandlers().Add(OnCommands);
  }
  void TearDown() override {
    gsEngCtrlDone();
    gsSetLevelManager(nullptr);
    gsGetCommandListHandlers().Clear();
    kvlSystemDone();
    StartedLogFixture::TearDown();
  }
  // The class as the game's scripts declare it: the natives, and two of the
  // members engine events call.
  kvlCLASS *DeclareClass(bool wrongLoadLevel = false) {
    kvlCLASS *cls = new kvlCLASS(sys, sys->GetObjectClass());
    cls->SetName("EngineControl");
    kvlTYPE_INFO text, flag, intType, list;
    text.InitString();
    flag.InitBool();
    intType.InitInt();
    list.InitClass(sys->GetArrayClass());
    {
      kvlNATIVE_DECLARER d(cls, gsENG_CTRL_CAN_LOAD_LEVEL_HASH, "CanLoadLevel");
      d.AddArgument("name", text);
      d.SetReturnType(flag);
    }
    {
      kvlNATIVE_DECLARER d(cls, gsENG_CTRL_LOAD_LEVEL_HASH, "LoadLevel");
      d.AddArgument("name", wrongLoadLevel ? intType : text);
    }
    {
      kvlNATIVE_DECLARER d(cls, gsENG_CTRL_RUN_COMMANDS_HASH, "RunCommandList");
      d.AddArgument("commands", list);
      d.AddArgument("flag", flag);
    }
    {
      kvlNATIVE_DECLARER d(cls, gsENG_CTRL_ON_WINDOW_MODE, "OnWindowMode");
      d.AddArgument("from", intType);
      d.AddArgument("to", intType);
    }
    {
      kvlNATIVE_DECLARER d(cls, gsENG_CTRL_ON_LEVEL_LOADED, "OnLevelLoaded");
      d.AddArgument("name", text);
    }
    cls->Finalize();
    cls->BindFunction(gsENG_CTRL_ON_WINDOW_MODE, Record, nullptr, nullptr);
    cls->BindFunction(gsENG_CTRL_ON_LEVEL_LOADED, Record, nullptr, nullptr);
    sys->AddPendingClass(cls, sys->GetPendingModule("engine"));
    cls->Release();
    sys->CommitLinked();
    return cls;
  }
  bool Call(uint32_t hash, int32_t argc, kvlVAL *args, kvlVAL *result = nullptr) {
    return gsKvlEngCtrlObject()->CallFunctionByHash(hash, argc, args, result);
  }
  std::string Pending() const { return kvlGetNativeError().message.CStr(); }

  kvlSYSTEM *sys = nullptr;
  LEVELS levels;
};

}  // namespace

TEST_F(EngCtrlScript, TheGlobalObjectIsMadeWhenTheClassLoadsAndHearsTheEngine) {
  ASSERT_TRUE(gsEngCtrlInit(dsSTRING("qdm")));
  EXPECT_TRUE(gsKvlEngCtrlObject().IsNull());  // no class yet
  DeclareClass();
  const kvlOBJ_REF &object = gsKvlEngCtrlObject();
  ASSERT_FALSE(object.IsNull());
  kvlOBJ_REF *named = sys->FindNamedObject(gsENG_CTRL_OBJECT_NAME);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->Get(), object.Get());
  gsENG_CTRL *control = gsGetEngCtrl();
  EXPECT_EQ(control->GetScriptObject(), kvlGetNative<gsKVL_ENG_CTRL>(object));
  EXPECT_EQ(control->refCount, 2);  // the engine's and the object's

  control->Notify(gsENG_CTRL_ON_WINDOW_MODE, 1, 2);
  control->Notify(gsENG_CTRL_ON_LEVEL_LOADED, dsSTRING("harbour"));
  control->Notify(gsENG_CTRL_ON_ACTIVATE);  // not defined by the scripts: skipped
  EXPECT_EQ(g_calls, std::vector<std::string>({"2 1 2", "1 harbour"}));
  for (const CapturedRecord &r : Logged()) EXPECT_NE(r.level, apLOG_LEVEL_ERROR) << r.text;

  // The end: the object is disposed, engine control hears nobody.
  gsEngCtrlDone();
  EXPECT_TRUE(gsKvlEngCtrlObject().IsNull());
  EXPECT_TRUE(sys->FindNamedObject(gsENG_CTRL_OBJECT_NAME)->IsNull());
}

TEST_F(EngCtrlScript, NativesRequestLevelsAndRunCommandLists) {
  ASSERT_TRUE(gsEngCtrlInit(dsSTRING("qdm")));
  DeclareClass();
  kvlVAL name, result;
  name.SetString("missing");
  ASSERT_FALSE(Call(gsENG_CTRL_CAN_LOAD_LEVEL_HASH, 1, &name, &result)) << Pending();
  EXPECT_FALSE(result.GetBool());
  name.SetString("harbour");
  ASSERT_FALSE(Call(gsENG_CTRL_CAN_LOAD_LEVEL_HASH, 1, &name, &result));
  EXPECT_TRUE(result.GetBool());
  // Outside the script entry point the request waits for the update step.
  ASSERT_FALSE(Call(gsENG_CTRL_LOAD_LEVEL_HASH, 1, &name));
  EXPECT_STREQ(gsGetPendingLevelName().CStr(), "harbour");

  kvlTYPE_INFO stringType;
  stringType.InitString();
  kvlOBJ_REF list = kvlArrayCreate(kvlTYPE_REF::Create(stringType));
  ASSERT_FALSE(list.IsNull());
  kvlVAL cmd;
  cmd.SetString("god");
  kvlArrayFromRef(list)->Append(cmd);
  cmd.SetString("noclip");
  kvlArrayFromRef(list)->Append(cmd);
  kvlVAL args[2];
  args[0].SetObjRef(list);
  args[1].SetBool(true);
  ASSERT_FALSE(Call(gsENG_CTRL_RUN_COMMANDS_HASH, 2, args)) << Pending();
  EXPECT_EQ(g_commands, std::vector<std::string>({"god", "noclip", "true"}));

  // Wrong values raise script errors and change nothing.
  g_commands.clear();
  cmd.SetInt(4);
  kvlArrayFromRef(list)->Append(cmd);
  EXPECT_TRUE(Call(gsENG_CTRL_RUN_COMMANDS_HASH, 2, args));
  EXPECT_NE(Pending().find("command 2 is not a string"), std::string::npos) << Pending();
  EXPECT_TRUE(g_commands.empty());
  name.SetInt(3);
  EXPECT_TRUE(Call(gsENG_CTRL_LOAD_LEVEL_HASH, 1, &name));
  EXPECT_NE(Pending().find("EngineControl.LoadLevel: the level name is int, not a string"), std::string::npos)
      << Pending();
  EXPECT_TRUE(Call(gsENG_CTRL_LOAD_LEVEL_HASH, 0, nullptr));
  EXPECT_NE(Pending().find("Arguments provided 0, expected 1"), std::string::npos) << Pending();
  EXPECT_STREQ(gsGetPendingLevelName().CStr(), "harbour");
}

TEST_F(EngCtrlScript, AMismatchedDeclarationIsLoggedAtBinding) {
  ASSERT_TRUE(gsEngCtrlInit(dsSTRING("qdm")));
  DeclareClass(true);
  bool reported = false;
  for (const CapturedRecord &r : Logged())
    reported |= r.text == "Argument 'name' type mismatch while binding function 'EngineControl.LoadLevel(name : int) : void'\n"
                          "C++ = dsSTRING, KVL = int";
  EXPECT_TRUE(reported);
}
