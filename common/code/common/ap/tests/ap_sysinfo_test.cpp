// System information over a fake /proc and /sys tree, and the pure tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/ap/sysinfo/ap_sysinfo.h"
#include "testing/test_temp_dir.h"

namespace {

class SysInfoFakeRoot : public ::testing::Test {
protected:
  void SetUp() override { osSetSystemRoot(QDM_TEST_DATA("sysroot").c_str()); }
  void TearDown() override { osSetSystemRoot(nullptr); }
};

}  // namespace

TEST_F(SysInfoFakeRoot, ReadsProcessorMemoryAndKernelFacts) {
  char brand[49];
  osGetCpuBrand(brand);
  EXPECT_STREQ(brand, "AMD A10-7850K Radeon R7, 12 Compute Cores 4C+8G");
  EXPECT_EQ(osGetCpuMhz(), 3900);  // the average of 3,700 and 4,100
  EXPECT_EQ(osGetPhysicalCoreCount(), 3);  // cpu 0 and 1 share a core
  int32_t total = -1, available = -1;
  osGetMemoryStatus(&total, &available);
  EXPECT_EQ(total, 16318468 >> 10);
  EXPECT_EQ(available, 8159234 >> 10);
  osGetMemoryStatus(nullptr, nullptr);
  EXPECT_EQ(osGetPageFileMb(), 2047);
  uint64_t v = 0;
  ASSERT_TRUE(osGetKernelVersion(&v));
  EXPECT_EQ(v, osMakeVersion(6, 1, 0, 0));
}

TEST(SysInfo, MissingSourcesGiveTheDefaults) {
  qdmtest::TempDir empty;
  osSetSystemRoot(empty.Path().c_str());
  EXPECT_EQ(osGetCpuMhz(), 2000);
  int32_t total = -1, available = -1;
  osGetMemoryStatus(&total, &available);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(available, 0);
  EXPECT_EQ(osGetPageFileMb(), 0);
  uint64_t v = 7;
  EXPECT_FALSE(osGetKernelVersion(&v));
  EXPECT_EQ(v, 7u);
  EXPECT_GE(osGetPhysicalCoreCount(), 1);
  osSetSystemRoot(nullptr);
}

TEST(SysInfo, LiveSystemAnswers) {
  char brand[49];
  osGetCpuBrand(brand);
  EXPECT_NE(brand[0], ' ');
  int32_t total = 0;
  osGetMemoryStatus(&total, nullptr);
  EXPECT_GT(total, 0);
  EXPECT_GT(osMeasureCpuScore(), 0.0f);
}

TEST(SysInfo, BrandLosesLeadingSpacesOnly) {
  char raw[48] = {};
  std::memcpy(raw, "       Intel(R) Core(TM) i7 CPU", 31);
  char out[49];
  osCpuBrandFromRaw(raw, out);
  EXPECT_STREQ(out, "Intel(R) Core(TM) i7 CPU");
  char full[48];
  std::memset(full, 'x', 48);  // no terminator inside the 48 bytes
  osCpuBrandFromRaw(full, out);
  EXPECT_EQ(std::strlen(out), 48u);
}

TEST(SysInfo, CoreWeights) {
  EXPECT_FLOAT_EQ(osCpuCoreWeight(1), 1.0f);
  EXPECT_FLOAT_EQ(osCpuCoreWeight(2), 1.4f);
  EXPECT_FLOAT_EQ(osCpuCoreWeight(8), 1.7f);
  EXPECT_FLOAT_EQ(osCpuCoreWeight(0), 0.0f);
}

TEST(SysInfo, BitScans) {
  uint32_t i = 0;
  EXPECT_FALSE(osBitScanReverse64(&i, 0, 99));
  EXPECT_EQ(i, 99u);
  EXPECT_TRUE(osBitScanReverse64(&i, 0x8000, 0));
  EXPECT_EQ(i, 15u);
  EXPECT_TRUE(osBitScanReverse64(&i, 0x8000000000000001ull, 0));
  EXPECT_EQ(i, 63u);
  EXPECT_TRUE(osBitScanForward64(&i, 0x8000000000000000ull, 0));
  EXPECT_EQ(i, 63u);
  EXPECT_FALSE(osBitScanForward64(&i, 0, 5));
  EXPECT_EQ(i, 5u);
}

TEST(SysInfo, WindowsReleaseNames) {
  struct {
    uint64_t version;
    const char *name;
  } cases[] = {
      {osMakeVersion(10, 0, 19041, 1), "Windows 10"},
      {osMakeVersion(6, 1, 7601, 24000), "Windows 7 Service Pack 1"},
      {osMakeVersion(6, 1, 7601, 17513), "Windows 7"},
      {osMakeVersion(5, 0, 2195, 0), "Unknown"},
      {osMakeVersion(5, 1, 2600, 0), "Windows XP"},
  };
  for (const auto &c : cases) EXPECT_EQ(osGetWindowsVersionName(c.version), c.name);
}

