// The process, file, module and object natives, called through the
// runtime: bit operations, ProcessInfo and SysExecute (an argument vector,
// no shell), folder listings, CRC-32, pruning a folder to its newest files,
// loading modules from sources, members and functions by name, class
// attributes, and the scrambled text class.
#include <filesystem>
#include <regex>
#include <set>
#include <fstream>

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/os/ap_os_file.h"
#include "common/ap/os/ap_os_process.h"
#include "common/ap/threads/ap_thread.h"
#include "kvl/runtime/kvl_array.h"
#include "engine/resources/desc/config/res_desc_cfg_vars.h"
#include "kvl/host/kvl_brands.h"
#include "kvl/host/kvl_error_report.h"
#include "kvl_game/modules/kvl_module_loading.h"
#include "kvl_game/process/kvl_process_natives.h"
#include "kvl_game/startup/kvl_game_module.h"
#include "kvl_game/values/kvl_game_scrambled_string.h"
#include "kvl_game_runtime_test_util.h"

namespace fs = std::filesystem;

namespace {

class KvlSystemNatives : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    dir = fs::path(::testing::TempDir()) / ("kvl_game_natives_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    KvlGameRuntimeFixture::TearDown();
  }
  void Write(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }
  std::string Global(const char *name, std::vector<kvlVAL> args) {
    kvlVAL r;
    if (CallGlobal(name, args, &r)) return "error";
    return Show(r);
  }
  fs::path dir;
};

TEST_F(KvlSystemNatives, BitOperations) {
  const struct {
    const char *name;
    std::vector<int32_t> args;
    int32_t expected;
  } cases[] = {
      {"BitAnd", {12, 10}, 8},        {"BitOr", {12, 10}, 14},         {"BitXor", {12, 10}, 6},
      {"BitShiftLeft", {1, 33}, 2},   {"BitShiftRight", {-8, 1}, -4},  {"BitNot", {0}, -1},
      {"BitShiftLeft", {1, 31}, INT32_MIN},
  };
  for (const auto &c : cases) {
    std::vector<kvlVAL> args;
    for (int32_t a : c.args) args.push_back(Int(a));
    EXPECT_EQ(Global(c.name, args), std::to_string(c.expected)) << c.name;
  }
  EXPECT_EQ(Global("BitAnd", {Str("1"), Int(1)}), "error");
}

TEST_F(KvlSystemNatives, ProcessesStartFromAnArgumentVectorWithoutAShell) {
  kvlCLASS *cls = DeclareClass("ProcessInfo", {{"SetFlag", 2}, {"AddArg", 1}}, {"cmd", "workingDir", "args"});
  kvlOBJ_REF info = Make(cls);
  ASSERT_FALSE(info->SetVarByHash(kvlNameHash("cmd"), Str("/usr/bin/touch")));
  // Shell syntax in an argument stays part of one file name.
  const std::string odd = (dir / "a; touch injected").string();
  ASSERT_FALSE(Call(info, "AddArg", {Str(odd.c_str())}));
  kvlVAL v;
  ASSERT_FALSE(info->GetVarByHash(kvlNameHash("cmd"), v));
  EXPECT_EQ(Show(v), "'/usr/bin/touch'");
  EXPECT_TRUE(Call(info, "SetFlag", {Int(3), Bool(true)}));
  EXPECT_NE(Pending().find("Wrong flag 3 tried to be set for ProcessInfo"), std::string::npos);
  ASSERT_FALSE(Call(info, "SetFlag", {Int(1), Bool(true)}));
  kvlPROCESS_INFO *native = kvlGetNative<kvlPROCESS_INFO>(info);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->flags, 2u);

  kvlPROCESS_INFO waited = *native;  // scripts can't ask to wait; native callers can
  waited.wait = true;
  waited.waitTimeout = 10000;
  EXPECT_EQ(kvlSysExecute(waited), 0);
  EXPECT_TRUE(fs::exists(odd));
  EXPECT_FALSE(fs::exists(dir / "injected"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "injected"));

  // Through the script function: a missing program answers the system's code.
  ASSERT_FALSE(info->SetVarByHash(kvlNameHash("cmd"), Str((dir / "no_such_program").string().c_str())));
  const std::string code = Global("SysExecute", {Obj(info)});
  EXPECT_NE(code, "0");
  EXPECT_EQ(Logged("ap_os/win32"), (std::vector<std::string>{"Process creation failed with error code " + code}));
  EXPECT_EQ(Global("SysExecute", {Int(1)}), "error");
  EXPECT_EQ(Global("SysCountProcesses", {Str("no-such-process-name")}), "0");
  // The test program counts itself under its name in other letter case.
  dsARRAY<osPROCESS_ENTRY> all;
  osListProcesses(all);
  std::string self;
  for (const osPROCESS_ENTRY &e : all)
    if (e.id == int32_t(osGetCurrentProcessId())) self = e.name.CStr();
  ASSERT_FALSE(self.empty());
  for (char &c : self) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(Global("SysCountProcesses", {Str(self.c_str())}), "0") << self;
  const std::string dirText = Global("GetCurrentDir", {});
  ASSERT_GE(dirText.size(), 3u);
  const char last = dirText[dirText.size() - 2];  // before the closing quote
  EXPECT_TRUE(last == '/' || last == '\\') << dirText;
}

