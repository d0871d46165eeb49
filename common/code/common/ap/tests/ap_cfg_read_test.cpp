// Typed readers by path: conversions between the stored kinds, and the lines
// logged when a value is missing or cannot be read.
#include "ap_cfg_test_util.h"
#include "common/ap/config/ap_cfg_read.h"

namespace {

class CfgReadTest : public CfgFixture {
protected:
  void SetUp() override {
    CfgFixture::SetUp();
    apCfgApplyJson(CfgParse(R"({"S":{"i":7,"t":true,"f":2.5,"n":null}})"), "game.cfg", nullptr);
  }
};

}  // namespace

TEST_F(CfgReadTest, ScalarReaders) {
  int32_t i = -1;
  bool b = true;
  float f = -1.0f;
  EXPECT_TRUE(apCfgReadInt(apGetConfig(), "S.i", i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(apCfgReadInt(apGetConfig(), "S.t", i));
  EXPECT_EQ(i, 1);
  EXPECT_FALSE(apCfgReadInt(apGetConfig(), "S.f", i));
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(apCfgReadFloat(apGetConfig(), "S.i", f));
  EXPECT_EQ(f, 7.0f);
  EXPECT_FALSE(apCfgReadFloat(apGetConfig(), "S.t", f));
  EXPECT_TRUE(apCfgReadBool(apGetConfig(), "S.n", b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(apCfgReadBool(apGetConfig(), "S.missing", b));
  EXPECT_TRUE(WasLogged("Fail to find cfg value at 'S.missing'"));
  EXPECT_TRUE(WasLogged("Fail to find cfg value at 'S.missing'. Value doesn't exist."));
  EXPECT_TRUE(WasLogged("Fail to read cfg value at 'S.f'"));
}
