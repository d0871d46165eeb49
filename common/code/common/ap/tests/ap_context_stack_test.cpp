// The context path stack (paths, refused overflow and underflow, the cut of
// a long path) and the named callback list's published view.
#include "common/ap/errors/ap_context_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ap/services/ap_named_callbacks.h"

namespace {

TEST(ApContextStack, PathsRefusalsAndCut) {
  ASSERT_EQ(apContextStackDepth(), 0);
  EXPECT_STREQ(apContextStackPath(), "<undefined context>");
  apContextStackPop();  // refused: depth stays 0
  EXPECT_EQ(apContextStackDepth(), 0);

  EXPECT_TRUE(apContextStackPush("A"));
  EXPECT_TRUE(apContextStackPush("B"));
  EXPECT_TRUE(apContextStackPush("C"));
  EXPECT_STREQ(apContextStackPath(), "A\\B\\C");
  EXPECT_STREQ(*apContextStackAt(1), "B");
  EXPECT_EQ(apContextStackAt(3), nullptr);
  apContextStackPop();
  EXPECT_STREQ(apContextStackPath(), "A\\B");

  for (int i = 2; i < apCONTEXT_STACK_DEPTH; ++i) EXPECT_TRUE(apContextStackPush("x"));
  EXPECT_FALSE(apContextStackPush("ninth"));
  EXPECT_EQ(apContextStackDepth(), apCONTEXT_STACK_DEPTH);
  EXPECT_STREQ(*apContextStackAt(apCONTEXT_STACK_DEPTH - 1), "x");
  while (apContextStackDepth() > 0) apContextStackPop();

  std::string long1(700, 'a'), long2(700, 'b');
  apContextStackPush(long1.c_str());
  apContextStackPush(long2.c_str());
  const char *path = apContextStackPath();
  ASSERT_EQ(strlen(path), size_t(apCONTEXT_PATH_SIZE - 1));
  EXPECT_EQ(path[700], '\\');
  EXPECT_EQ(path[apCONTEXT_PATH_SIZE - 2], 'b');
  apContextStackPop();
  apContextStackPop();
}

TEST(ApNamedCallbacks, PublishedViewFollowsTheStorage) {
  apNAMED_CALLBACKS<int(int)> list;
  EXPECT_EQ(list.publishedCount, 0);
  for (int i = 0; i < 40; ++i) list.Add(dsStrIdFromCStr("cb"), [i](int x) { return x + i; });
  EXPECT_EQ(list.publishedCount, 40);
  EXPECT_EQ(list.publishedEntries, list.entries.Begin());
  EXPECT_EQ(list.publishedEntries[39].callable(1), 40);
  EXPECT_STREQ(list.publishedEntries[0].key.CStr(), "cb");
}

}  // namespace
