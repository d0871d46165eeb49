// Fixed text forms of engine values for logs, asserts and diagnostics:
// hexadecimal and fixed-point numbers, byte counts, bit rates and byte dumps.
// Each returns a new dsSTRING built with the engine's formatting (through the
// calling thread's scratch string).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "common/ds/ds_string.h"

// Numbers
dsSTRING dsToStringHex64(uint64_t value);     // "0x%016llx"
dsSTRING dsToStringHexLong(uint64_t value);   // "0x%08llx"
dsSTRING dsToStringHex32(uint32_t value);     // "0x%08x"
dsSTRING dsToStringHexSplit(uint64_t value);  // 8 digits below 2^32, else 16 (high half first)
dsSTRING dsToStringFloat(double value);       // "%f"

// Units
dsSTRING dsFormatBytes(uint32_t bytes);          // "1023 bytes", "1.0 Kb", "1.0 Mb"
dsSTRING dsFormatBitRate(float bytesPerSecond);  // "992 bps", "1.0 kbps", "1.0 Mbps"
// "%Lf %s" over "bytes", "Kb", "Mb", "Gb" and "Tb": the value is divided by
// 1,024 while the quotient stays at least 1 and the unit is below "Tb"
// ("1.500000 Kb" for 1,536, "1024.000000 Tb" for 2^50; a negative size stays
// in bytes).
dsSTRING dsFormatByteSize(long double bytes);

// Dumps and escaping
dsSTRING dsHexDumpBytes(const dsSTRING_REF &bytes);  // "0x%hhx " per byte
dsSTRING dsHexDumpWide(const dsWSTRING_REF &units);  // "0x%hx " per unit
// Tab, line feed, carriage return, double quote and backslash get a backslash form.
dsSTRING dsEscapeText(const dsSTRING_REF &text);
dsSTRING dsUnescapeText(const dsSTRING_REF &text);

// Formats into buffer (size n) cutting to n - 1 characters; returns the count
// written, or -1 when the text was cut (or n is 0).
int32_t dsSnprintfTruncate(char *buffer, size_t n, const char *format, va_list args);
