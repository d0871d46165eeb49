// Child processes: argument vectors, redirected pipes, exit codes, waits,
// the process list, and virtual memory.
#include "common/ap/os/ap_os_process.h"
#include "testing/test_temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {
std::string ReadAll(osFILE_HANDLE h) {
  std::string out;
  char buf[256];
  for (;;) {
    int32_t n = osFileRead(h, buf, sizeof(buf));
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}
}  // namespace

// Arguments reach the child as they are: nothing in them is run as a command.
TEST(apOsProcess, ArgumentsArePassedVerbatimThroughAPipe) {
  qdmtest::TempDir dir;
  osFILE_HANDLE r = nullptr, w = nullptr;
  ASSERT_TRUE(osCreatePipe(1, &r, &w));
  osPROCESS_LAUNCH launch;
  launch.program = "/bin/echo";
  std::string marker = dir.File("injected");
  launch.arguments.Add(dsSTRING("a b"));
  launch.arguments.Add(dsSTRING(("; touch " + marker + " $(id)").c_str()));
  launch.standardOutput = w;
  osPROCESS_HANDLE p = launch.Start();
  ASSERT_NE(p, nullptr);
  osFileClose(w);  // the child holds its own copy
  EXPECT_EQ(ReadAll(r), "a b ; touch " + marker + " $(id)\n");
  osFileClose(r);
  EXPECT_TRUE(osProcessWait(p, -1));
  int32_t code = -1;
  EXPECT_TRUE(osProcessGetExitCode(p, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(osProcessClose(p));
  EXPECT_FALSE(osFileExists(marker.c_str()));

  // A whole command line is split into words, still without a shell.
  ASSERT_TRUE(osCreatePipe(1, &r, &w));
  osPROCESS_LAUNCH line;
  line.program = ("echo \"two  words\" \\\"q\\\" ;touch " + marker).c_str();
  line.useAsCommandLine = 1;
  line.standardOutput = w;
  p = line.Start();
  ASSERT_NE(p, nullptr);
  osFileClose(w);
  EXPECT_EQ(ReadAll(r), "two  words \"q\" ;touch " + marker + "\n");
  osFileClose(r);
  osProcessWait(p, -1);
  osProcessClose(p);
  EXPECT_FALSE(osFileExists(marker.c_str()));
}

TEST(apOsProcess, InputPipeExitCodesAndWaits) {
  osFILE_HANDLE inR = nullptr, inW = nullptr, outR = nullptr, outW = nullptr;
  ASSERT_TRUE(osCreatePipe(2, &inR, &inW));
  ASSERT_TRUE(osCreatePipe(1, &outR, &outW));
  osPROCESS_LAUNCH cat;
  cat.program = "cat";  // found on PATH
  cat.standardInput = inR;
  cat.standardOutput = outW;
  osPROCESS_HANDLE p = cat.Start();
  ASSERT_NE(p, nullptr);
  osFileClose(inR);
  osFileClose(outW);
  // Still running: a 0 ms wait and the exit code say so without logging.
  EXPECT_FALSE(osProcessWait(p, 0));
  int32_t code = 7;
  EXPECT_FALSE(osProcessGetExitCode(p, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(osFileWrite(inW, "fed through", 11), 11);
  osFileClose(inW);
  EXPECT_EQ(ReadAll(outR), "fed through");
  osFileClose(outR);
  EXPECT_TRUE(osProcessWait(p, 5000));
  osProcessClose(p);

  osPROCESS_LAUNCH sh;
  sh.program = "/bin/sh";
  sh.arguments.Add(dsSTRING("-c"));
  sh.arguments.Add(dsSTRING("exit 3"));
  p = sh.Start();
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(osProcessWait(p, -1));
  EXPECT_TRUE(osProcessGetExitCode(p, &code));
  EXPECT_EQ(code, 3);
  osProcessClose(p);

  osPROCESS_LAUNCH sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.arguments.Add(dsSTRING("30"));
  p = sleeper.Start();
  ASSERT_NE(p, nullptr);
  EXPECT_GT(osProcessGetId(p), 0);
  EXPECT_TRUE(osProcessTerminate(p, 9));
  EXPECT_TRUE(osProcessGetExitCode(p, &code));
  EXPECT_EQ(code, 9);
  osProcessClose(p);

  osPROCESS_LAUNCH missing;
  missing.program = "/no/such/program";
  EXPECT_EQ(missing.Run(), 2);  // "file not found", logged
}

TEST(apOsProcess, FindsRunningProcessesByName) {
  osPROCESS_LAUNCH sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.arguments.Add(dsSTRING("30"));
  osPROCESS_HANDLE p = sleeper.Start();
  ASSERT_NE(p, nullptr);
  dsARRAY<osPROCESS_ENTRY> list;
  osListProcesses(list);
  bool listed = false;
  for (const osPROCESS_ENTRY &e : list) listed = listed || e.id == osProcessGetId(p);
  EXPECT_TRUE(listed);
  EXPECT_NE(osFindProcessByName("C:\\Tools\\SLEEP"), 0);
  EXPECT_EQ(osFindProcessByName("no-such-process-name"), 0);
  EXPECT_TRUE(osKillProcess(osProcessGetId(p)));
  EXPECT_TRUE(osProcessWait(p, 5000));
  osProcessClose(p);
}

TEST(apOsVirtual, ReserveCommitAndFree) {
  size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  char *base = static_cast<char *>(osVirtualReserve(page * 16));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(osVirtualCommit(base + page, page * 2), base + page);
  base[page] = 1;
  base[page * 3 - 1] = 2;
  EXPECT_TRUE(osVirtualDecommit(base + page, page * 2));
  EXPECT_TRUE(osVirtualFree(base));
  EXPECT_FALSE(osVirtualFree(base));  // already released
  char *block = static_cast<char *>(osVirtualAlloc(page));
  ASSERT_NE(block, nullptr);
  block[0] = 5;
  EXPECT_TRUE(osVirtualFree(block));
}
