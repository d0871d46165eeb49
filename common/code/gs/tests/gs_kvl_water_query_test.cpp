// The promise-returning water query method: argument count, host checks, the
// missing promise maker, and the promise handed to the query and the script.
#include <gtest/gtest.h>

#include <new>

#include "gs/kvl/gs_kvl_water_query.h"
#include "gs/scene/scn_inst_slot.h"
#include "kvl/runtime/kvl_runtime.h"

namespace {

struct TEST_HOST : gsKVL_WATER_QUERY_HOST {
  bool HasQuerySource() const override { return hasSource; }
  bool StartQuery(const kvlVAL &arg, const kvlOBJ_REF &promise) override {
    lastArg = arg.GetTag() == kvlVAL_INT ? arg.GetInt() : -1;
    started = promise;
    return startOk;
  }
  static inline bool hasSource = true;
  static inline bool startOk = true;
  static inline int32_t lastArg = 0;
  static inline kvlOBJ_REF started;
};

kvlCLASS *g_promiseClass = nullptr;

kvlOBJ_REF MakePromise() {
  kvlOBJ_REF out;
  kvlGetSystem()->MakeObj(nullptr, g_promiseClass, out);
  return out;
}

class WaterQuery : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(kvlSystemInit());
    sys = kvlGetSystem();
    TEST_HOST::hasSource = TEST_HOST::startOk = true;
    TEST_HOST::lastArg = 0;
    hostClass = Commit("WaterProbe", true);
    g_promiseClass = Commit("Promise", false);
    ASSERT_FALSE(sys->MakeObj(nullptr, hostClass, receiver));
  }
  void TearDown() override {
    gsKvlSetPromiseMaker(nullptr);
    TEST_HOST::started.Reset();
    receiver.Reset();
    kvlSystemDone();
    kvlClearNativeError();
  }
  kvlCLASS *Commit(const char *name, bool hosted) {
    kvlCLASS *cls = new kvlCLASS(sys, sys->GetObjectClass());
    cls->SetName(name);
    if (hosted)
      cls->SetNativeHooks(
          [](kvlCONTEXT *, kvlOBJECT *o) {
            new (o->GetHostBlock()) TEST_HOST();
            return false;
          },
          []() { return uint32_t(sizeof(TEST_HOST)); }, []() { return uint32_t(alignof(TEST_HOST)); });
    cls->Finalize();
    sys->AddPendingClass(cls, sys->GetPendingModule("test"));
    cls->Release();
    sys->CommitLinked();
    return cls;
  }
  bool Call(int32_t argc, kvlVAL *result) {
    kvlVAL args[2];
    args[0].SetInt(17);
    args[1].SetInt(18);
    return gsKvlWaterQueryAsync(sys->GetMainContext(), receiver.Get(), argc, args, result);
  }

  kvlSYSTEM *sys = nullptr;
  kvlCLASS *hostClass = nullptr;
  kvlOBJ_REF receiver;
};

}  // namespace

TEST_F(WaterQuery, AnswersThePromiseTheQueryCompletes) {
  gsKvlSetPromiseMaker(&MakePromise);
  kvlVAL result;
  result.SetString("previous");  // released when the promise is stored
  EXPECT_FALSE(Call(1, &result));
  ASSERT_EQ(result.GetTag(), kvlVAL_OBJECT);
  ASSERT_NE(result.GetObject(), nullptr);
  EXPECT_EQ(result.GetObject(), TEST_HOST::started.Get());
  EXPECT_EQ(result.GetObject()->GetClass(), g_promiseClass);
  EXPECT_EQ(result.GetObject()->GetRefCount(), 2u);  // the result and the query
  EXPECT_EQ(TEST_HOST::lastArg, 17);
}

TEST_F(WaterQuery, NullAnswersAndErrors) {
  kvlVAL result;
  // No promise maker yet: a clean script error, nothing stored.
  EXPECT_TRUE(Call(1, &result));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_RUNTIME);
  EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);

  gsKvlSetPromiseMaker(&MakePromise);
  EXPECT_TRUE(Call(2, &result));  // argument count
  EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);

  TEST_HOST::hasSource = false;  // nothing to query: a null object, no error
  EXPECT_FALSE(Call(1, &result));
  EXPECT_EQ(result.GetTag(), kvlVAL_OBJECT);
  EXPECT_EQ(result.GetObject(), nullptr);

  TEST_HOST::hasSource = true;
  TEST_HOST::startOk = false;  // a query that cannot start gives null, not a dangling promise
  EXPECT_FALSE(Call(1, &result));
  EXPECT_EQ(result.GetObject(), nullptr);

  ASSERT_TRUE(sys->DisposeObjRef(receiver));  // disposed host
  EXPECT_TRUE(Call(1, &result));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_RUNTIME);
}

TEST(ScnInstSlot, FindsExtensionsByTypeWithinTheUsedEntries) {
  int32_t a = 1, b = 2, c = 3;
  scnINST_SLOT slot;
  slot.extensions[0] = {5, &a};
  slot.extensions[1] = {9, &b};
  slot.extensions[2] = {9, &c};
  slot.used = 3;
  EXPECT_EQ(slot.FindExtension(9), &b);  // the first of equal types
  EXPECT_EQ(slot.FindExtension(4), nullptr);
  slot.used = 1;
  EXPECT_EQ(slot.FindExtension(9), nullptr);  // beyond the entries in use
  slot.used = -3;
  EXPECT_EQ(slot.FindExtension(5), nullptr);
  slot.used = 1000;  // a count past the table is read as its size
  slot.extensions[3] = {7, &a};
  EXPECT_EQ(slot.FindExtension(7), &a);
  EXPECT_EQ(slot.FindWaterExtension(), nullptr);  // no water module installed
}
