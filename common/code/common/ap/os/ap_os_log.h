// Error lines of the OS layer and the streams. They go to the log hook of the
// application platform when one is installed, else to standard error, so a
// failure is never silent even before the logger starts.
#pragma once

// level 3 "msg", 5 "err".
void apOsLog(int level, const char *channel, const char *format, ...) __attribute__((format(printf, 3, 4)));
#define apOsLogError(channel, ...) apOsLog(5, channel, __VA_ARGS__)
