// Module exports through which every loaded module receives the error
// processor, and the fixed report parameter list.
#include <gtest/gtest.h>

#include "common/ap/errors/ap_gpf_pc.h"
#include "common/ap/errors/ap_report_params.h"

namespace {

TEST(ApModuleExports, OnlyTheExecutableExportsTheErrorProcessorEntry) {
  dsARRAY<void *> found;
  apFindModuleExports("apSetErrorProcessor", found);
  ASSERT_EQ(found.Length(), 1);
  EXPECT_EQ(found[0], reinterpret_cast<void *>(&apSetErrorProcessor));
  dsARRAY<void *> none;
  apFindModuleExports("apNoModuleExportsThis", none);
  EXPECT_EQ(none.Length(), 0);
}

TEST(ApReportParams, SixteenSlotsThenRefusedAndClearedAfterTheStep) {
  apREPORT_PARAMS params;
  EXPECT_TRUE(params.SetString("pathname", 4, dsSTRING("/tmp/CrashDump.dmp")));
  EXPECT_TRUE(params.SetInt("full", -1, 1));
  for (int32_t i = 2; i < apREPORT_PARAMS::kSlots; ++i) EXPECT_TRUE(params.SetInt("n", -1, i));
  EXPECT_FALSE(params.SetString("seventeenth", -1, dsSTRING("x")));
  EXPECT_EQ(params.Count(), apREPORT_PARAMS::kSlots);
  const apREPORT_PARAM *path = params.Find("path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->kind, apREPORT_PARAM_STRING);
  EXPECT_STREQ(path->text.CStr(), "/tmp/CrashDump.dmp");
  EXPECT_EQ(params.Find("pathname"), nullptr);  // the name is its first four characters
  EXPECT_EQ(params.Find("seventeenth"), nullptr);
  params.Clear();
  EXPECT_EQ(params.Count(), 0);
  EXPECT_EQ(params.Find("full"), nullptr);
}

}  // namespace
