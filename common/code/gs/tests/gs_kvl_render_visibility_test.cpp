// Render visibility listeners from compiled scripts: one event per change,
// the two-frame grace, Listen resetting the flag, listeners dying between
// the check and the queue's run, destruction while the manager still holds
// the record, and no manager (a dedicated server).
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "common/ds/ds_deferred_call.h"
#include "gs/kvl/gs_kvl_render_visibility.h"
#include "gs_kvl_lib_fixture.h"
#include "kvl/pipeline/tests/kvlp_test_script.h"

namespace {

struct TEST_VISIBILITY : gsRENDER_VISIBILITY_SYSTEM {
  int32_t CurrentFrame() const override { return frame; }
  int32_t frame = 100;
};

// The geometry stand-in: a class whose native part holds the instance.
struct TEST_GEOM_HOST : kvlNATIVE_HOST {
  scnINST *instance = nullptr;
};

constexpr const char *kScript = R"(
native class RenderVisibility
  native func Listen(geometry : object)
  event OnChanged(visible : bool)
end
class Watcher : RenderVisibility
  var changes : int = 0
  var last : bool = false
  handle OnChanged(visible : bool)
    changes = changes + 1
    last = visible
  end
end
class Program
  var watcher : Watcher = null
  func Make(geometry : object) : object
    watcher = new Watcher()
    watcher.Listen(geometry)
    return watcher
  end
  func Changes() : int
    return watcher.changes
  end
  func Last() : bool
    return watcher.last
  end
  func Current() : object
    return watcher
  end
  func Watch(geometry : object)
    watcher.Listen(geometry)
  end
  func Drop()
    watcher = null
  end
end
)";

class GsKvlRenderVisibilityTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    geomClass = CommitHosted<TEST_GEOM_HOST>("Geometry");
    gsKvlSetGeomInstanceReader([](const kvlOBJ_REF &g) {
      TEST_GEOM_HOST *h = g->GetClass() == static_cast<GsKvlRenderVisibilityTest *>(self)->geomClass
                              ? kvlGetNative<TEST_GEOM_HOST>(g)
                              : nullptr;
      return h ? h->instance : nullptr;
    });
  }
  void TearDown() override {
    script.reset();
    gsKvlRenderVisibilityDone();
    gsSetRenderVisibilitySystem(nullptr);
    gsKvlSetGeomInstanceReader(nullptr);
    GsKvlLibFixture::TearDown();
  }
  void Start(bool withVisibility) {
    gsSetRenderVisibilitySystem(withVisibility ? &visibility : nullptr);
    ASSERT_TRUE(gsKvlRenderVisibilityInit(&queue));
    script = std::make_unique<kvlTEST_SCRIPT>(sys);
    ASSERT_TRUE(script->Compile(kScript, "tagged")) << script->error;
  }
  kvlOBJ_REF Geometry(scnINST *instance) {
    kvlOBJ_REF g = Make(geomClass);
    kvlGetNative<TEST_GEOM_HOST>(g)->instance = instance;
    return g;
  }
  kvlVAL Run(const char *function, kvlVAL arg = kvlVAL()) {
    kvlVAL result;
    const bool hasArg = arg.GetTag() != kvlVAL_INVALID;
    EXPECT_TRUE(script->Run(function, result, hasArg ? 1 : 0, hasArg ? &arg : nullptr)) << function << script->error;
    return result;
  }
  // One frame: the manager's prepare and checks, then the script thread's
  // run of the deferred calls.
  void Frame() {
    if (gsKVL_RENDER_VISIBILITY *manager = gsKvlRenderVisibility()) {
      manager->ApplyPending();
      manager->RunSubTasks();
    }
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
  }
  int32_t Changes() { return Run("Changes").GetInt(); }
  // The state the current watcher last reported. Its member is known only
  // by its key, which no script name gives, so the script reads it from
  // the record; the member itself is tested over a class declared by key.
  bool Visible() {
    const kvlVAL watcher = Run("Current");
    gsKVL_RENDER_VISIBILITY_HOST *host = kvlGetNative<gsKVL_RENDER_VISIBILITY_HOST>(watcher.GetObject());
    EXPECT_NE(host, nullptr);
    return host && host->record->IsVisible();
  }

  TEST_VISIBILITY visibility;
  dsDEFERRED_CALL_QUEUE queue{0};
  kvlCLASS *geomClass = nullptr;
  std::unique_ptr<kvlTEST_SCRIPT> script;
};

