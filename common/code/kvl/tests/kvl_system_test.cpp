// The script system: class-loaded and global-object callbacks whatever the
// order of registration and loading, class lookups through the pending
// tables and the registry, and named objects.
#include "kvl_test_util.h"

namespace {

class KvlSystem : public KvlFixture {};

TEST_F(KvlSystem, ClassLoadedCallbacksRunBeforeAndAfterTheClassExists) {
  const uint32_t hash = kvlNameHash("Door");
  std::vector<std::string> calls;
  sys->AddClassLoadedCallback(hash, [&](kvlCLASS &c) { calls.push_back(std::string("first:") + c.GetName()); });
  bool registered = false;
  sys->AddClassLoadedCallback(hash, [&](kvlCLASS &) {
    calls.push_back("second");
    // Registered while the class is announced: it runs once at registration
    // (the class is loaded), not a second time from this announcement.
    if (!registered) sys->AddClassLoadedCallback(hash, [&](kvlCLASS &) { calls.push_back("late"); });
    registered = true;
  });
  EXPECT_TRUE(calls.empty());
  kvlCLASS *door = Commit(NewClass("Door"));
  EXPECT_EQ(calls, (std::vector<std::string>{"first:Door", "second", "late"}));

  // A class announced again (a module loaded anew) runs every callback again.
  calls.clear();
  sys->AnnounceClass(*door);
  EXPECT_EQ(calls, (std::vector<std::string>{"first:Door", "second", "late"}));

  // Registering for a loaded class runs the callable at once.
  int now = 0;
  sys->AddClassLoadedCallback(hash, [&](kvlCLASS &) { ++now; });
  EXPECT_EQ(now, 1);

  // Removal takes every record of the hash.
  sys->RemoveClassLoadedCallback(hash);
  calls.clear();
  sys->AnnounceClass(*door);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(now, 1);
}

TEST_F(KvlSystem, ACallbackDoesNotRunForAPendingClassThatIsNotLoaded) {
  kvlCLASS *cls = NewClass("Window");
  sys->AddPendingClass(cls, sys->GetPendingModule("test"));  // declared, not finalised
  int runs = 0;
  sys->AddClassLoadedCallback(kvlNameHash("Window"), [&](kvlCLASS &) { ++runs; });
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(*sys->FindClassByName("Window"), cls);  // found in the pending table
  cls->Finalize();
  cls->Release();
  sys->CommitLinked();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(*sys->FindClassByName("Window"), cls);  // now through the registry
  EXPECT_EQ(*sys->FindClassByName("NoSuchClass"), nullptr);
  EXPECT_NE(sys->FindClassByName("NoSuchClass"), nullptr);
  ASSERT_NE(sys->GetRegistry()->FindModule("TEST"), nullptr);  // module names ignore case
}

TEST_F(KvlSystem, GlobalObjectCallbacksBindGlobalFunctions) {
  kvlCLASS *global = sys->GetGlobalClass();
  std::vector<std::string> bound;
  auto callback = [&](kvlFUNC_SIGNATURE &fn) {
    bound.push_back(fn.GetName());
    EXPECT_EQ(fn.GetOwner(), global);
  };
  // One function exists before the callback, one arrives with a module, and a
  // variable of the same name shape never counts.
  kvlNATIVE_FUNCTION *early = nullptr;
  global->AddNativeFunction("Early", kvlNameHash("Early"), &early);
  kvlTYPE_INFO intType;
  intType.InitInt();
  global->AddConst("Limit", intType, kvlVAL());
  sys->AddGlobalObjectCallback(kvlNameHash("Early"), callback);
  sys->AddGlobalObjectCallback(kvlNameHash("Late"), callback);
  sys->AddGlobalObjectCallback(kvlNameHash("Limit"), callback);
  EXPECT_EQ(bound, (std::vector<std::string>{"Early"}));

  kvlNATIVE_FUNCTION *late = nullptr;
  global->AddNativeFunction("Late", kvlNameHash("Late"), &late);
  sys->AddPendingFunction(kvlNameHash("Late"), late, sys->GetPendingModule("net"));
  EXPECT_EQ(sys->FindGlobalFunctionByHash(kvlNameHash("Late")), late);
  EXPECT_TRUE(sys->CommitLinked());
  EXPECT_EQ(bound, (std::vector<std::string>{"Early", "Late"}));
  EXPECT_EQ(sys->FindGlobalFunctionByHash(kvlNameHash("Late")), late);
}

TEST_F(KvlSystem, ARunTimeClassIsAnnouncedLoaded) {
  int runs = 0;
  sys->AddClassLoadedCallback(kvlNameHash("Scratch"), [&](kvlCLASS &c) {
    ++runs;
    EXPECT_TRUE(c.IsLoaded());
  });
  kvlCLASS *cls = sys->CreateClass("Scratch", sys->GetObjectClass());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(cls->GetParent(), sys->GetObjectClass());
  cls->Release();
}

TEST_F(KvlSystem, TwoModulesDeclaringOneClassKeepTheFirst) {
  kvlCLASS *a = NewClass("Shared");
  a->Finalize();
  sys->AddPendingClass(a, sys->GetPendingModule("alpha"));
  kvlCLASS *b = NewClass("Shared");
  b->Finalize();
  sys->GetPendingModule("beta")->AddClass(b->GetNameHash(), b);
  int announced = 0;
  sys->AddClassLoadedCallback(kvlNameHash("Shared"), [&](kvlCLASS &) { ++announced; });
  sys->CommitLinked();
  EXPECT_EQ(*sys->FindClassByName("Shared"), a);
  EXPECT_EQ(announced, 3);  // once at registration (the pending one is loaded), then both announced
  a->Release();
  b->Release();
}

TEST_F(KvlSystem, NamedObjects) {
  kvlCLASS *cls = Commit(NewClass("Entry"));
  kvlOBJ_REF first, second;
  ASSERT_FALSE(sys->MakeNamedObj(nullptr, "main", &cls, first));
  ASSERT_FALSE(sys->MakeNamedObj(nullptr, "main", &cls, second));
  EXPECT_TRUE(WasLogged("kvl", "object 'main' already exist, new one added as unnamed"));
  EXPECT_EQ(sys->FindNamedObject("main")->Get(), first.Get());
  EXPECT_TRUE(first->TestFlags(kvlOBJ_NAMED));
  EXPECT_FALSE(second->TestFlags(kvlOBJ_NAMED));
  EXPECT_TRUE(sys->FindNamedObject("other")->IsNull());
  EXPECT_TRUE(sys->DisposeObjRef(second));  // the table keeps the first
  EXPECT_EQ(sys->FindNamedObject("main")->Get(), first.Get());
  EXPECT_TRUE(sys->DisposeObjRef(first));
  EXPECT_TRUE(sys->FindNamedObject("main")->IsNull());
  EXPECT_FALSE(sys->DisposeObjRef(first));  // disposed already
}

TEST(KvlSystemLife, OnlyOneLiveSystemAndShutdownWithoutAMainContext) {
  ASSERT_TRUE(kvlSystemInit());
  EXPECT_FALSE(kvlSystemInit());
  kvlSystemDone();
  EXPECT_EQ(kvlGetSystem(), nullptr);
  kvlSYSTEM scratch;
  scratch.Start();
  EXPECT_EQ(kvlGetSystem(), &scratch);
  scratch.Shutdown();
  EXPECT_EQ(kvlGetSystem(), nullptr);
}

}  // namespace

