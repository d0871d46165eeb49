// Shared set-up of the fuzz programs: a running logger without handlers, so
// the errors that hostile input provokes are formatted and dropped instead of
// piling up in the before-start-up queue for the whole run.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "common/ap/log/ap_log.h"

inline void apFuzzQuietLog() {
  static const bool started = [] {
    apLOG_SETTINGS settings;
    return apLogInit(settings);
  }();
  (void)started;
}

// Stops the run with a message naming the broken invariant; libFuzzer keeps
// the input that got here.
#define apFUZZ_CHECK(cond)                                                             \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      fprintf(stderr, "fuzz invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      abort();                                                                         \
    }                                                                                  \
  } while (0)

// JSON trees compare by their text: dsJSON::Equals never holds for JSON null
// members, and the text keeps member order, which every reader here keeps too.
#include <string>

#include "common/ds/ds_json.h"

inline std::string apFuzzJsonText(const dsJSON &v) {
  dsSTRING text;
  dsJSON::Dump(v, text, false, 0);
  return std::string(text.CStr(), size_t(text.Length()));
}

// A folder of the run's own under /tmp for readers that need files, made on
// first use and erased (without following links) when the run ends.
#include <unistd.h>

#include "common/ap/os/ap_os_file.h"

inline const std::string &apFuzzTempFolder() {
  // Never destroyed: the erase at exit runs after static destructors.
  static const std::string *folder = [] {
    char name[] = "/tmp/qdm_fuzz_XXXXXX";
    if (!mkdtemp(name)) abort();
    atexit([] { osEraseDirectory(apFuzzTempFolder().c_str(), nullptr, nullptr, false); });
    return new std::string(name);
  }();
  return *folder;
}