TEST(SysInfo, KindsAndEditions) {
  EXPECT_STREQ(osEditionName(27), "Enterprise Edition");
  EXPECT_STREQ(osEditionName(40), "");
  EXPECT_STREQ(osEditionName(0), "An unknown product");
  osVERSION_STATE &s = osGetVersionState();
  const osVERSION_STATE saved = s;
  struct {
    int32_t platform;
    uint32_t major, minor, build;
    int32_t kind;
  } cases[] = {{osPLATFORM_9X, 4, 0, 950, 1},   {osPLATFORM_9X, 4, 0, 1000, 2}, {osPLATFORM_9X, 4, 10, 2222, 6},
               {osPLATFORM_9X, 4, 90, 3000, 7}, {osPLATFORM_NT, 5, 1, 2600, 104}, {osPLATFORM_NT, 6, 0, 6000, 106},
               {osPLATFORM_CE, 5, 0, 1, 201},   {osPLATFORM_OTHER, 6, 1, 0, 0}};
  for (const auto &c : cases) {
    s.platform = c.platform;
    s.major = c.major;
    s.minor = c.minor;
    s.build = c.build;
    EXPECT_EQ(osGetWindowsKind(), c.kind) << c.major << "." << c.minor << "." << c.build;
  }
  s.platform = osPLATFORM_NT;
  s.major = 5;
  s.minor = 1;
  std::strcpy(s.servicePack, "Service Pack 2");
  EXPECT_EQ(osGetServicePack(), 2);
  EXPECT_TRUE(osIsXpSp2());
  s.suiteMask = 0x200;
  EXPECT_TRUE(osIsXpHome());
  EXPECT_FALSE(osIsXpProfessional());
  s = saved;
  EXPECT_TRUE(osVersionInit());
  EXPECT_EQ(osGetWindowsKind(), 0);
  EXPECT_STREQ(osGetWindowsKindName(), "unknown Windows version");
}

TEST(SysInfo, DesktopServicesWithoutAWindowLayer) {
  osClipboardSetText(dsWSTRING(u"text"));
  EXPECT_TRUE(osClipboardGetText().IsEmpty());
  EXPECT_EQ(osOpenFileDialog("*.txt", "txt", "Open", 0), nullptr);
  static dsWSTRING stored;
  osDESKTOP_HOOKS hooks;
  hooks.setClipboardText = [](const dsWSTRING &t) { stored = t; return true; };
  hooks.getClipboardText = [](dsWSTRING &t) { t = stored; return true; };
  osSetDesktopHooks(hooks);
  osClipboardSetText(dsWSTRING(u"copied"));
  EXPECT_TRUE(osClipboardGetText() == dsWSTRING(u"copied"));
  osSetDesktopHooks(osDESKTOP_HOOKS());
}

TEST(SysInfo, AccountLookup) {
  osSID *root = osLookupAccountSid("root");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->uid, 0u);
  osFreeSid(root);
  EXPECT_EQ(osLookupAccountSid("no-such-account-here"), nullptr);
  EXPECT_EQ(osLookupAccountSid(""), nullptr);
  EXPECT_EQ(osIsProcessElevated(), geteuid() == 0);
}

namespace {
pid_t FakeGetppid() { return 424242; }
}  // namespace

// A patched slot cannot be put back through osPatchImport (it looks for the
// library's own address), so the patching runs in a child process: this one,
// and any later run of the test in it, keeps the real getppid.
TEST(SysInfo, PatchImport) {
  auto body = [] {
    int failures = 0;
    auto check = [&failures](bool ok, const char *what) {
      if (ok) return;
      ++failures;
      std::fprintf(stderr, "check failed: %s\n", what);
    };
    const pid_t real = getppid();  // binds the slot when binding is lazy
    check(osPatchImport("no-such-module.so", "libc.so.6", "getppid", reinterpret_cast<void *>(&FakeGetppid)) ==
              nullptr,
          "a missing module patches nothing");
    check(osPatchImport(nullptr, "libnotloaded.so.9", "getppid", reinterpret_cast<void *>(&FakeGetppid)) == nullptr,
          "a library not loaded patches nothing");
    check(osPatchImport(nullptr, "libc.so.6", "no_such_function_here", reinterpret_cast<void *>(&FakeGetppid)) ==
              nullptr,
          "a missing function patches nothing");
    check(getppid() == real, "refused patches leave the call alone");

    void *original = osPatchImport(nullptr, "libc.so.6", "getppid", reinterpret_cast<void *>(&FakeGetppid));
    check(original != nullptr, "the program's getppid slot is patched");
    check(getppid() == 424242, "calls go to the replacement");
    // The original stays callable through the returned address, and no slot
    // holds it any more.
    check(original && reinterpret_cast<pid_t (*)()>(original)() == real, "the original stays callable");
    check(osPatchImport(nullptr, "libc.so.6", "getppid", reinterpret_cast<void *>(&FakeGetppid)) == nullptr,
          "no slot holds the original any more");
    std::fprintf(stderr, "%d import patch checks failed\n", failures);
    std::_Exit(failures == 0 ? 0 : 1);
  };
  EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "0 import patch checks failed");
}
