// The delegate schedulers through their script classes: when a delay runs,
// the order of entries due together, repeats, cancelling by client and by
// task, the shared time limit, and teardown.
#include "common/ap/os/ap_time.h"
#include "kvl_game/schedulers/kvl_async_scheduler.h"
#include "kvl_game/startup/kvl_game_module.h"
#include "kvl_game_runtime_test_util.h"

static_assert(kvlASYNC_SCHEDULER_CLASS_HASH == 0x93cce369u && kvlASYNC_SYSTEM_SCHEDULER_CLASS_HASH == 0x704b80bcu,
              "the published keys of the scheduler classes");

namespace {

class KvlScheduler : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    schedulerClass = DeclareClass("AsyncScheduler", {{"Delay", 2}, {"Schedule", 3}, {"EachFrame", 1}, {"DelayEx", 2},
                                                     {"ScheduleEx", 3}, {"EachFrameEx", 1}, {"CancelAll", 0}},
                                  {"execTimeLimit"});
    systemClass = DeclareClass("AsyncSystemScheduler", {}, {}, schedulerClass);
    DeclareClass("AsyncSchedulerTask", {{"Cancel", 0}});
    client = Make(schedulerClass);
    game = kvlGetGameScheduler();
  }
  void TearDown() override {
    client.Reset();
    KvlGameRuntimeFixture::TearDown();
  }
  void Tick(float seconds) { kvlGetGameModule()->Frame(0.0f, seconds); }
  void Delay(int32_t ms, const char *tag, const kvlOBJ_REF &on = kvlOBJ_REF()) {
    ASSERT_FALSE(Call(on.IsNull() ? client : on, "Delay", {Int(ms), Obj(NoteDelegate(Str(tag)))})) << Pending();
  }
  kvlCLASS *schedulerClass = nullptr, *systemClass = nullptr;
  kvlOBJ_REF client;
  kvlASYNC_SCHEDULER *game = nullptr;
};

TEST_F(KvlScheduler, DelayZeroRunsAtTheFirstTickOfALaterMillisecond) {
  Tick(1.0f);
  Delay(0, "a");
  Tick(1.0f);
  Tick(1.0004f);  // still millisecond 1000
  EXPECT_TRUE(notes().empty());
  Tick(1.0015f);
  EXPECT_EQ(notes(), std::vector<std::string>{"'a'"});
}

TEST_F(KvlScheduler, EntriesDueTogetherRunInTheOrderScheduled) {
  Delay(10, "a");
  Delay(10, "b");
  Delay(5, "first");
  Delay(10, "c");
  Delay(20, "late");
  Tick(0.0155f);
  EXPECT_EQ(notes(), (std::vector<std::string>{"'first'", "'a'", "'b'", "'c'"}));
  Tick(0.0215f);
  EXPECT_EQ(notes().back(), "'late'");
  EXPECT_EQ(game->Count(), 0);
}

// A delegate that schedules another with a negative delay from inside its
// own run: the new entry is due at once and runs in the same tick.
kvlOBJ_REF *g_inner = nullptr;
bool ScheduleInner(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *) {
  kvlGetGameScheduler()->Add(1, -5, -1, *g_inner);
  return false;
}

TEST_F(KvlScheduler, ANegativeDelayFromARunningDelegateRunsInTheSameTick) {
  kvlCLASS *cls = NewClass("Nested");
  kvlNATIVE_DECLARER d(cls, kvlNameHash("Go"), "Go");
  d.FinishAndBind(&ScheduleInner);
  const int32_t go = d.GetIndex();
  Commit(cls);
  kvlOBJ_REF target = Make(cls), outer, inner = NoteDelegate(Str("inner"));
  g_inner = &inner;
  sys->MakeDelegateEx(outer, nullptr, target, go, 0, 0, 0, nullptr);
  game->Add(1, 0, -1, outer);
  Tick(0.0025f);
  EXPECT_EQ(notes(), std::vector<std::string>{"'inner'"});
  g_inner = nullptr;
}

TEST_F(KvlScheduler, RepeatsKeepTheirCadenceWithoutCatchingUp) {
  ASSERT_FALSE(Call(client, "Schedule", {Int(10), Int(10), Obj(NoteDelegate(Int(1)))}));
  for (float t : {0.0055f, 0.0115f, 0.0215f, 0.0225f, 0.0955f, 0.0965f, 0.1015f}) Tick(t);
  // Due 10, 20, 30 (run late at 95, once), then max(40, 95) = 95 is not
  // below 96, so it runs at 101.
  EXPECT_EQ(notes().size(), 4u);
  ASSERT_FALSE(Call(client, "EachFrame", {Obj(NoteDelegate(Int(2)))}));
  notes().clear();
  Tick(0.1016f);  // the same millisecond: nothing new
  Tick(0.1025f);
  Tick(0.1035f);
  EXPECT_EQ(notes(), (std::vector<std::string>{"2", "2"}));
}

