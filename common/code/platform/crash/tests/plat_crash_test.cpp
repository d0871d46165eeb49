// Fault signals in child processes, call stacks with symbols, and the dump
// format written by a crashing child and read back by the parent.
#include "platform/crash/plat_crash.h"
#include "platform/crash/plat_crash_dump.h"
#include "platform/crash/plat_crash_modules.h"
#include "platform/crash/plat_crash_stack.h"

#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Where the child's processing function writes its dump.
char g_dumpPath[512];

void WriteDumpAndExit(platCRASH_CONTEXT *context) {
  int32_t error = 0;
  bool ok = platWriteCrashDump(g_dumpPath, *context, "first line\nsecond \\ line", &error);
  _exit(ok ? 77 : 78);
}

// One function holds every fault, kept whole (no part split off into a cold
// section the dynamic symbol table does not cover). The undefined-behaviour
// sanitizer would stop the store to address zero before it faults.
extern "C" __attribute__((noinline, no_sanitize("undefined"))) void platTestFaultingFunction(int kind) {
  if (kind == SIGSEGV) {
    volatile int *volatile zero = nullptr;
    *zero = 1;
  } else if (kind == SIGFPE) {
    volatile int divisor = 0;
    volatile int value = 10 / divisor;
    (void)value;
  } else if (kind == SIGILL) {
    asm volatile("ud2");
  } else if (kind == SIGBUS) {
    raise(SIGBUS);
  } else if (kind == SIGABRT) {
    raise(SIGABRT);
  }
  asm volatile("");
}

void CrashChild(int kind) {
  pthread_setname_np(pthread_self(), "crashchild");
  platCrashInstall(WriteDumpAndExit);
  platTestFaultingFunction(kind);
}

class PlatCrashTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The child is forked where the statement stands, so it writes where the
    // parent looks.
    GTEST_FLAG_SET(death_test_style, "fast");
    std::snprintf(g_dumpPath, sizeof(g_dumpPath), "%s", dir.File("CrashDump.dmp").c_str());
  }
  qdmtest::TempDir dir;
};

}  // namespace

TEST_F(PlatCrashTest, EveryFaultSignalReachesTheHandlerAndLeavesACompleteDump) {
  const int kinds[] = {SIGSEGV, SIGFPE, SIGILL, SIGABRT, SIGBUS};
  for (int kind : kinds) {
    SCOPED_TRACE(platCrashSignalName(kind));
    EXPECT_EXIT(CrashChild(kind), ::testing::ExitedWithCode(77), "");
    platCRASH_DUMP dump;
    std::string error;
    ASSERT_TRUE(platReadCrashDump(g_dumpPath, &dump, &error)) << error;
    EXPECT_TRUE(dump.complete);
    EXPECT_EQ(dump.signal, kind);
    EXPECT_EQ(dump.signalName, platCrashSignalName(kind));
    EXPECT_EQ(dump.comment, "first line\nsecond \\ line");
    EXPECT_FALSE(dump.registers.empty());
    EXPECT_FALSE(dump.stack.empty());
    ASSERT_FALSE(dump.frames.empty());
    // The fault's own function heads the stack (for abort and raise, after the
    // C library's frames).
    bool found = false;
    for (size_t i = 0; i < dump.frames.size() && i < 6; ++i)
      found = found || dump.frames[i].function == "platTestFaultingFunction";
    EXPECT_TRUE(found) << dump.frames[0].function;
    if (kind == SIGSEGV || kind == SIGFPE || kind == SIGILL) {
      EXPECT_EQ(dump.frames[0].function, "platTestFaultingFunction");
      EXPECT_EQ(dump.frames[0].address, dump.pc);
    }
    if (kind == SIGSEGV) {
      EXPECT_EQ(dump.faultAddress, 0u);
    }
    bool named = false;
    for (auto &thread : dump.threads) named = named || thread.second == "crashchild";
    EXPECT_TRUE(named);
    ASSERT_FALSE(dump.modules.empty());
    // Offsets are against the module that holds the frame.
    bool inModule = false;
    for (auto &module : dump.modules)
      inModule = inModule || (dump.pc >= module.base && dump.pc < module.base + module.size);
    EXPECT_TRUE(inModule);
  }
}

