// Tagged names: forming, splitting and token checks.
#include "engine/resources/loading/names/res_tagged_name.h"

#include <gtest/gtest.h>

#include <string>

TEST(resTaggedName, FormingNormalisesThePath) {
  struct CASE {
    const char *token;
    int32_t kind;
    const char *path;
    const char *expected;
  };
  const CASE cases[] = {
      {"<kvl>", resTAGGED_FILE, ".\\Scripts\\Main.KVL.Resource\\", "<kvl>/scripts/main.kvl.resource"},
      {"<kvl>", resTAGGED_CONTAINER, ".\\Scripts\\Main.KVL.Resource\\", "<kvl>:scripts/main.kvl.resource"},
      {"<kvl>", resTAGGED_CONTAINER_ONE, "Main", "<kvl>:main"},
      {"<tpl>", resTAGGED_FILE, "/./a/../B/c.tpl", "<tpl>/b/c.tpl"},
      {"<tpl>", resTAGGED_FILE, "a//b\\c", "<tpl>/a/b/c"},
  };
  for (const CASE &c : cases) {
    dsSTRID id = resMakeTaggedName(c.token, c.kind, c.path);
    EXPECT_STREQ(id.CStr(), c.expected) << c.path;
    // Interned: forming the same name twice gives the same id.
    EXPECT_EQ(id, resMakeTaggedName(c.token, c.kind, c.path));
  }
}

TEST(resTaggedName, ParsingSplitsTokenKindSegmentAndRest) {
  struct CASE {
    const char *name;
    int32_t kind;
    const char *segment;
    const char *rest;
  };
  const CASE cases[] = {
      {"<tpl>/a/b", resTAGGED_FILE, "", "a/b"},
      {"<pk>:lvl/x.scn", resTAGGED_CONTAINER, "lvl", "lvl/x.scn"},
      {"<pk>:lvl", resTAGGED_CONTAINER_ONE, "lvl", "lvl"},
      {"<pk>://lvl\\\\x", resTAGGED_CONTAINER, "lvl", "//lvl\\\\x"},
      {"<pk>:lvl//", resTAGGED_CONTAINER_ONE, "lvl", "lvl//"},
  };
  for (const CASE &c : cases) {
    resTAGGED_NAME out;
    ASSERT_TRUE(resParseTaggedName(c.name, &out)) << c.name;
    EXPECT_TRUE(resParseTaggedName(c.name, nullptr));
    EXPECT_STREQ(out.token.CStr(), std::string(c.name, std::string(c.name).find('>') + 1).c_str());
    EXPECT_EQ(out.kind, c.kind) << c.name;
    EXPECT_STREQ(out.segment.CStr(), c.segment) << c.name;
    EXPECT_STREQ(out.rest.CStr(), c.rest) << c.name;
  }
  for (const char *bad : {"<kvl>", "<kvl>x", "kvl/a", "<", "<kvl", ""}) {
    resTAGGED_NAME out;
    EXPECT_FALSE(resParseTaggedName(bad, &out)) << bad;
    EXPECT_FALSE(resParseTaggedName(bad, nullptr)) << bad;
  }
}

TEST(resTaggedName, TokenCheck) {
  for (const char *good : {"<scene>", "<res_2>", "<a>", "<kvl>"}) EXPECT_TRUE(resIsPathToken(good)) << good;
  for (const char *bad : {"<Scene>", "<2d>", "<>", "<a-b>", "scene", "<scene", "<ab>c>", "<a>>"})
    EXPECT_FALSE(resIsPathToken(bad)) << bad;
}
