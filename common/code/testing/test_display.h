// Tests that open windows run under Xvfb (scripts/with_display.sh sets that
// up for ctest). Where no display exists at all they skip with the reason.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

inline bool qdmTestHasDisplay() {
  const char *display = std::getenv("DISPLAY");
  return display && *display;
}

#define QDM_REQUIRE_DISPLAY()                                                                 \
  do {                                                                                        \
    if (!qdmTestHasDisplay()) GTEST_SKIP() << "no display: DISPLAY is unset and xvfb-run is " \
                                              "not installed (scripts/setup.sh installs it)"; \
  } while (0)