TEST_F(KvlSystemNatives, FoldersChecksumsAndKeepingTheNewestFiles) {
  for (const char *name : {"b.sav", "a.sav", "c.txt"}) Write(dir / name, "x");
  kvlVAL r;
  ASSERT_FALSE(CallGlobal("FindFiles", {Str(dir.string().c_str()), Str("*.sav")}, &r));
  kvlARRAY *names = kvlArrayFromRef(r.GetObjRef());
  ASSERT_NE(names, nullptr);
  std::vector<std::string> found;
  for (int32_t i = 0; i < names->Count(); ++i) found.push_back(kvlArrayAt(names, i)->GetString().CStr());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"a", "b"}));
  // The listing by extension, as libraries declare it under its own key.
  ASSERT_FALSE(CallGlobal("ListFileBaseNames", {Str(dir.string().c_str()), Str("txt")}, &r, 0x36f06547u));
  names = kvlArrayFromRef(r.GetObjRef());
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->Count(), 1);
  EXPECT_STREQ(kvlArrayAt(names, 0)->GetString().CStr(), "c");
  EXPECT_EQ(Global("Crc32", {Str("123456789"), Int(0)}), std::to_string(int32_t(0xCBF43926u)));

  // Four saves, two of them written in the same tick; keep two.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const struct {
    const char *name;
    int64_t age;
  } saves[] = {{"s1.sav", 400}, {"s2.sav", 300}, {"s3.sav", 300}, {"s4.sav", 100}, {"other.txt", 900}};
  const auto now = fs::file_time_type::clock::now();
  for (const auto &s : saves) {
    Write(dir / s.name, "x");
    fs::last_write_time(dir / s.name, now - std::chrono::seconds(s.age));
  }
  EXPECT_EQ(kvlKeepNewestFiles(dir.string().c_str(), "sav", 2), 2);
  std::vector<std::string> left;
  for (const auto &e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // s3 and s2 tie; the later name counts as newer.
  EXPECT_EQ(left, (std::vector<std::string>{"other.txt", "s3.sav", "s4.sav"}));
  EXPECT_EQ(kvlKeepNewestFiles(dir.string().c_str(), "sav", 2), 0);
}

TEST_F(KvlSystemNatives, ModulesLoadFromSourcesAndAFailedCompileIsAFailure) {
  kvlAddModuleSearchDir(dir.string().c_str());
  fs::create_directories(dir / "game");
  Write(dir / "game" / "good.kvl", "class Good\n  var x : int\nend\n");
  Write(dir / "game" / "bad.kvl", "class Bad\n  var x : NoSuchType\nend\n");
  EXPECT_EQ(Global("LoadModule", {Str("game.good")}), "true");
  EXPECT_NE(*sys->FindClassByName("Good"), nullptr);
  EXPECT_EQ(Global("LoadModule", {Str("game.bad")}), "false");
  EXPECT_EQ(*sys->FindClassByName("Bad"), nullptr);
  EXPECT_FALSE(kvlGetGameModule()->LoadSourceModule("game.bad"));
  EXPECT_FALSE(kvlGetGameModule()->LoadSourceModule("game.missing"));
  EXPECT_TRUE(kvlGetGameModule()->LoadModule("game.good"));  // already loaded
  EXPECT_EQ(Global("LoadModule", {Str("../escape")}), "false");
  EXPECT_EQ(Global("MakeModuleName", {Str("scripts/game/shop.kvo")}), "'scripts.game.shop'");
  kvlVAL named;
  ASSERT_FALSE(CallGlobal("PathToModuleName", {Str("a/b.kvl")}, &named, 0x8b816158u));
  EXPECT_EQ(Show(named), "'a.b'");
  EXPECT_EQ(Global("UnloadModule", {Str("no.such.module")}), "invalid");
  EXPECT_NE(*sys->FindClassByName("Good"), nullptr);
  EXPECT_EQ(Global("UnloadModule", {Str("Game.GOOD")}), "invalid");
  EXPECT_EQ(*sys->FindClassByName("Good"), nullptr);
  // The source loader known by its key answers true when the module loaded.
  Write(dir / "game" / "other.kvl", "class Other\n  var x : int\nend\n");
  kvlVAL loaded;
  ASSERT_FALSE(CallGlobal("LoadScriptSource", {Str("game.other")}, &loaded, 0x41800d8au));
  EXPECT_EQ(Show(loaded), "true");
  ASSERT_FALSE(CallGlobal("LoadScriptSource", {Str("game.bad")}, &loaded, 0x41800d8au));
  EXPECT_EQ(Show(loaded), "false");
}

