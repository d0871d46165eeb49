// Futures and promises through their script classes: handlers in attachment
// order, errors along the chain, every future of a promise completed,
// cancelling, and the native producer protocol.
#include "kvl_game/futures/kvl_future.h"
#include "kvl_game_runtime_test_util.h"

namespace {

class KvlFuture : public KvlGameRuntimeFixture {
protected:
  void SetUp() override {
    KvlGameRuntimeFixture::SetUp();
    DeclareClass("Future", {{"HasResult", 0}, {"IsError", 0}, {"GetResult", 0}, {"AddCallbacks", 2},
                            {"AddCallback", 1}, {"AddErrback", 1}, {"Cancel", 1}});
    promiseClass = DeclareClass("Promise", {{"SetResult", 1}, {"SetError", 2}, {"CreateFuture", 1}});
  }
  kvlOBJ_REF NewPromise() {
    kvlOBJ_REF p = kvlPromiseMake();
    EXPECT_FALSE(p.IsNull());
    return p;
  }
  kvlOBJ_REF FutureOf(const kvlOBJ_REF &promise, const kvlVAL &cancel = Null()) {
    kvlVAL f;
    EXPECT_FALSE(Call(promise, "CreateFuture", {cancel}, &f)) << Pending();
    return f.GetObjRef();
  }
  std::string Ask(const kvlOBJ_REF &future, const char *member) {
    kvlVAL r;
    if (Call(future, member, {}, &r)) return "error";
    return Show(r);
  }
  kvlCLASS *promiseClass = nullptr;
};

TEST_F(KvlFuture, HandlersRunInAttachmentOrderWithTheSameValue) {
  kvlOBJ_REF promise = NewPromise();
  kvlOBJ_REF future = FutureOf(promise);
  ASSERT_FALSE(future.IsNull());
  ASSERT_FALSE(Call(future, "AddCallback", {Obj(TaggedCallback(Str("first")))}));
  ASSERT_FALSE(Call(future, "AddCallbacks", {Obj(ValueDelegate()), Obj(ErrorDelegate())}));
  ASSERT_FALSE(Call(future, "AddErrback", {Obj(ErrorDelegate())}));  // skipped on a value
  ASSERT_FALSE(Call(future, "AddCallback", {Obj(TaggedCallback(Str("third")))}));
  EXPECT_EQ(Ask(future, "HasResult"), "false");
  EXPECT_TRUE(notes().empty());
  ASSERT_FALSE(Call(promise, "SetResult", {Int(42)}));
  EXPECT_EQ(notes(), (std::vector<std::string>{"'first'", "42", "'third'"}));
  EXPECT_EQ(Ask(future, "HasResult"), "true");
  EXPECT_EQ(Ask(future, "IsError"), "false");
  EXPECT_EQ(Ask(future, "GetResult"), "42");
  // A handler attached to a completed future runs before the call returns.
  ASSERT_FALSE(Call(future, "AddCallback", {Obj(ValueDelegate())}));
  EXPECT_EQ(notes().back(), "42");
}

TEST_F(KvlFuture, AnErrorReachesEveryErrbackAndSkipsCallbacks) {
  kvlOBJ_REF promise = NewPromise();
  kvlOBJ_REF future = FutureOf(promise);
  ASSERT_FALSE(Call(future, "AddErrback", {Obj(ErrorDelegate())}));
  ASSERT_FALSE(Call(future, "AddCallback", {Obj(TaggedCallback(Str("never")))}));
  ASSERT_FALSE(Call(future, "AddCallbacks", {Obj(ValueDelegate()), Obj(ErrorDelegate())}));
  ASSERT_FALSE(Call(promise, "SetError", {Int(7), Str("broken")}));
  EXPECT_EQ(notes(), (std::vector<std::string>{"error 7 'broken'", "error 7 'broken'"}));
  EXPECT_EQ(Ask(future, "IsError"), "true");
  EXPECT_EQ(Ask(future, "HasResult"), "false");
  EXPECT_EQ(Ask(future, "GetResult"), "invalid");
}

TEST_F(KvlFuture, EveryFutureOfAPendingPromiseIsCompleted) {
  // Each future made from a promise hears its outcome, not only the newest.
  kvlOBJ_REF promise = NewPromise();
  kvlOBJ_REF a = FutureOf(promise), b = FutureOf(promise);
  ASSERT_FALSE(Call(a, "AddCallback", {Obj(TaggedCallback(Str("a")))}));
  ASSERT_FALSE(Call(b, "AddCallback", {Obj(TaggedCallback(Str("b")))}));
  ASSERT_FALSE(Call(promise, "SetResult", {Str("v")}));
  EXPECT_EQ(notes(), (std::vector<std::string>{"'a'", "'b'"}));
  EXPECT_EQ(Ask(a, "GetResult"), "'v'");
  EXPECT_EQ(Ask(b, "GetResult"), "'v'");
  // Completed again: earlier futures keep the first value, a later one sees the second.
  ASSERT_FALSE(Call(promise, "SetResult", {Str("w")}));
  kvlOBJ_REF c = FutureOf(promise);
  EXPECT_EQ(Ask(a, "GetResult"), "'v'");
  EXPECT_EQ(Ask(c, "GetResult"), "'w'");
  // An invalid value leaves both HasResult and IsError false.
  kvlOBJ_REF empty = NewPromise();
  kvlOBJ_REF e = FutureOf(empty);
  ASSERT_FALSE(Call(empty, "SetResult", {kvlVAL()}));
  EXPECT_EQ(Ask(e, "HasResult"), "false");
  EXPECT_EQ(Ask(e, "IsError"), "false");
}

TEST_F(KvlFuture, NullHandlersAreRefusedAndNewFuturesStayPending) {
  kvlOBJ_REF future = FutureOf(NewPromise());
  EXPECT_TRUE(Call(future, "AddCallback", {Null()}));
  EXPECT_NE(Pending().find("Passed callback functor is null"), std::string::npos);
  EXPECT_TRUE(Call(future, "AddCallbacks", {Obj(ValueDelegate()), Null()}));
  EXPECT_NE(Pending().find("Passed errback functor is null"), std::string::npos);
  EXPECT_TRUE(Call(future, "AddErrback", {Int(3)}));

  kvlCLASS *futureClass = *sys->FindClassByHash(kvlFUTURE_CLASS_HASH);
  kvlOBJ_REF orphan = Make(futureClass);  // `new Future`: nothing can complete it
  ASSERT_FALSE(Call(orphan, "AddCallback", {Obj(TaggedCallback(Str("never")))}));
  EXPECT_EQ(Ask(orphan, "HasResult"), "false");
  EXPECT_TRUE(notes().empty());
}

// Cancel handlers for the table below.
bool CancelAccepts(kvlCONTEXT *, kvlOBJECT *, int32_t, kvlVAL *, kvlVAL *r) {
  r->SetBool(true);
  return false;
}

TEST_F(KvlFuture, CancelAsksTheHandlerOnlyWhilePending) {
  kvlCLASS *cls = NewClass("Canceller");
  kvlNATIVE_DECLARER d(cls, kvlNameHash("OnCancel"), "OnCancel");
  d.AddArgument("arg", Variant());
  d.FinishAndBind(&CancelAccepts);
  const int32_t onCancel = d.GetIndex();
  Commit(cls);
  kvlOBJ_REF target = Make(cls), handler;
  sys->MakeDelegateEx(handler, nullptr, target, onCancel, 1, 0, 0, nullptr);

  kvlOBJ_REF promise = NewPromise();
  kvlOBJ_REF withHandler = FutureOf(promise, Obj(handler));
  kvlOBJ_REF without = FutureOf(promise);
  kvlVAL r;
  EXPECT_FALSE(Call(without, "Cancel", {Int(0)}, &r));
  EXPECT_EQ(Show(r), "false");
  // The handler says yes but leaves the promise pending: reported, false.
  EXPECT_TRUE(Call(withHandler, "Cancel", {Int(0)}, &r));
  EXPECT_NE(Pending().find("Promise cancel handler must either call promise either raise an error"),
            std::string::npos);
  ASSERT_FALSE(Call(promise, "SetResult", {Int(1)}));
  EXPECT_FALSE(Call(withHandler, "Cancel", {Int(0)}, &r));
  EXPECT_EQ(Show(r), "false");  // complete: the handler is not asked
}

TEST_F(KvlFuture, DelegatesWhoseTargetIsDisposedAreNoHandlers) {
  kvlCLASS *cls = NewClass("Canceller");
  kvlNATIVE_DECLARER d(cls, kvlNameHash("OnCancel"), "OnCancel");
  d.AddArgument("arg", Variant());
  d.FinishAndBind(&CancelAccepts);
  const int32_t onCancel = d.GetIndex();
  Commit(cls);
  kvlOBJ_REF target = Make(cls), handler;
  sys->MakeDelegateEx(handler, nullptr, target, onCancel, 1, 0, 0, nullptr);
  sys->DisposeObjRef(target);

  // Made with a dead handler, the future has none: Cancel answers false and
  // reports nothing (a live handler that accepts would fail the call).
  kvlOBJ_REF future = FutureOf(NewPromise(), Obj(handler));
  kvlVAL r;
  EXPECT_FALSE(Call(future, "Cancel", {Int(0)}, &r)) << Pending();
  EXPECT_EQ(Show(r), "false");
  EXPECT_TRUE(Call(future, "AddCallback", {Obj(handler)}));
  EXPECT_NE(Pending().find("Passed callback functor is null"), std::string::npos);
}

TEST_F(KvlFuture, NativeProducersCompleteAFutureLater) {
  kvlFUTURE_HANDLE state;
  kvlFutureStateCreate(state);
  kvlOBJ_REF future;
  bool cancelled = false;
  kvlFutureCreate(state, future, [&cancelled, state](const kvlVAL &) {
    cancelled = true;
    kvlFUTURE_HANDLE s = state;
    s->Fail(0, dsSTRING("Cancelled"));
    return true;
  });
  ASSERT_FALSE(future.IsNull());
  ASSERT_FALSE(Call(future, "AddErrback", {Obj(ErrorDelegate())}));
  kvlVAL r;
  ASSERT_FALSE(Call(future, "Cancel", {Int(0)}, &r));
  EXPECT_EQ(Show(r), "true");
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(notes(), std::vector<std::string>{"error 0 'Cancelled'"});
  kvlFutureStateRelease(state);

  // A state completed before the future is made hands over a completed future.
  kvlFutureStateCreate(state);
  kvlFutureStateSetValue(state, Int(5));
  kvlOBJ_REF done;
  kvlFutureCreate(state, done, dsCALLABLE<bool(const kvlVAL &)>());
  EXPECT_EQ(Ask(done, "GetResult"), "5");

  // Only a promise has a promise's state: a future is not read as one.
  kvlOBJ_REF promise = kvlPromiseMake();
  ASSERT_FALSE(promise.IsNull());
  EXPECT_NE(kvlPromiseStateOf(promise), nullptr);
  EXPECT_EQ(kvlPromiseStateOf(done), nullptr);
  EXPECT_EQ(kvlPromiseStateOf(kvlOBJ_REF()), nullptr);
}

}  // namespace
