// Error lines of the OS layer, through the platform's log hook (which writes
// to standard error until the logger installs itself).
#include "common/ap/os/ap_os_log.h"

#include "common/ap/services/ap_hooks.h"

#include <cstdarg>
#include <cstdio>

void apOsLog(int level, const char *channel, const char *format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  apLogText(level, channel, text);
}
