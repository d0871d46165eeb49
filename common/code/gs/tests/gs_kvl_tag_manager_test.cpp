// The script tag manager: tags kept in order and arrays in insertion order
// from compiled scripts, removal of first occurrences, the level-destroyed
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

constexpr const char *kDeclarations = R"(
native class TagManager
  native func Add(item : object, tag : string)
  native func Remove(item : object, tag : string)
  native func GetArray(tag : string) : object
  native func Has(item : object, tag : string) : bool
  native func Clear()
end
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

TEST_F(GsKvlTagManagerTest, ScriptsTagObjectsAndFindThemInOrder) {
  Compile(R"(
class Item
end
class Tags : TagManager
end
class Program
  var tags : Tags = null
  var first : Item = null
  var second : Item = null
  var third : Item = null
  func Fill() : object
    tags = new Tags()
    first = new Item()
    second = new Item()
    third = new Item()
    tags.Add(first, "b")
    tags.Add(third, "a")
    tags.Add(second, "b")
    tags.Add(first, "b")
    return tags
  end
  func ArrayB() : object
    return tags.GetArray("b")
  end
  func RemoveFirst() : bool
    tags.Remove(first, "b")
    return tags.Has(first, "b")
  end
  func DropLast() : bool
    tags.Remove(third, "a")
    return tags.Has(third, "a")
  end
  func Missing() : object
    return tags.GetArray("c")
  end
  func ThirdIn(tag : string) : bool
    return tags.Has(third, tag)
  end
end
)");
  kvlVAL managerValue;
  ASSERT_TRUE(script->Run("Fill", managerValue)) << script->error;
  gsKVL_TAG_MANAGER *record = RecordOf(kvlObjRefMake(managerValue.GetObject()));
  ASSERT_EQ(record->EntryCount(), 2);
  EXPECT_STREQ(record->TagAt(0).CStr(), "a");
  EXPECT_STREQ(record->TagAt(1).CStr(), "b");

  kvlVAL b;
  ASSERT_TRUE(script->Run("ArrayB", b)) << script->error;
  kvlVAL first, second;
  ASSERT_FALSE(script->program->GetVarByHash(kvlNameHash("first"), first));
  ASSERT_FALSE(script->program->GetVarByHash(kvlNameHash("second"), second));
  const std::vector<kvlOBJECT *> added = Items(kvlObjRefMake(b.GetObject()));
  EXPECT_EQ(added, (std::vector<kvlOBJECT *>{first.GetObject(), second.GetObject(), first.GetObject()}));

  // Only the first occurrence goes; the second keeps the object tagged.
  kvlVAL stillTagged;
  ASSERT_TRUE(script->Run("RemoveFirst", stillTagged)) << script->error;
  EXPECT_TRUE(stillTagged.GetBool());
  EXPECT_EQ(Items(kvlObjRefMake(b.GetObject())), (std::vector<kvlOBJECT *>{second.GetObject(), first.GetObject()}));

  // The last object of "a" leaves; the entry and its empty array stay.
  kvlVAL hasThird;
  ASSERT_TRUE(script->Run("DropLast", hasThird)) << script->error;
  EXPECT_FALSE(hasThird.GetBool());
  EXPECT_EQ(record->EntryCount(), 2);
  kvlVAL empty = managerValue;
  EXPECT_FALSE(CallMember(kvlObjRefMake(managerValue.GetObject()), kvlNameHash("GetArray"), {S("a")}, empty));
  ASSERT_EQ(empty.GetTag(), kvlVAL_OBJECT);
  ASSERT_NE(empty.GetObject(), nullptr);
  EXPECT_TRUE(Items(kvlObjRefMake(empty.GetObject())).empty());

  kvlVAL missing;
  ASSERT_TRUE(script->Run("Missing", missing)) << script->error;
  EXPECT_TRUE(missing.GetTag() != kvlVAL_OBJECT || missing.GetObject() == nullptr);
  kvlVAL arg = S("nowhere"), none;
  ASSERT_TRUE(script->Run("ThirdIn", none, 1, &arg)) << script->error;
  EXPECT_FALSE(none.GetBool());

  // The next level destruction removes the empty entry.
  lvlRunOnDestroyLevel();
  ASSERT_EQ(record->EntryCount(), 1);
  EXPECT_STREQ(record->TagAt(0).CStr(), "b");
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