TEST_F(GsKvlRenderVisibilityTest, OneEventPerChangeWithTwoFramesOfGrace) {
  Start(true);
  scnINST seen;
  seen.lastVisibleFrame = 100;
  const kvlOBJ_REF geometry = Geometry(&seen);
  Run("Make", O(geometry));
  EXPECT_FALSE(Visible());
  EXPECT_EQ(Changes(), 0);

  Frame();  // joins the manager and is checked in the same frame
  EXPECT_EQ(Changes(), 1);
  EXPECT_TRUE(Run("Last").GetBool());
  EXPECT_TRUE(Visible());
  for (int i = 0; i < 3; ++i) Frame();  // nothing changes: no event
  EXPECT_EQ(Changes(), 1);

  visibility.frame = 102;  // last drawn two visibility frames ago: still visible
  Frame();
  EXPECT_EQ(Changes(), 1);
  visibility.frame = 103;  // three frames ago: no longer
  Frame();
  EXPECT_EQ(Changes(), 2);
  EXPECT_FALSE(Run("Last").GetBool());
  EXPECT_FALSE(Visible());
}

TEST_F(GsKvlRenderVisibilityTest, ListenResetsTheFlagAndNullGeometryWatchesNothing) {
  Start(true);
  scnINST a, b;
  a.lastVisibleFrame = b.lastVisibleFrame = 100;
  const kvlOBJ_REF first = Geometry(&a), second = Geometry(&b);
  Run("Make", O(first));
  Frame();
  EXPECT_EQ(Changes(), 1);

  Run("Watch", O(second));  // a new geometry: the flag starts over
  EXPECT_FALSE(Visible());
  Frame();
  EXPECT_EQ(Changes(), 2);
  EXPECT_TRUE(Run("Last").GetBool());

  kvlVAL none;
  none.SetNullObj();
  Run("Watch", none);  // watching nothing: false and quiet
  EXPECT_FALSE(Visible());
  Frame();
  EXPECT_EQ(Changes(), 2);

  const kvlOBJ_REF disposed = Geometry(&a);
  disposed->Dispose(true);
  Run("Watch", O(disposed));
  Frame();
  EXPECT_EQ(Changes(), 2);
  EXPECT_FALSE(Visible());
}

TEST_F(GsKvlRenderVisibilityTest, ListenersDyingBeforeTheQueueRunsOrWhileHeldStaySafe) {
  Start(true);
  scnINST seen;
  seen.lastVisibleFrame = 100;
  const kvlOBJ_REF geometry = Geometry(&seen);
  kvlOBJ_REF watcher = kvlObjRefMake(Run("Make", O(geometry)).GetObject());
  gsKVL_RENDER_VISIBILITY *manager = gsKvlRenderVisibility();
  ASSERT_NE(manager, nullptr);
  manager->ApplyPending();
  manager->RunSubTasks();
  EXPECT_EQ(queue.GetPendingCount(), 1);
  // The object dies between the check and the queue's run: the call runs
  // and raises nothing.
  Run("Drop");
  watcher.Reset();
  dsDEFERRED_CALL_GUARD guard;
  queue.Execute(guard);
  guard.Leave();
  // The record was freed by its holder only after the manager let it go.
  EXPECT_EQ(manager->ItemCount(), 1);
  manager->ApplyPending();
  EXPECT_EQ(manager->ItemCount(), 0);

  // Made and destroyed within one frame: the manager applies both requests.
  Run("Make", O(geometry));
  Run("Drop");
  Frame();
  EXPECT_EQ(manager->ItemCount(), 0);
}

