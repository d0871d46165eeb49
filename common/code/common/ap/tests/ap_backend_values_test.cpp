// The backend version text.
#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ap_config.h"
#include "common/ds/ds_json.h"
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
