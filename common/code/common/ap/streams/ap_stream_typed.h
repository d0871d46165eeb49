// Typed stream I/O: one value or an array of a plain type, byte-swapped per
// element when the stream swaps.
#pragma once

#include "common/ap/streams/ap_stream.h"

#include <type_traits>

template <typename T>
concept apSTREAM_PLAIN = std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// The caller's value is never modified by a write.
template <apSTREAM_PLAIN T>
inline void apStreamWrite(const T &value, apSTREAM *stream) {
  stream->Write(&value, sizeof(T), sizeof(T));
}
// The value keeps its previous bytes where nothing was read.
template <apSTREAM_PLAIN T>
inline void apStreamRead(T &value, apSTREAM *stream) {
  stream->Read(&value, sizeof(T), sizeof(T));
}
// An array is one stream call; counts that do not fit the stream's 32-bit
// byte count are refused with apSTREAM_ERR_WRITE / apSTREAM_ERR_EOF.
template <apSTREAM_PLAIN T>
inline void apStreamWriteArray(const T *values, int32_t count, apSTREAM *stream) {
  int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
  if (count < 0 || bytes > 0x7FFFFFFF) {
    stream->SetErrorFlags(apSTREAM_ERR_WRITE);
    return;
  }
  stream->Write(values, static_cast<int32_t>(bytes), sizeof(T));
}
template <apSTREAM_PLAIN T>
inline void apStreamReadArray(T *values, int32_t count, apSTREAM *stream) {
  int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
  if (count < 0 || bytes > 0x7FFFFFFF) {
    stream->SetErrorFlags(apSTREAM_ERR_EOF);
    return;
  }
  stream->Read(values, static_cast<int32_t>(bytes), sizeof(T));
}
