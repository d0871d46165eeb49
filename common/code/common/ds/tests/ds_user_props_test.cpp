// User properties: the line index and the parsed, editable block form.
#include <gtest/gtest.h>

#include <string>

#include "common/ds/ds_user_props.h"

namespace {

TEST(DsUserProps, IndexesKeyNameValueLines) {
  dsUSER_PROPS props("door\nopen\n1\nspeed\n2.5");
  ASSERT_EQ(props.EntryCount(), 5);
  const int32_t kinds[] = {0, 1, 2, 1, 2};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(props.Entry(i).kind, kinds[i]);

  ASSERT_TRUE(props.FindKey("door", false));
  EXPECT_FLOAT_EQ(props.GetNamedFloat("speed", 0.0f), 2.5f);
  EXPECT_EQ(props.GetNamedInt("open", 7), 1);
  EXPECT_TRUE(props.GetNamedBool("open", false));
  EXPECT_EQ(props.GetNamedInt("missing", 7), 7);
  dsSTRING s;
  ASSERT_TRUE(props.GetString(1, s));
  EXPECT_STREQ(s.CStr(), "2.5");
  EXPECT_FALSE(props.GetString(2, s));
  EXPECT_STREQ(s.CStr(), "2.5");  // untouched on failure
}

TEST(DsUserProps, KeySelectionByPrefixAndMissingValues) {
  dsUSER_PROPS props("door\nopen\n\nwall\nheight\n3\n");
  EXPECT_FALSE(props.FindKey("do", false));
  EXPECT_EQ(props.SelectedKey(), -1);
  EXPECT_EQ(props.FindValue("open"), -1);  // no key selected
  ASSERT_TRUE(props.FindKey("do", true));
  EXPECT_EQ(props.SelectedKey(), 0);
  EXPECT_EQ(props.FindValue("open"), -1);  // the name line has no value line
  ASSERT_TRUE(props.FindKey("wall", false));
  EXPECT_EQ(props.GetNamedInt("height", 0), 3);
  EXPECT_EQ(props.FindValue("open"), -1);  // other blocks are not searched
  EXPECT_TRUE(dsUserPropsHasKey("door\nopen\n\nwall\n", "wall"));
  EXPECT_FALSE(dsUserPropsHasKey("door\nopen\n", "open"));

  dsUSER_PROPS empty("");
  EXPECT_EQ(empty.EntryCount(), 0);
  EXPECT_FALSE(empty.FindKey("", true));
}

TEST(DsUserProps, IndexStopsAtItsCapacity) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line" + std::to_string(i) + "\n";
  dsUSER_PROPS props(text.c_str());
  EXPECT_EQ(props.EntryCount(), dsUSER_PROPS::kMaxEntries);
}

TEST(DsUserProps, ParsedBlocksDropEmptyValuesAndUnterminatedLines) {
  dsUSER_PROPS_BLOCKS a = dsUSER_PROPS_BLOCKS::Parse("door\nopen\n1\nspeed\n2.5");
  ASSERT_EQ(a.Blocks().Length(), 1);
  ASSERT_EQ(a.Blocks()[0].pairs.Length(), 1);
  EXPECT_STREQ(a.Blocks()[0].pairs[0].name.CStr(), "open");

  const char *text = "k\na\n\nb\n2\n";
  dsUSER_PROPS_BLOCKS b = dsUSER_PROPS_BLOCKS::Parse(text);
  ASSERT_EQ(b.Blocks().Length(), 1);
  ASSERT_EQ(b.Blocks()[0].pairs.Length(), 1);
  EXPECT_STREQ(b.Blocks()[0].pairs[0].name.CStr(), "b");
  EXPECT_STREQ(b.Blocks()[0].pairs[0].value.CStr(), "2");
  dsUSER_PROPS index(text);
  ASSERT_TRUE(index.FindKey("b", false));  // the index reads the empty line as a block end
}

TEST(DsUserProps, EditMergeAndWriteSortedByKey) {
  dsUSER_PROPS_BLOCKS blocks;
  int32_t z = blocks.AddKey("zeta");
  blocks.SetPair(z, "n", "1");
  blocks.SetPair(z, "n", "2");
  blocks.SetPair(z, "", "x");
  blocks.SetPair(z, "m", "");
  EXPECT_EQ(blocks.AddKey("Alpha"), 1);
  EXPECT_EQ(blocks.AddKey("zeta"), 0);

  dsUSER_PROPS_BLOCKS other = dsUSER_PROPS_BLOCKS::Parse("zeta\nq\n9\n\nbeta\nb\n1\n");
  dsUSER_PROPS_BLOCKS onlyNew = blocks;
  onlyNew.Merge(other, true);
  EXPECT_EQ(onlyNew.Blocks().Length(), 3);
  blocks.Merge(other, false);
  EXPECT_EQ(blocks.Blocks().Length(), 4);
  blocks.Merge(blocks, false);  // merging a list into itself copies safely
  EXPECT_EQ(blocks.Blocks().Length(), 8);

  dsSTRING out;
  onlyNew.ToText(out);
  EXPECT_STREQ(out.CStr(), "Alpha\n\nbeta\nb\n1\n\nzeta\nn\n2\n\n");
}

}  // namespace