TEST_F(KvlSystemNatives, DescriptionSourceKeysInOrderOrAnEmptyArray) {
  auto keys = [&](const std::string &name) {
    kvlVAL v;
    EXPECT_FALSE(CallGlobal("GetDescSourceKeys", {Str(name.c_str())}, &v, 0x3060fbf9u));
    std::vector<std::string> out;
    kvlARRAY *array = kvlArrayFromRef(v.GetObjRef());
    EXPECT_NE(array, nullptr);
    for (int32_t i = 0; array && i < array->Count(); ++i) out.push_back(kvlArrayAt(array, i)->GetString().CStr());
    return out;
  };
  EXPECT_TRUE(keys((dir / "missing").string()).empty());
  const bool jsonBrands = apCfgVars::CONFIG_useJsonBrands.Get();
  apCfgVars::CONFIG_useJsonBrands.SetFromJson(dsJSON::MakeBool(true));
  Write(dir / "crate.kvo", R"({"zeta": 1, "alpha": {"x": 2}, "mid": [3]})");
  EXPECT_EQ(keys((dir / "crate").string()), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  apCfgVars::CONFIG_useJsonBrands.SetFromJson(dsJSON::MakeBool(jsonBrands));
}

// The brand entries waiting for their classes run when a script asks, but
// only while the pass may run (eager brands on, the game running).
TEST_F(KvlSystemNatives, BrandReloadsRunThePendingEntriesWhenThePassMayRun) {
  const bool binary = resCfgVars::Preload_useBinaryDesc.Get();
  // Binary descriptions: an entry only looks its brand up, so a missing one
  // is reported by name.
  resCfgVars::Preload_useBinaryDesc.SetFromJson(dsJSON::MakeBool(true));
  kvlResetPendingBrands();
  kvlCLASS *cls = sys->CreateClass("Squire", sys->GetObjectClass());
  kvlATTRIBUTE brand;
  brand.name = dsStrIdFromCStr("brand");
  for (const char *a : {"squire_desc", ".kvo"}) {
    kvlVAL v;
    v.SetString(dsSTRING(a));
    brand.args.Add(v);
  }
  cls->AddAttribute(brand);
  const auto run = [&] { EXPECT_FALSE(CallGlobal("ProcessBrandReloads", {}, nullptr, 0x74a8e204u)) << Pending(); };

  kvlSetBrandFlags(true, true);  // eager brands off
  kvlSetGameRunning(true);
  kvlOnClassCreated(*cls);
  ASSERT_EQ(kvlPendingBrandCount(), 1);
  run();
  EXPECT_EQ(kvlPendingBrandCount(), 1);
  EXPECT_TRUE(Logged("engine/loading/desc").empty());

  kvlSetBrandFlags(true, false);
  kvlSetGameRunning(false);
  run();
  EXPECT_EQ(kvlPendingBrandCount(), 1);

  kvlSetGameRunning(true);
  run();
  EXPECT_EQ(kvlPendingBrandCount(), 0);
  EXPECT_EQ(Logged("engine/loading/desc"), (std::vector<std::string>{"Brand 'Squire' is not loaded"}));
  run();  // an empty list: nothing more
  EXPECT_EQ(Logged("engine/loading/desc").size(), 1u);

  kvlSetGameRunning(false);
  kvlSetBrandFlags(true, true);
  cls->Release();
  resCfgVars::Preload_useBinaryDesc.SetFromJson(dsJSON::MakeBool(binary));
}

// The masks are set to what the process has already, so the test changes
// nothing; each change is announced first on its own channel.
TEST_F(KvlSystemNatives, AffinityChangesAreAnnouncedOnTheirChannels) {
  kvlVAL mask;
  ASSERT_FALSE(CallGlobal("GetProcessAffinityMask", {}, &mask));
  ASSERT_EQ(mask.GetTag(), kvlVAL_INT);
  EXPECT_NE(mask.GetInt(), 0);
  const int32_t m = mask.GetInt();
  EXPECT_EQ(Global("SetProcessAffinityMask", {Int(m)}), "invalid");
  EXPECT_EQ(Global("SetMainThreadAffinityMask", {Int(m)}), "invalid");
  EXPECT_EQ(Logged("engine/affinity"), (std::vector<std::string>{"Change process affinity mask to " + std::to_string(m)}));
  EXPECT_EQ(Logged("ap/affinity"), (std::vector<std::string>{"Change main thread affinity mask to " + std::to_string(m)}));
  EXPECT_EQ(LoggedLevels("engine/affinity"), (std::vector<int32_t>{3}));
  EXPECT_EQ(Global("GetProcessAffinityMask", {}), std::to_string(m));
}

TEST_F(KvlSystemNatives, UuidTextsHaveThirtyEightCharactersAndALowerCaseThirdGroup) {
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    kvlVAL v;
    ASSERT_FALSE(CallGlobal("CreateUuidString", {}, &v, 0x2ab25aceu));
    const std::string text = v.GetString().CStr();
    EXPECT_EQ(text.size(), 38u) << text;
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
        << text;
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 4u);
  kvlVAL empty;
  ASSERT_FALSE(CallGlobal("EmptyString", {}, &empty, 0xcc549c1au));
  EXPECT_EQ(Show(empty), "''");
}

