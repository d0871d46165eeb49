// The backend version text and the bool script value.
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_config.h"
#include "common/ap/config/ds_json.h"
#include "common/ap/errors/ap_backend_values.h"

#include <gtest/gtest.h>

TEST(ApBackendValues, VersionTextFallsBackToTheCallersDefault) {
  apCfgShutdown();
  apCfgRegisterEngineVars();
  dsJSON_ERROR error;
  apCfgApplyJson(dsJSON::Parse(R"({"CONFIG":{"backendVersion":""}})", &error), "game.cfg", nullptr);
  EXPECT_STREQ(apGetBackendVersion("1.0.7").CStr(), "1.0.7");
  apCfgApplyJson(dsJSON::Parse(R"({"CONFIG":{"backendVersion":"2.3"}})", &error), "game.cfg", nullptr);
  EXPECT_STREQ(apGetBackendVersion("1.0.7").CStr(), "2.3");
  EXPECT_STREQ(apGetBackendVersion("").CStr(), "2.3");
  apCfgShutdown();
}

TEST(ApBackendValues, BoolValueKeepsTheByte) {
  for (uint8_t byte : {uint8_t(0), uint8_t(1), uint8_t(7)}) {
    kvlVAL value = kvlValueFromBool(&byte);
    EXPECT_EQ(value.GetTag(), kvlVAL_BOOL);
    EXPECT_EQ(value.GetBoolByte(), byte);
  }
}
