// Process environment: folders, names and memory figures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "common/ap/os/ap_process_env.h"
#include "common/ap/threads/ap_thread.h"
#include "testing/test_temp_dir.h"

TEST(ProcessEnv, CurrentDirectoryRoundTrip) {
  const dsSTRING before = osGetCurrentDirectoryString();
  ASSERT_FALSE(before.IsEmpty());
  EXPECT_EQ(before.Last(), '/');
  {
    qdmtest::TempDir dir;
    ASSERT_TRUE(osSetCurrentDirectory(dir.Path().c_str()));
    char buffer[4096];
    ASSERT_TRUE(osGetCurrentDirectory(buffer, sizeof buffer));
    char real[4096];
    ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);
    EXPECT_EQ(std::string(buffer), std::string(real) + "/");
    // A buffer one byte short of the text, slash and terminator fails cleanly.
    char small[4096];
    EXPECT_FALSE(osGetCurrentDirectory(small, int32_t(std::strlen(buffer))));
    EXPECT_EQ(small[0], 0);
    ASSERT_TRUE(osSetCurrentDirectory("/"));
    EXPECT_EQ(osGetCurrentDirectoryString(), "/");  // a root gets no second slash
    EXPECT_FALSE(osSetCurrentDirectory("\xC3\x28"));
    EXPECT_FALSE(osSetCurrentDirectory("\xED\xA0\x80"));  // an encoded surrogate
    EXPECT_FALSE(osSetCurrentDirectory((dir.Path() + "/missing").c_str()));
  }
  ASSERT_TRUE(osSetCurrentDirectory(before.CStr()));
}

TEST(ProcessEnv, ModuleAndNames) {
  char folder[260];
  osGetModuleDirectory(folder);
  ASSERT_NE(folder[0], 0);
  EXPECT_EQ(folder[std::strlen(folder) - 1], '/');
  const dsSTRING own = osGetOwnModulePath();
  EXPECT_EQ(own.Find(dsSTRING_REF(folder)), 0);  // the test program holds the platform code
  EXPECT_NE(osGetComputerName()[0], 0);
  EXPECT_EQ(osGetComputerName(), osGetComputerName());
  osGetUserName();
}

TEST(ProcessEnv, LocalAppData) {
  const char *savedXdg = std::getenv("XDG_DATA_HOME");
  const std::string xdg = savedXdg ? savedXdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_DATA_HOME", "/data/share", 1);
  EXPECT_EQ(osGetLocalAppDataPath(), "/data/share");
  setenv("XDG_DATA_HOME", "relative", 1);
  setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(osGetLocalAppDataPath(), "/home/tester/.local/share");
  if (savedXdg)
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  setenv("HOME", home.c_str(), 1);
}

TEST(ProcessEnv, MemoryAndStartup) {
  osPROCESS_MEMORY m;
  std::memset(&m, 0xFF, sizeof m);
  osGetProcessMemory(&m);
  EXPECT_EQ(m.mask, 5u);
  EXPECT_GT(m.pageFileUsage, 0u);
  EXPECT_GE(m.peakPageFileUsage, m.pageFileUsage);
  EXPECT_EQ(m.unused1, 0u);
  EXPECT_EQ(m.unused3, 0u);
  EXPECT_EQ(osGetFreeMemText().Find(dsSTRING_REF("Free mem: ")), 0);
  EXPECT_TRUE(osPlatformStartup());
  EXPECT_EQ(osGetStoredProcessorCount(), osGetProcessorCount());
  osPlatformShutdown();
  EXPECT_FALSE(osIsKeyDown(0x41));
  osDebugPrintf("%s %d", "discarded", 1);
}