bool Sum(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *r) {
  int32_t total = 0;
  for (int32_t i = 0; i < argc; ++i) total += args[i].GetTag() == kvlVAL_INT ? args[i].GetInt() : 1000;
  r->SetInt(total * 10 + argc);
  return false;
}

TEST_F(KvlSystemNatives, MembersFunctionsAndClassAttributesByName) {
  kvlCLASS *cls = NewClass("Pair");
  kvlNATIVE_DECLARER d(cls, kvlNameHash("Sum"), "Sum");
  d.AddArgument("a", Variant());
  d.AddArgument("b", Variant());
  d.SetReturnType(Variant());
  d.FinishAndBind(&Sum);
  kvlTYPE_INFO objectType;
  objectType.InitClass(sys->GetObjectClass());
  cls->AddVar("partner", objectType);
  kvlATTRIBUTE brand;
  brand.name = dsStrIdFromCStr("brand");
  brand.args.Add(Str("acme"));
  cls->AddAttribute(brand);
  kvlATTRIBUTE caption;
  caption.name = dsStrIdFromCStr("caption");
  caption.args.Add(Str("Two of a kind"));
  cls->AddAttribute(caption);
  Commit(cls);
  kvlOBJ_REF pair = Make(cls);
  ASSERT_FALSE(pair->SetVarByHash(kvlNameHash("partner"), Obj(recorder)));

  const std::vector<kvlVAL> five = {Int(1), Int(2), Int(3), Int(4), Int(5)};
  std::vector<kvlVAL> args = {Obj(pair), Str("Sum")};
  args.insert(args.end(), five.begin(), five.end());
  EXPECT_EQ(Global("InvokeFunc", args), "32");  // only the first two values
  args[1] = Str("partner");
  EXPECT_EQ(Global("InvokeFunc", args), "error");
  EXPECT_NE(Pending().find("Pair.partner is not a function"), std::string::npos) << Pending();
  args[0] = Null();
  EXPECT_EQ(Global("InvokeFunc", args), "error");
  EXPECT_NE(Pending().find("callee is null"), std::string::npos);

  kvlVAL member;
  ASSERT_FALSE(CallGlobal("GetMember", {Obj(pair), Str("partner")}, &member));
  EXPECT_EQ(member.GetObject(), recorder.Get());
  EXPECT_EQ(Global("GetMember", {Null(), Str("partner")}), "null");
  // A name the class has no variable of fails the call, naming the hash.
  char missing[80];
  std::snprintf(missing, sizeof(missing), "var '0x%08x' not found in class 'Pair'", kvlNameHash("nobody"));
  EXPECT_EQ(Global("GetMember", {Obj(pair), Str("nobody")}), "error");
  EXPECT_NE(Pending().find(missing), std::string::npos) << Pending();

  EXPECT_EQ(Global("GetBrandName", {Obj(pair)}), "'acme'");
  EXPECT_EQ(Global("GetBrandName", {Obj(recorder)}), "error");
  EXPECT_NE(Pending().find("can't get brand name from object with non-branded class 'Recorder'"), std::string::npos);
  EXPECT_EQ(Global("GetClassCaption", {Obj(pair)}), "'Two of a kind'");
  EXPECT_EQ(Global("GetClassCaption", {Obj(recorder)}), "''");  // no caption: no error either
  EXPECT_EQ(Global("GetClassCaption", {Null()}), "error");

  // try_call keeps an error inside the delegate from reaching the caller.
  kvlOBJ_REF failing;
  sys->MakeDelegateEx(failing, nullptr, pair, cls->FindMemberByHash(kvlNameHash("Sum")), 2, 0, 0, nullptr);
  EXPECT_EQ(Global("try_call", {Obj(failing)}), "invalid");
  EXPECT_EQ(kvlGetNativeError().code, 0);
  EXPECT_EQ(Global("DeferObjectDestruction", {Null()}), "invalid");
  EXPECT_EQ(Global("DeferObjectDestruction", {Obj(pair)}), "invalid");
  EXPECT_TRUE(pair->TestFlags(kvlOBJ_DEFERRED));
  kvlVAL keyed;
  ASSERT_FALSE(CallGlobal("GetBrandNameByKey", {Obj(pair)}, &keyed, 0x4ba5d6acu));
  EXPECT_EQ(Show(keyed), "'acme'");
  ASSERT_FALSE(CallGlobal("NullResource", {Str("a"), Str("b"), Str("c")}, &keyed, 0x812c7adbu));
  EXPECT_EQ(Show(keyed), "null");
}

