// Outer scope hooks, the shutdown release list and the name context stack.
#include "common/ap/services/ap_name_context.h"
#include "common/ap/startup/ap_outer_scope.h"

#include <gtest/gtest.h>

#include <string>

TEST(apOuterScope, HooksRunAtTheOutermostEdgesAndChangesWait) {
  std::string log;
  apOuterScopeSetHooks([&log] { log += "E"; }, [&log] { log += "L"; }, [&log] { log += "a"; });
  EXPECT_EQ(log, "a");  // outside a scope the action runs at once
  log.clear();
  EXPECT_EQ(apOuterScopeEnter(5), 5);
  apOuterScopeEnter(0);
  EXPECT_EQ(apOuterScopeDepth(), 2);
  // Set while inside: used only after the outermost exit.
  apOuterScopeSetHooks([&log] { log += "e2"; }, [&log] { log += "l2"; }, [&log] { log += "p"; });
  apOuterScopeLeave();
  apOuterScopeLeave();
  EXPECT_EQ(log, "ELp");
  log.clear();
  apOuterScopeEnter(0);
  apOuterScopeLeave();
  // The pending change stays and is applied again at every outermost exit.
  EXPECT_EQ(log, "e2l2p");
  apOuterScopeLeave();  // unbalanced: ignored
  EXPECT_EQ(apOuterScopeDepth(), 0);

  log.clear();
  apOuterScopeReset([&log] { log += "r"; });
  EXPECT_EQ(log, "r");
  apOuterScopeEnter(0);
  apOuterScopeLeave();
  EXPECT_EQ(log, "r");
}

namespace {
int g_released = 0;
void ReleaseInt(void *p) {
  ++g_released;
  delete static_cast<int *>(p);
}
}  // namespace

TEST(apOuterScope, ShutdownReleasesRunOncePerVariable) {
  // Static storage as the real users have, filled afresh for every run.
  static void *a;
  static void *b;
  a = new int(1);
  b = new int(2);
  g_released = 0;
  apRegisterShutdownRelease(&b, &ReleaseInt);
  apRegisterShutdownRelease(&a, &ReleaseInt);
  apRegisterShutdownRelease(&a, &ReleaseInt);
  apRunShutdownReleases();
  EXPECT_EQ(g_released, 2);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  apRunShutdownReleases();
  EXPECT_EQ(g_released, 2);
}

TEST(apNameContext, FieldsFollowTheTopFrame) {
  apPushNameContextField("ignored");
  apPopNameContextField();
  EXPECT_TRUE(apGetNameContextStack().IsEmpty());
  apPushNameContext("file.desc");
  apPushNameContextField("a");
  apPushNameContextField("b");
  apPopNameContextField();
  apPushNameContextField("c");
  const dsARRAY<apNAME_CONTEXT> &stack = apGetNameContextStack();
  ASSERT_EQ(stack.Length(), 1);
  ASSERT_EQ(stack[0].path.Length(), 2);
  EXPECT_STREQ(stack[0].path[0].CStr(), "a");
  EXPECT_STREQ(stack[0].path[1].CStr(), "c");
  EXPECT_STREQ(stack[0].name.CStr(), "file.desc");
  apPopGlobalStack();
  apPopGlobalStack();
  EXPECT_TRUE(stack.IsEmpty());
}
