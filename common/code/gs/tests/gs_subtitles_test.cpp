// Subtitle settings read from a sheet: sorted entries, first id wins, and
// the defaults of a missing sheet.
#include <gtest/gtest.h>

#include "common/ds/ds_strid.h"
#include "gs/subtitles/gs_subtitles.h"
#include "testing/test_ps_sheet.h"

namespace {

TEST(Subtitles, EntriesCategoriesAndDefault) {
  psSECTION sheet = qdmtest::ParseSheet(
      "subtitles = [ { id = \"intro\"; isHuman = true; showSubtitles = true },\n"
      "              { id = \"robot\"; showSubtitles = true },\n"
      "              { id = \"intro\"; isHuman = false; showSubtitles = false } ]\n"
      "categories = [ { id = \"radio\"; isHuman = true } ]\n"
      "default { id = \"fallback\"; showSubtitles = true }\n");
  gsSUBTITLES s;
  s.ReadFrom(sheet);
  ASSERT_EQ(s.subtitles.Length(), 2);
  const gsSUBTITLE_ENTRY *intro = s.FindSubtitle(dsStrIdFromCStr("intro"));
  ASSERT_NE(intro, nullptr);
  EXPECT_TRUE(intro->isHuman);  // the first section of an id stays
  EXPECT_TRUE(intro->showSubtitles);
  const gsSUBTITLE_ENTRY *robot = s.FindSubtitle(dsStrIdFromCStr("robot"));
  ASSERT_NE(robot, nullptr);
  EXPECT_FALSE(robot->isHuman);
  EXPECT_EQ(s.FindSubtitle(dsStrIdFromCStr("radio")), nullptr);
  ASSERT_NE(s.FindCategory(dsStrIdFromCStr("radio")), nullptr);
  EXPECT_TRUE(s.FindCategory(dsStrIdFromCStr("radio"))->isHuman);
  EXPECT_TRUE(s.defaults.id.EqualsCStr("fallback"));
  EXPECT_TRUE(s.defaults.showSubtitles);
  EXPECT_FALSE(s.defaults.isHuman);
  for (int32_t i = 1; i < s.subtitles.Length(); ++i)
    EXPECT_LT(reinterpret_cast<uintptr_t>(s.subtitles[i - 1].id.CStr()),
              reinterpret_cast<uintptr_t>(s.subtitles[i].id.CStr()));
}

TEST(Subtitles, MissingSheetOrPartsGiveEmptySettings) {
  gsSUBTITLES s;
  s.ReadFrom(qdmtest::ParseSheet("subtitles = 3\ncategories = [ 1, \"x\" ]\n"));
  EXPECT_EQ(s.subtitles.Length(), 0);
  EXPECT_EQ(s.categories.Length(), 0);
  EXPECT_TRUE(s.defaults.id.IsEmpty());

  // Without a loader or a file the step still succeeds, once.
  EXPECT_TRUE(gsSUBTITLES::Init());
  ASSERT_NE(gsSUBTITLES::Get(), nullptr);
  EXPECT_EQ(gsSUBTITLES::Get()->subtitles.Length(), 0);
  EXPECT_FALSE(gsSUBTITLES::Get()->defaults.isHuman);
  EXPECT_FALSE(gsSUBTITLES::Init());
  gsSUBTITLES::Done();
  EXPECT_EQ(gsSUBTITLES::Get(), nullptr);
  gsSUBTITLES::Done();
}

}  // namespace
