// Camel-case names from underscore names.
#include <gtest/gtest.h>

#include "common/ds/ds_camel_name.h"

TEST(DsCamelName, Table) {
  struct Row {
    const char *in, *out;
  } rows[] = {
      {"weapon_pistol", "WeaponPistol"}, {"UI_MAIN_menu", "UiMainMenu"}, {"level_2_3", "Level2_3"},
      {"level_2b", "Level2b"},           {"a_b|c_d", "AB_CD"},           {"|||", ""},
      {" a _ b | c ", "AB_C"},           {"x_1_2_3", "X1_2_3"},
  };
  for (const Row &r : rows) {
    dsSTRING out("junk");
    dsMakeCamelName(out, dsSTRING(r.in));
    EXPECT_STREQ(out.CStr(), r.out) << r.in;
  }
}
