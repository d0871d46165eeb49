// The profiling entry points: fixed answers, argument-count checks, and a
// declaration of the wrong arity left unbound.
#include "gs/kvl/gs_kvl_profile.h"

#include "gs_kvl_lib_fixture.h"

namespace {

class GsKvlProfileTest : public GsKvlLibFixture {
protected:
  void SetUp() override {
    GsKvlLibFixture::SetUp();
    ASSERT_TRUE(gsKvlProfileInit());
  }
  void TearDown() override {
    gsKvlProfileDone();
    GsKvlLibFixture::TearDown();
  }
};

TEST_F(GsKvlProfileTest, EntryPointsGiveTheirFixedAnswers) {
  const struct {
    uint32_t hash;
    int32_t argc;
    int32_t tag;  // the result's kind; invalid for none
    int32_t value;
  } cases[] = {
      {0x7f8aebf5, 1, kvlVAL_INVALID, 0}, {0x740d2ada, 2, kvlVAL_INVALID, 0}, {0xbb8ee283, 3, kvlVAL_INVALID, 0},
      {0xf61b412f, 1, kvlVAL_BOOL, 1},    {0x3321a36c, 0, kvlVAL_BOOL, 1},    {0x2052b62b, 1, kvlVAL_INVALID, 0},
      {0x40e634bc, 1, kvlVAL_INT, 0},     {0xb37f2dca, 1, kvlVAL_INVALID, 0},
  };
  for (const auto &c : cases) {
    DeclareGlobal("entry", c.hash, c.argc);
    kvlVAL result;
    bool raised = true;
    switch (c.argc) {
      case 0: raised = CallGlobal(c.hash, {}, result); break;
      case 1: raised = CallGlobal(c.hash, {I(1)}, result); break;
      case 2: raised = CallGlobal(c.hash, {I(1), I(2)}, result); break;
      default: raised = CallGlobal(c.hash, {I(1), I(2), I(3)}, result); break;
    }
    ASSERT_FALSE(raised) << std::hex << c.hash << ": " << LastError();
    EXPECT_EQ(result.GetTag(), c.tag) << std::hex << c.hash;
    if (c.tag == kvlVAL_BOOL) {
      EXPECT_EQ(result.GetBool(), c.value != 0) << std::hex << c.hash;
    }
    if (c.tag == kvlVAL_INT) {
      EXPECT_EQ(result.GetInt(), c.value) << std::hex << c.hash;
    }
  }
}

TEST_F(GsKvlProfileTest, AWrongArgumentCountIsReported) {
  DeclareGlobal("entry", 0x7f8aebf5, 1);
  kvlVAL result;
  EXPECT_TRUE(CallGlobal(0x7f8aebf5, {}, result));
  EXPECT_NE(LastError().find("Arguments count mismatch while calling function"), std::string::npos) << LastError();
  EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);
}

TEST_F(GsKvlProfileTest, ADeclarationOfAnotherArityIsLoggedAndStaysUnbound) {
  DeclareGlobalInts("entry", 0x3321a36c, 2);
  bool reported = false;
  for (const std::string &t : Logged("kvl/errors"))
    reported |= t.rfind("Arguments count mismatch while binding function __global.", 0) == 0 &&
                t.find("C++ - 0, KVL - 2") != std::string::npos;
  EXPECT_TRUE(reported);
  kvlVAL result;
  EXPECT_TRUE(CallGlobal(0x3321a36c, {I(1), I(2)}, result));
  EXPECT_NE(LastError().find("unbound native function"), std::string::npos) << LastError();
}

}  // namespace