TEST_F(KvlScheduler, CancellingByClientAndByTask) {
  kvlOBJ_REF other = Make(schedulerClass);
  Delay(5, "mine");
  Delay(5, "other", other);
  kvlVAL task;
  ASSERT_FALSE(Call(client, "DelayEx", {Int(6), Obj(NoteDelegate(Str("task")))}, &task));
  ASSERT_EQ(task.GetTag(), kvlVAL_OBJECT);
  ASSERT_NE(task.GetObject(), nullptr);
  ASSERT_FALSE(task.GetObject()->CallFunctionByHash(kvlNameHash("Cancel"), 0, nullptr));
  ASSERT_FALSE(Call(client, "CancelAll", {}));
  Delay(7, "after cancel all");  // the client schedules again
  Tick(0.0105f);
  EXPECT_EQ(notes(), (std::vector<std::string>{"'other'", "'after cancel all'"}));

  // Destroying a client cancels what it scheduled, repeats included.
  notes().clear();
  ASSERT_FALSE(Call(other, "Schedule", {Int(1), Int(1), Obj(NoteDelegate(Str("repeat")))}));
  Tick(0.0125f);
  EXPECT_EQ(notes().size(), 1u);
  other.Reset();
  Tick(0.0205f);
  Tick(0.0305f);
  EXPECT_EQ(notes().size(), 1u);

  // A task whose one-shot entry already ran cancels nothing.
  kvlVAL spent;
  ASSERT_FALSE(Call(client, "DelayEx", {Int(1), Obj(NoteDelegate(Str("ran")))}, &spent));
  Delay(2, "still due");
  Tick(0.0325f);
  ASSERT_FALSE(spent.GetObject()->CallFunctionByHash(kvlNameHash("Cancel"), 0, nullptr));
  Tick(0.0405f);
  EXPECT_EQ(notes().back(), "'still due'");
}

TEST_F(KvlScheduler, TheTimeLimitIsSharedByAllClientsOfAScheduler) {
  kvlOBJ_REF second = Make(schedulerClass);
  kvlOBJ_REF system = Make(systemClass);
  ASSERT_FALSE(client->SetVarByHash(kvlNameHash("execTimeLimit"), Float(2.0f)));
  kvlVAL v;
  ASSERT_FALSE(second->GetVarByHash(kvlNameHash("execTimeLimit"), v));
  EXPECT_EQ(Show(v), "2");
  ASSERT_FALSE(system->GetVarByHash(kvlNameHash("execTimeLimit"), v));
  EXPECT_EQ(Show(v), "-1");  // the system scheduler keeps its own
  // The system client schedules on the system scheduler.
  ASSERT_FALSE(Call(system, "Delay", {Int(1), Obj(NoteDelegate(Str("sys")))}));
  EXPECT_EQ(kvlGetSystemScheduler()->Count(), 1);
  EXPECT_EQ(game->Count(), 0);
}

bool SlowNote(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *) {
  osSleep(3);
  KvlGameRuntimeFixture::notes().push_back("slow");
  return false;
}

TEST_F(KvlScheduler, ATickStopsStartingCallsOnceItsTimeIsUsed) {
  kvlCLASS *cls = NewClass("Slow");
  kvlNATIVE_DECLARER d(cls, kvlNameHash("Run"), "Run");
  d.FinishAndBind(&SlowNote);
  const int32_t run = d.GetIndex();
  Commit(cls);
  kvlOBJ_REF target = Make(cls), del;
  sys->MakeDelegateEx(del, nullptr, target, run, 0, 0, 0, nullptr);
  ASSERT_FALSE(client->SetVarByHash(kvlNameHash("execTimeLimit"), Float(2.0f)));
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(Call(client, "Delay", {Int(1), Obj(del)}));
  Delay(1, "quick");  // due with them, scheduled last
  // Each slow call takes 3 ms: the limit of 2 ms stops the tick after one.
  Tick(0.0105f);
  EXPECT_EQ(notes().size(), 1u);
  Tick(0.0115f);
  EXPECT_EQ(notes().size(), 2u);
  ASSERT_FALSE(client->SetVarByHash(kvlNameHash("execTimeLimit"), Float(0.0f)));  // no limit
  Tick(0.0125f);
  EXPECT_EQ(notes(), (std::vector<std::string>{"slow", "slow", "slow", "'quick'"}));
}

TEST_F(KvlScheduler, BadArgumentsAndManagedDelegatesAreRefused) {
  EXPECT_TRUE(Call(client, "Delay", {Str("soon"), Obj(NoteDelegate(Int(1)))}));
  EXPECT_TRUE(Call(client, "Delay", {Int(1), Int(2)}));
  EXPECT_EQ(game->Count(), 0);
  // A function marked "managed" may not be scheduled.
  kvlCLASS *cls = NewClass("Managed");
  kvlNATIVE_DECLARER d(cls, kvlNameHash("Run"), "Run");
  d.FinishAndBind(&KvlGameRuntimeFixture::NoteThunk);
  const int32_t run = d.GetIndex();
  kvlATTRIBUTE managed;
  managed.name = dsStrIdFromCStr("managed");
  dsARRAY<kvlATTRIBUTE> attributes;
  attributes.Add(managed);
  cls->SetMemberAttributes(run, attributes);
  Commit(cls);
  kvlOBJ_REF target = Make(cls), del;
  sys->MakeDelegateEx(del, nullptr, target, run, 0, 0, 0, nullptr);
  EXPECT_TRUE(Call(client, "Delay", {Int(1), Obj(del)}));
  EXPECT_NE(Pending().find("Cannot add managed function delegate to scheduler!"), std::string::npos) << Pending();
  EXPECT_EQ(game->Count(), 0);
}

TEST_F(KvlScheduler, TeardownReleasesPendingDelegatesWithoutCallingThem) {
  kvlOBJ_REF d = NoteDelegate(Str("never"));
  Delay(100, "never");
  game->Add(1, 50, 10, d);
  EXPECT_EQ(d->GetRefCount(), 2u);
  kvlGetGameModule()->Done();
  EXPECT_EQ(d->GetRefCount(), 1u);
  EXPECT_TRUE(notes().empty());
  // A client outliving its scheduler does nothing.
  EXPECT_FALSE(Call(client, "Delay", {Int(1), Obj(d)}));
  kvlVAL task;
  EXPECT_FALSE(Call(client, "DelayEx", {Int(1), Obj(d)}, &task));
  EXPECT_EQ(Show(task), "null");
  kvlGetGameModule()->Init();
}

}  // namespace
