// A stand-in crash reporter for the tests: records how it was started, the
// access mode of its arguments file, and the decoded arguments, into the
// file named by QDM_TEST_REPORTER_OUT.
#include "common/ap/errors/ap_game_crash_handler.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

int main(int argc, char **argv) {
  const char *out = std::getenv("QDM_TEST_REPORTER_OUT");
  if (!out) return 2;
  std::ofstream record(out);
  record << "argc " << argc << "\n";
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  record << "segv blocked " << sigismember(&mask, SIGSEGV) << "\n";
  for (int i = 1; i < argc; ++i) record << "arg " << argv[i] << "\n";
  if (argc == 3) {
    struct stat st;
    if (stat(argv[2], &st) == 0) record << "mode " << std::oct << (st.st_mode & 0777) << std::dec << "\n";
    std::ifstream in(argv[2]);
    std::stringstream text;
    text << in.rdbuf();
    dsSTRING json, error;
    if (gsDecodeReporterArguments(text.str().c_str(), json, error))
      record << "json " << json.CStr() << "\n";
    else
      record << "error " << error.CStr() << "\n";
  }
  return 0;
}
