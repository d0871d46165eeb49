// Deferred member calls: posted now, run when the queue runs, skipped for an
// object disposed in between.
#include "gs/kvl/gs_kvl_post_call.h"

#include <string>

#include "common/ds/ds_deferred_call.h"
#include "gs_kvl_lib_fixture.h"

namespace {

constexpr uint32_t kHit = 0x1234abcd;
std::string *g_calls = nullptr;

bool Hit(kvlCONTEXT *, kvlOBJECT *, int32_t argc, kvlVAL *args, kvlVAL *) {
  if (g_calls) *g_calls += argc == 1 ? (args[0].GetBool() ? "T" : "F") : "-";
  return false;
}

class GsKvlPostCallTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    g_calls = &calls;
    cls = DeclareClass("Target", {{"Hit", kHit}});
    cls->BindFunctionByHash(kHit, Hit, nullptr);
    index = cls->FindMemberByHash(kHit);
    ASSERT_GE(index, 0);
  }
  void TearDown() override {
    g_calls = nullptr;
    GsKvlLibFixture::TearDown();
  }
  void RunQueue() {
    dsDEFERRED_CALL_GUARD guard;
    queue.Execute(guard);
    guard.Leave();
  }

  std::string calls;
  kvlCLASS *cls = nullptr;
  int32_t index = -1;
  dsDEFERRED_CALL_QUEUE queue{1};
};

TEST_F(GsKvlPostCallTest, CallsRunInOrderWhenTheQueueRuns) {
  kvlOBJ_REF object;
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, object));
  gsKvlPostMemberCall(queue, object.Get(), index, true);
  gsKvlPostMemberCall(queue, object.Get(), index);
  gsKvlPostMemberCall(queue, object.Get(), index, false);
  EXPECT_EQ(calls, "");  // nothing runs at posting
  RunQueue();
  EXPECT_EQ(calls, "T-F");
}

TEST_F(GsKvlPostCallTest, DisposedObjectsAreNotCalled) {
  kvlOBJ_REF early, late;
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, early));
  ASSERT_FALSE(sys->MakeObj(sys->GetMainContext(), cls, late));
  early->Dispose(true);
  gsKvlPostMemberCall(queue, early.Get(), index, true);  // disposed when posted
  gsKvlPostMemberCall(queue, late.Get(), index, true);
  late->Dispose(true);  // disposed before the queue runs
  gsKvlPostMemberCall(queue, nullptr, index);
  RunQueue();
  EXPECT_EQ(calls, "");
}

}  // namespace
