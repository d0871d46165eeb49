// The script tag manager: tags kept in order and arrays in insertion order
// through its keyed members, removal of first occurrences, the level-destroyed
// cleanup of disposed objects and actors, the natives scanners read, and the
// current manager as managers come and go (also under reader threads).
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/ds/ds_array.h"
#include "gs/kvl/gs_kvl_tag_manager.h"
#include "gs/scene/lvl_destroy_callbacks.h"
#include "gs/scene/scn_inst.h"
#include "gs_kvl_lib_fixture.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"
#include "kvl/runtime/kvl_array.h"

namespace {

// The tag manager's members are known to scripts by their keys alone, so
// its class is declared by key (DeclareManagerClass); scripts declare the
// rest.
constexpr const char *kDeclarations = R"(
native class TimeInfo
end
)";

// A stand-in actor: a scripted class whose native part names a scene
// instance, so the level cleanup can ask whether the actor keeps its tags.
struct TEST_ACTOR_HOST : kvlNATIVE_HOST {
  scnINST *instance = nullptr;
};

class GsKvlTagManagerTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlTagManagerInit());
    ASSERT_TRUE(gsKvlTimeInfoInit());
    actorClass = CommitHosted<TEST_ACTOR_HOST>("Actor");
    plainClass = CommitHosted<TEST_VEC_HOST>("Plain");
    gsKVL_TAG_ACTORS actors;
    actors.isActor = [](kvlOBJECT *o) { return o->GetClass() == static_cast<GsKvlTagManagerTest *>(self)->actorClass; };
    actors.actorInstance = [](kvlOBJECT *o) { return kvlGetNative<TEST_ACTOR_HOST>(o)->instance; };
    gsKvlSetTagActors(actors);
  }
  void TearDown() override {
    script.reset();
    gsKvlSetTagActors(gsKVL_TAG_ACTORS());
    gsKvlTimeInfoDone();
    gsKvlTagManagerDone();
    GsKvlLibFixture::TearDown();
  }
  void Compile(const std::string &body) {
    script = std::make_unique<kvlTEST_SCRIPT>(sys);
    ASSERT_TRUE(script->Compile(std::string(kDeclarations) + body, "tagged")) << script->error;
  }
  kvlOBJ_REF NewManager() {
    if (!script) Compile("");
    if (!gsKvlTagManagerClass().Get())
      DeclareClass("TagManager", {{"Add", gsKVL_TAG_MANAGER_ADD_HASH},
                                  {"Remove", gsKVL_TAG_MANAGER_REMOVE_HASH},
                                  {"Has", gsKVL_TAG_MANAGER_HAS_HASH},
                                  {"GetArray", gsKVL_TAG_MANAGER_GET_ARRAY_HASH},
                                  {"Clear", gsKVL_TAG_MANAGER_CLEAR_HASH}});
    kvlCLASS *cls = gsKvlTagManagerClass().Get();
    EXPECT_NE(cls, nullptr);
    return cls ? Make(cls) : kvlOBJ_REF();
  }
  static gsKVL_TAG_MANAGER *RecordOf(const kvlOBJ_REF &manager) {
    return kvlGetNative<gsKVL_TAG_MANAGER_HOST>(manager)->record;
  }
  static std::vector<kvlOBJECT *> Items(const kvlOBJ_REF &array) {
    std::vector<kvlOBJECT *> out;
    kvlARRAY *items = kvlArrayFromRef(array);
    for (int32_t i = 0; items && i < items->Count(); ++i) out.push_back(items->At(i)->GetObject());
    return out;
  }
  kvlOBJ_REF Actor(scnINST *instance) {
    kvlOBJ_REF a = Make(actorClass);
    kvlGetNative<TEST_ACTOR_HOST>(a)->instance = instance;
    return a;
  }

  kvlCLASS *actorClass = nullptr, *plainClass = nullptr;
  std::unique_ptr<kvlTEST_SCRIPT> script;
};

