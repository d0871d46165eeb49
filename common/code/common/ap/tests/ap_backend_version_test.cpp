// The backend version text follows the configuration over the caller's
// default, and a script boolean keeps its byte.
#include "common/ap/errors/ap_backend_version.h"

#include "common/ap/config/ap_cfg_engine_vars.h"
#include "common/ap/config/ds_json.h"
#include "common/ds/ds_kvl_system.h"

#include <gtest/gtest.h>

TEST(ApBackendVersion, ConfiguredValueWinsOverDefault) {
  apCFG_VAR_STRING &var = apCfgVars::CONFIG_backendVersion;
  var.SetFromJson(dsJSON::MakeString(""));
  EXPECT_EQ(apGetBackendVersion("1.0-default"), "1.0-default");
  EXPECT_EQ(apGetBackendVersion(""), "");
  var.SetFromJson(dsJSON::MakeString("7.3.1"));
  EXPECT_EQ(apGetBackendVersion("1.0-default"), "7.3.1");
  EXPECT_EQ(apGetBackendVersion(""), "7.3.1");
  var.SetFromJson(dsJSON::MakeString(""));
}

TEST(ApBackendVersion, BoolValueKeepsTheByte) {
  for (uint8_t byte : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{255}}) {
    const kvlVAL v = kvlValueFromBool(&byte);
    EXPECT_EQ(v.tag, 2);
    EXPECT_EQ(v.value, byte);
  }
}