// One error repeated from the same place inside try_call is logged once,
// whatever handler the system had, and that handler is back afterwards.
TEST_F(KvlSystemNatives, TryCallLogsARepeatedErrorOncePerCallStack) {
  kvlCLASS *cls = NewClass("Failing");
  kvlNATIVE_DECLARER d(cls, kvlNameHash("Boom"), "Boom");
  d.FinishAndBind([](kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *) {
    return kvlReportRuntimeError("boom went the script");
  });
  Commit(cls);
  kvlOBJ_REF target = Make(cls);
  kvlOBJ_REF delegate;
  sys->MakeDelegateEx(delegate, nullptr, target, cls->FindMemberByHash(kvlNameHash("Boom")), 0, 0, 0, nullptr);
  ASSERT_FALSE(delegate.IsNull());

  static int handled = 0;
  handled = 0;
  sys->SetErrorHandler(kvlERROR_HANDLER([](kvlCONTEXT *, const kvlERROR &) { ++handled; }));
  kvlResetReportedErrors();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Global("try_call", {Obj(delegate)}), "invalid");
  int reports = 0;
  for (const std::string &text : Logged("kvl/errors"))
    if (text.rfind("KVL runtime error happened: ", 0) == 0 && text.find("boom went the script") != std::string::npos &&
        text.find("\nCallstack:\n") != std::string::npos)
      ++reports;
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(handled, 0);
  sys->CallErrorHandler(kvlMakeError(5, "after"));
  EXPECT_EQ(handled, 1);
}

TEST_F(KvlSystemNatives, ScrambledTextReadsBackButIsNotStoredPlain) {
  kvlCLASS *cls = DeclareClass("ScrambledString", {}, {"value"});
  kvlOBJ_REF a = Make(cls), b = Make(cls);
  kvlVAL v;
  ASSERT_FALSE(a->GetVarByHash(kvlNameHash("value"), v));
  EXPECT_EQ(Show(v), "''");
  for (const char *text : {"secret code 1234", "x", ""}) {
    ASSERT_FALSE(a->SetVarByHash(kvlNameHash("value"), Str(text)));
    ASSERT_FALSE(b->SetVarByHash(kvlNameHash("value"), Str(text)));
    ASSERT_FALSE(a->GetVarByHash(kvlNameHash("value"), v));
    EXPECT_STREQ(v.GetString().CStr(), text);
    const dsARRAY<char> &stored = kvlGetNative<kvlSCRAMBLED_STRING>(a)->Stored();
    ASSERT_EQ(stored.Length(), int32_t(strlen(text)));
    if (stored.Length() > 4) {
      EXPECT_NE(std::string(stored.Begin(), size_t(stored.Length())), text);
      const dsARRAY<char> &other = kvlGetNative<kvlSCRAMBLED_STRING>(b)->Stored();
      EXPECT_NE(std::string(stored.Begin(), size_t(stored.Length())), std::string(other.Begin(), size_t(other.Length())));
    }
  }
  EXPECT_TRUE(a->SetVarByHash(kvlNameHash("value"), Int(3)));
}

}  // namespace