TEST_F(GsKvlTagManagerTest, MembersTagObjectsAndFindThemInOrder) {
  const kvlOBJ_REF manager = NewManager();
  ASSERT_FALSE(manager.IsNull());
  const kvlOBJ_REF first = Make(plainClass), second = Make(plainClass), third = Make(plainClass);
  kvlVAL result;
  auto call = [&](uint32_t hash, std::initializer_list<kvlVAL> args) {
    EXPECT_FALSE(CallMember(manager, hash, args, result)) << LastError();
    return result;
  };
  call(gsKVL_TAG_MANAGER_ADD_HASH, {O(first), S("b")});
  call(gsKVL_TAG_MANAGER_ADD_HASH, {O(third), S("a")});
  call(gsKVL_TAG_MANAGER_ADD_HASH, {O(second), S("b")});
  call(gsKVL_TAG_MANAGER_ADD_HASH, {O(first), S("b")});
  gsKVL_TAG_MANAGER *record = RecordOf(manager);
  ASSERT_EQ(record->EntryCount(), 2);
  EXPECT_STREQ(record->TagAt(0).CStr(), "a");
  EXPECT_STREQ(record->TagAt(1).CStr(), "b");

  const kvlVAL b = call(gsKVL_TAG_MANAGER_GET_ARRAY_HASH, {S("b")});
  const kvlOBJ_REF bArray = kvlObjRefMake(b.GetObject());
  EXPECT_EQ(Items(bArray), (std::vector<kvlOBJECT *>{first.Get(), second.Get(), first.Get()}));

  // Only the first occurrence goes; the second keeps the object tagged.
  call(gsKVL_TAG_MANAGER_REMOVE_HASH, {O(first), S("b")});
  EXPECT_TRUE(call(gsKVL_TAG_MANAGER_HAS_HASH, {O(first), S("b")}).GetBool());
  EXPECT_EQ(Items(bArray), (std::vector<kvlOBJECT *>{second.Get(), first.Get()}));

  // The last object of "a" leaves; the entry and its empty array stay.
  call(gsKVL_TAG_MANAGER_REMOVE_HASH, {O(third), S("a")});
  EXPECT_FALSE(call(gsKVL_TAG_MANAGER_HAS_HASH, {O(third), S("a")}).GetBool());
  EXPECT_EQ(record->EntryCount(), 2);
  const kvlVAL empty = call(gsKVL_TAG_MANAGER_GET_ARRAY_HASH, {S("a")});
  ASSERT_EQ(empty.GetTag(), kvlVAL_OBJECT);
  ASSERT_NE(empty.GetObject(), nullptr);
  EXPECT_TRUE(Items(kvlObjRefMake(empty.GetObject())).empty());

  const kvlVAL missing = call(gsKVL_TAG_MANAGER_GET_ARRAY_HASH, {S("c")});
  EXPECT_TRUE(missing.GetTag() != kvlVAL_OBJECT || missing.GetObject() == nullptr);
  EXPECT_FALSE(call(gsKVL_TAG_MANAGER_HAS_HASH, {O(third), S("nowhere")}).GetBool());
  EXPECT_TRUE(CallMember(manager, gsKVL_TAG_MANAGER_HAS_HASH, {O(third)}, result));  // the count is checked

  // The next level destruction removes the empty entry.
  lvlRunOnDestroyLevel();
  ASSERT_EQ(record->EntryCount(), 1);
  EXPECT_STREQ(record->TagAt(0).CStr(), "b");
  call(gsKVL_TAG_MANAGER_CLEAR_HASH, {});
  EXPECT_EQ(record->EntryCount(), 0);
}

TEST_F(GsKvlTagManagerTest, LevelDestructionKeepsLiveObjectsAndActorsWhoseInstancesSurvive) {
  kvlOBJ_REF manager = NewManager();
  gsKVL_TAG_MANAGER &tags = *RecordOf(manager);
  scnINST kept, dropped;
  kept.flags = scnINST_KEEP_TAGS_ON_LEVEL_DESTROY;
  const kvlOBJ_REF plain = Make(plainClass), disposed = Make(plainClass);
  const kvlOBJ_REF keptActor = Actor(&kept), droppedActor = Actor(&dropped), lostActor = Actor(nullptr);
  for (const kvlOBJ_REF *o : {&disposed, &plain, &droppedActor, &keptActor, &lostActor}) tags.Add(*o, "t");
  tags.Add(disposed, "gone");
  disposed->Dispose(true);

  lvlRunOnDestroyLevel();
  ASSERT_EQ(tags.EntryCount(), 1);  // "gone" held only the disposed object
  std::vector<kvlOBJECT *> survivors = Items(tags.GetArray("t"));
  // Dropped elements take the last one in their place: the survivors' order may change.
  std::sort(survivors.begin(), survivors.end());
  std::vector<kvlOBJECT *> want{plain.Get(), keptActor.Get()};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(survivors, want);
}

