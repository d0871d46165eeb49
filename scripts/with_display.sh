#!/usr/bin/env bash
# Runs a test program that needs a display: as it is when DISPLAY is set,
# under a private Xvfb server (xvfb-run -a) when it is not. Without either the
# program runs as it is and its display tests skip themselves. Listing the
# tests needs no display.
if [[ -n "${DISPLAY:-}" ]] || [[ " $* " == *" --gtest_list_tests "* ]] || ! command -v xvfb-run >/dev/null; then
  exec "$@"
fi
# Tests start many servers at once: searching for a free display from a
# random number keeps two of them from picking the same one.
exec xvfb-run -a -n $((100 + RANDOM % 900)) -s "-screen 0 1920x1080x24" "$@"