namespace {

// A database that counts its destruction.
class COUNTED_DB : public kvlDEBUG_DB {
public:
  explicit COUNTED_DB(int *destroyed) : destroyed_(destroyed) {}

protected:
  ~COUNTED_DB() override { ++*destroyed_; }

private:
  int *destroyed_;
};

TEST(KvlDebugDbs, AttachedDatabasesAreKeptAndReleasedAtShutdown) {
  ASSERT_TRUE(kvlSystemInit(64));
  kvlSYSTEM *sys = kvlGetSystem();
  int destroyed = 0, changes = 0, blockBytes = 0;
  static int *changesSeen;
  static int *bytesSeen;
  changesSeen = &changes;
  bytesSeen = &blockBytes;
  sys->SetModulesChangedCallback([] { ++*changesSeen; });
  sys->SetDebugBlockCallback([](const void *, int32_t size) { *bytesSeen += size; });
  EXPECT_FALSE(sys->IsDebugDbAttached());

  COUNTED_DB *first = new COUNTED_DB(&destroyed);
  COUNTED_DB *second = new COUNTED_DB(&destroyed);
  sys->AttachDebugDb(first);
  sys->SetDebugDbSynced(true);
  sys->AttachDebugDb(second);
  first->Release();
  second->Release();
  EXPECT_EQ(sys->GetCurrentDebugDb(), second);
  EXPECT_EQ(sys->GetDebugDbCount(), 2);
  EXPECT_TRUE(sys->IsDebugDbAttached());
  EXPECT_FALSE(sys->IsDebugDbSynced());  // the new database has not seen the modules
  EXPECT_EQ(changes, 2);
  sys->CallDebugBlockCallback("abc", 3);
  EXPECT_EQ(blockBytes, 3);
  EXPECT_FALSE(sys->AttachDebugDb(static_cast<kvlDEBUG_DB *>(nullptr)));  // a failed attachment keeps what was there
  EXPECT_FALSE(sys->IsDebugDbAttached());
  EXPECT_EQ(sys->GetCurrentDebugDb(), second);
  EXPECT_EQ(destroyed, 0);
  kvlSystemDone();
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
