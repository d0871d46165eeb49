// Error lines of the OS layer before and without the logger.
#include "common/ap/ap_os_log.h"

#include <cstdarg>
#include <cstdio>

void apOsLog(int level, const char *channel, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::fprintf(stderr, "[%s] %s: %s\n", level >= 5 ? "err" : "msg", channel, text);
}