TEST_F(GsKvlTagManagerTest, NativesListLiveObjectsWithANativePart) {
  Compile("class Scripted\nend\n");
  kvlOBJ_REF manager = NewManager();
  gsKVL_TAG_MANAGER &tags = *RecordOf(manager);
  kvlCLASS *const *scripted = sys->FindClassByName("Scripted");
  ASSERT_TRUE(scripted && *scripted);
  const kvlOBJ_REF bare = Make(*scripted), hosted = Make(plainClass), gone = Make(plainClass);
  dsARRAY<kvlNATIVE_HOST *> natives;
  natives.Add(nullptr);
  EXPECT_FALSE(tags.GetNatives("x", natives));  // no entry
  EXPECT_EQ(natives.Length(), 0);

  tags.Add(bare, "x");
  EXPECT_TRUE(tags.GetNatives("x", natives));  // an entry, but no native part
  EXPECT_EQ(natives.Length(), 0);

  tags.Add(hosted, "x");
  tags.Add(gone, "x");
  gone->Dispose(true);
  ASSERT_TRUE(tags.GetNatives("x", natives));
  ASSERT_EQ(natives.Length(), 1);
  EXPECT_EQ(natives[0], kvlGetNative<TEST_VEC_HOST>(hosted));
}

TEST_F(GsKvlTagManagerTest, DestroyingAManagerLeavesAnotherCurrent) {
  EXPECT_EQ(gsKvlAcquireTagManager(), nullptr);
  kvlOBJ_REF older = NewManager(), newer = NewManager();
  gsKVL_TAG_MANAGER *current = gsKvlAcquireTagManager();
  EXPECT_EQ(current, RecordOf(newer));
  current->Release();

  // The older one dies: the newer stays current.
  older.Reset();
  current = gsKvlAcquireTagManager();
  EXPECT_EQ(current, RecordOf(newer));
  current->Release();

  // The current one dies while a re-made older one lives: that one takes over.
  older = NewManager();
  kvlOBJ_REF newest = NewManager();
  newest.Reset();
  current = gsKvlAcquireTagManager();
  EXPECT_EQ(current, RecordOf(older));
  current->Release();

  // The level cleanup reaches the current manager.
  const kvlOBJ_REF gone = Make(plainClass);
  RecordOf(older)->Add(gone, "t");
  gone->Dispose(true);
  lvlRunOnDestroyLevel();
  EXPECT_EQ(RecordOf(older)->EntryCount(), 0);

  older.Reset();
  newer.Reset();
  EXPECT_EQ(gsKvlAcquireTagManager(), nullptr);
  lvlRunOnDestroyLevel();  // no manager: nothing to do
}

// Scanner threads acquire the current manager and read natives while the
// script thread makes and destroys managers; run under the sanitizers this
// shows that no reader touches a freed record.
TEST_F(GsKvlTagManagerTest, ReadersOnOtherThreadsNeverSeeAFreedManager) {
  const kvlOBJ_REF hosted = Make(plainClass);
  std::atomic<bool> stop{false};
  std::atomic<int32_t> reads{0};
  std::vector<std::thread> scanners;
  for (int t = 0; t < 3; ++t)
    scanners.emplace_back([&] {
      dsARRAY<kvlNATIVE_HOST *> natives;
      while (!stop.load()) {
        if (gsKVL_TAG_MANAGER *m = gsKvlAcquireTagManager()) {
          m->GetNatives("t", natives);
          m->Release();
          reads.fetch_add(1);
        }
      }
    });
  for (int i = 0; i < 300 || reads.load() < 10; ++i) {
    kvlOBJ_REF manager = NewManager();
    RecordOf(manager)->Add(hosted, "t");
    if (i % 3 == 0) {
      kvlOBJ_REF other = NewManager();
      RecordOf(other)->Add(hosted, "t");
    }
  }
  stop = true;
  for (std::thread &t : scanners) t.join();
  EXPECT_EQ(gsKvlAcquireTagManager(), nullptr);
  EXPECT_EQ(hosted->GetRefCount(), 1u);  // every tag released
}

TEST_F(GsKvlTagManagerTest, TimeInfoObjectsCarryAZeroedRecord) {
  Compile("");
  kvlCLASS *cls = gsKvlTimeInfoClass().Get();
  ASSERT_NE(cls, nullptr);
  const kvlOBJ_REF info = Make(cls);
  const gsKVL_TIME_INFO_HOST *host = kvlGetNative<gsKVL_TIME_INFO_HOST>(info);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->record->count.load(), 1);
  for (uint8_t b : host->record->fields) EXPECT_EQ(b, 0);
}

}  // namespace
