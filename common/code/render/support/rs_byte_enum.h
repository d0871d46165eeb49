// Byte codings of small enumerations in the generated readers and writers of
// resource records: one byte per value, for enumerations of 2, 3 and 10
// values.
#pragma once

#include <cstdint>

class apSTREAM;

// Writes value as one byte when 0 <= value < count. An out-of-range value is
// refused: nothing is written, the stream takes its write error and the
// failure is logged, so that a record is never silently one byte short.
bool rsWriteByteEnum(apSTREAM &stream, int32_t value, int32_t count);
// Reads one byte; stores it when it is below count, else keeps value.
// Returns the byte read, or -1 at the end of the stream (value kept).
int32_t rsReadByteEnum(apSTREAM &stream, int32_t &value, int32_t count);

inline bool rsWriteEnum2(apSTREAM &s, int32_t v) { return rsWriteByteEnum(s, v, 2); }
inline bool rsWriteEnum3(apSTREAM &s, int32_t v) { return rsWriteByteEnum(s, v, 3); }
inline bool rsWriteEnum10(apSTREAM &s, int32_t v) { return rsWriteByteEnum(s, v, 10); }
inline int32_t rsReadEnum2(apSTREAM &s, int32_t &v) { return rsReadByteEnum(s, v, 2); }
inline int32_t rsReadEnum3(apSTREAM &s, int32_t &v) { return rsReadByteEnum(s, v, 3); }
inline int32_t rsReadEnum10(apSTREAM &s, int32_t &v) { return rsReadByteEnum(s, v, 10); }