TEST_F(PlatCrashTest, UncaughtExceptionNamesItsTypeAndText) {
  EXPECT_EXIT(
      {
        platCrashInstall(WriteDumpAndExit);
        // Escaping a thread's function ends in std::terminate.
        std::thread([] { throw std::runtime_error("no more widgets"); }).join();
      },
      ::testing::ExitedWithCode(77), "");
  platCRASH_DUMP dump;
  ASSERT_TRUE(platReadCrashDump(g_dumpPath, &dump, nullptr));
  EXPECT_EQ(dump.signal, SIGABRT);
  EXPECT_EQ(dump.reason, "uncaught exception of type std::runtime_error: no more widgets");
}

TEST_F(PlatCrashTest, InterruptIsNotACrash) {
  EXPECT_EXIT(
      {
        platCrashInstall(WriteDumpAndExit);
        raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  EXPECT_FALSE(access(g_dumpPath, F_OK) == 0);
}

TEST_F(PlatCrashTest, ReturningProcessingLeavesTheDefaultAction) {
  EXPECT_EXIT(
      {
        platCrashInstall([](platCRASH_CONTEXT *) {});
        platTestFaultingFunction(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(PlatCrashStack, CaptureAndSymbolsNameTheCallerAndKeepModuleOffsets) {
  platCRASH_CONTEXT context;
  platCrashCaptureHere(&context);
  ASSERT_GT(context.frameCount, 2);
  platSYMBOL symbol;
  ASSERT_TRUE(platSymbolize(context.frames[0], &symbol));
  EXPECT_NE(std::string(symbol.function).find("PlatCrashStack_CaptureAndSymbolsNameTheCallerAndKeepModuleOffsets"),
            std::string::npos)
      << symbol.function;
  EXPECT_EQ(symbol.moduleBase + symbol.moduleOffset, context.frames[0]);
  char module[512];
  ASSERT_TRUE(platModuleOfAddress(context.frames[0], module, sizeof(module)));
  EXPECT_STREQ(platBaseName(module), "platform_crash_tests");
  EXPECT_FALSE(platSymbolize(16, &symbol));
}

TEST(PlatCrashStack, ReadingRejectsWhatIsNotADump) {
  qdmtest::TempDir dir;
  dir.Write("x.dmp", "MDMP garbage\n");
  platCRASH_DUMP dump;
  std::string error;
  EXPECT_FALSE(platReadCrashDump(dir.File("x.dmp").c_str(), &dump, &error));
  EXPECT_NE(error.find("not a crash dump"), std::string::npos);
  EXPECT_FALSE(platReadCrashDump(dir.File("missing.dmp").c_str(), &dump, &error));
  // A dump cut short has no end line.
  dir.Write("cut.dmp", "QDM crash dump 1\nsignal 11 SIGSEGV\n");
  ASSERT_TRUE(platReadCrashDump(dir.File("cut.dmp").c_str(), &dump, &error));
  EXPECT_FALSE(dump.complete);
  EXPECT_EQ(dump.signal, 11);
  int32_t writeError = 0;
  platCRASH_CONTEXT context;
  EXPECT_FALSE(platWriteCrashDump(dir.File("no/such/folder/x.dmp").c_str(), context, "", &writeError));
  EXPECT_EQ(writeError, ENOENT);
}

TEST(PlatCrashModules, FindsAnExportedSymbolInEachModuleThatDefinesIt) {
  int count = 0;
  int found = platForEachModuleSymbol("platTestFaultingFunction", [](void *c, void *) { ++*static_cast<int *>(c); }, &count);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(platForEachModuleSymbol("platNoSuchSymbolAnywhere", [](void *, void *) {}, nullptr), 0);
}