TEST_F(GsKvlRenderVisibilityTest, WithoutAVisibilitySystemListenersNeverReport) {
  Start(false);
  EXPECT_EQ(gsKvlRenderVisibility(), nullptr);
  ASSERT_NE(gsKvlRenderVisibilityClass().Get(), nullptr);  // the class is still bound
  scnINST seen;
  seen.lastVisibleFrame = 100;
  const kvlOBJ_REF geometry = Geometry(&seen);
  Run("Make", O(geometry));
  Frame();
  EXPECT_EQ(Changes(), 0);
  EXPECT_FALSE(Visible());
}

TEST_F(GsKvlRenderVisibilityTest, AnInstanceThatDiesIsNoLongerChecked) {
  Start(true);
  auto seen = std::make_unique<scnINST>();
  seen->lastVisibleFrame = 100;
  const kvlOBJ_REF geometry = Geometry(seen.get());
  Run("Make", O(geometry));
  Frame();
  EXPECT_EQ(Changes(), 1);
  seen.reset();
  visibility.frame = 200;
  Frame();
  EXPECT_EQ(Changes(), 1);  // nothing to check: the last state stays
  EXPECT_TRUE(Visible());
}

// The checks run on another thread while the script thread keeps pointing
// listeners at other geometry; run under ThreadSanitizer this shows the
// record's lock keeps the two apart.
TEST_F(GsKvlRenderVisibilityTest, ListenWhileTheChecksRunOnAnotherThread) {
  Start(true);
  scnINST seen, hidden;
  seen.lastVisibleFrame = 100;
  const kvlOBJ_REF shown = Geometry(&seen), unseen = Geometry(&hidden);
  std::vector<kvlOBJ_REF> listeners;
  for (int i = 0; i < 16; ++i) listeners.push_back(Make(gsKvlRenderVisibilityClass().Get()));
  gsKVL_RENDER_VISIBILITY *manager = gsKvlRenderVisibility();
  manager->ApplyPending();
  ASSERT_EQ(manager->ItemCount(), 16);
  std::atomic<bool> stop{false};
  std::thread checks([&] {
    while (!stop.load()) manager->RunSubTasks();
  });
  for (int round = 0; round < 200; ++round)
    for (const kvlOBJ_REF &l : listeners) {
      kvlVAL ignored;
      EXPECT_FALSE(CallMember(l, gsKVL_RENDER_VISIBILITY_LISTEN_HASH, {O(round % 2 ? shown : unseen)}, ignored));
    }
  stop = true;
  checks.join();
  manager->RunSubTasks();
  EXPECT_GT(queue.GetPendingCount(), 0);
  dsDEFERRED_CALL_GUARD guard;
  queue.Execute(guard);  // these listeners have no handler: the events reach nobody
}


// The members under their published keys, over a class declared by key the
// way a module that names them differently would be bound.
TEST_F(GsKvlRenderVisibilityTest, TheMembersAnswerUnderTheirKeys) {
  gsSetRenderVisibilitySystem(&visibility);
  ASSERT_TRUE(gsKvlRenderVisibilityInit(&queue));
  kvlCLASS *cls = DeclareClass("RenderVisibility", {{"Listen", 0xef8ee4eeu}, {"Visible", 0x2b7f07a0u}});
  ASSERT_EQ(gsKvlRenderVisibilityClass().Get(), cls);
  const kvlOBJ_REF listener = Make(cls);
  kvlVAL result;
  ASSERT_FALSE(CallMember(listener, 0x2b7f07a0u, {}, result)) << LastError();
  EXPECT_FALSE(result.GetBool());
  scnINST seen;
  seen.lastVisibleFrame = 100;
  const kvlOBJ_REF geometry = Geometry(&seen);
  ASSERT_FALSE(CallMember(listener, 0xef8ee4eeu, {O(geometry)}, result)) << LastError();
  Frame();
  ASSERT_FALSE(CallMember(listener, 0x2b7f07a0u, {}, result)) << LastError();
  EXPECT_TRUE(result.GetBool());
  EXPECT_TRUE(CallMember(listener, 0x2b7f07a0u, {I(1)}, result));  // the count is checked
}

}  // namespace
