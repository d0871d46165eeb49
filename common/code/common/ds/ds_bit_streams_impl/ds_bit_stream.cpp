// dsBIT_STREAM: bit primitives, raw copies and the process-wide error texts.
#include "common/ds/ds_bit_streams_impl/ds_bit_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>


// ---------------------------------------------------------------------------
// Error texts
// ---------------------------------------------------------------------------
//
// Two fixed texts, one per direction. Streams on different threads may fail at
// the same time (the receive thread and the main thread), so appends and clears
// take a lock; it is only ever reached on a failure.

namespace {

struct ERROR_TEXT {
  char text[dsBIT_STREAM_ERROR_TEXT_MAX + 1];
  int length;
};

ERROR_TEXT g_readError;
ERROR_TEXT g_writeError;
std::mutex g_errorLock;

void AppendErrorText(ERROR_TEXT &target, const char *text, int32_t length) {
  if (text == nullptr) return;
  size_t n = length < 0 ? strlen(text) : size_t(length);
  std::lock_guard<std::mutex> hold(g_errorLock);
  const size_t room = size_t(dsBIT_STREAM_ERROR_TEXT_MAX - target.length);
  if (n > room) n = room;
  memcpy(target.text + target.length, text, n);
  target.length += int(n);
  target.text[target.length] = 0;
}

void ClearErrorText(ERROR_TEXT &target) {
  std::lock_guard<std::mutex> hold(g_errorLock);
  target.length = 0;
  target.text[0] = 0;
}

void AppendCheck(ERROR_TEXT &target, const char *condition, const char *source, int line) {
  // Long conditions (whole calls as written) must survive whole, so the line is
  // assembled piece by piece rather than through a fixed format buffer.
  char tail[64];
  snprintf(tail, sizeof(tail), "\", line: %d\n", line);
  AppendErrorText(target, "- ", -1);
  AppendErrorText(target, condition, -1);
  AppendErrorText(target, ", file: \"", -1);
  AppendErrorText(target, source, -1);
  AppendErrorText(target, tail, -1);
}

}  // namespace

const char *dsBIT_STREAM::ReadErrorText() { return g_readError.text; }
const char *dsBIT_STREAM::WriteErrorText() { return g_writeError.text; }
void dsBIT_STREAM::ClearReadErrorText() { ClearErrorText(g_readError); }
void dsBIT_STREAM::ClearWriteErrorText() { ClearErrorText(g_writeError); }

void dsBIT_STREAM::SetReadError(const char *text, int32_t length) {
  isError = 1;
  AppendErrorText(g_readError, text, length);
}

void dsBIT_STREAM::SetWriteError(const char *text, int32_t length) {
  isError = 1;
  AppendErrorText(g_writeError, text, length);
}

void dsBIT_STREAM::SetReadErrorF(const char *format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  SetReadError(buffer, -1);
}

void dsBIT_STREAM::FailReadCheck(const char *condition, const char *source, int line) {
  isError = 1;
  AppendCheck(g_readError, condition, source, line);
}

void dsBIT_STREAM::FailWriteCheck(const char *condition, const char *source, int line) {
  isError = 1;
  AppendCheck(g_writeError, condition, source, line);
}

// ---------------------------------------------------------------------------
// Byte-wise bit access at the end of a buffer
// ---------------------------------------------------------------------------

uint64_t dsBitsGetBytes(const uint8_t *buf, uint64_t pos, int n) {
  uint64_t v = 0;
  for (int done = 0; done < n;) {
    const size_t i = size_t((pos + uint64_t(done)) >> 3);
    const int at = int((pos + uint64_t(done)) & 7);
    const int take = 8 - at < n - done ? 8 - at : n - done;
    v |= uint64_t((buf[i] >> at) & ((1u << take) - 1)) << done;
    done += take;
  }
  return v;
}

void dsBitsPutBytes(uint8_t *buf, uint64_t pos, int n, uint64_t value) {
  for (int done = 0; done < n;) {
    const size_t i = size_t((pos + uint64_t(done)) >> 3);
    const int at = int((pos + uint64_t(done)) & 7);
    const int take = 8 - at < n - done ? 8 - at : n - done;
    const uint8_t m = uint8_t(((1u << take) - 1) << at);
    buf[i] = uint8_t((buf[i] & ~m) | ((uint32_t(value >> done) << at) & m));
    done += take;
  }
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

dsBIT_STREAM::dsBIT_STREAM()
    : isError(0), labelMode(0), bytes(nullptr), byteCount(0), bitOffset(0), bitPos(0), bitCapacity(0) {}

dsBIT_STREAM::dsBIT_STREAM(void *buffer, uint32_t count, uint8_t mode)
    : isError(0), labelMode(mode), bytes(static_cast<uint8_t *>(buffer)), byteCount(buffer ? count : 0),
      bitOffset(0), bitPos(0), bitCapacity(0) {
  const uint64_t bits = uint64_t(byteCount) * 8;
  bitCapacity = bits > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bits);
}

bool dsBIT_STREAM::SetWindow(int32_t offset, int32_t capacity) {
  if (offset < 0 || capacity < 0) return false;
  if (int64_t(offset) + capacity > int64_t(byteCount) * 8 || int64_t(offset) + capacity > INT32_MAX) return false;
  bitOffset = offset;
  bitCapacity = capacity;
  bitPos = offset;
  return true;
}

bool dsBIT_STREAM::SetBitPos(int32_t pos) {
  if (pos < bitOffset || int64_t(pos) > int64_t(bitOffset) + bitCapacity) return false;
  bitPos = pos;
  return true;
}

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

void dsBIT_STREAM::FailReadBits(int32_t nBits, int32_t widthLimit, int line) {
  if (nBits > widthLimit)
    FailReadCheck(widthLimit == 8 ? "nBits > STORAGE::BYTE_N_BITS" : "nBits > STORAGE::DWORD_N_BITS",
                  dsBIT_STREAM_SOURCE, line);
  else
    FailReadCheck("!CanRead(nBits)", dsBIT_STREAM_SOURCE, line);
}

// ---------------------------------------------------------------------------
// Raw copies
// ---------------------------------------------------------------------------
//
// The memory side of a copy is exactly the bytes that hold bits
// [offsetBits, offsetBits + nBits): the loops never touch a byte beyond them, so
// a caller may pass a buffer of exactly that size.

void dsBIT_STREAM::CopyIn(const uint8_t *source, int64_t offsetBits, int32_t nBits) {
  const size_t sourceLimit = size_t((offsetBits + nBits + 7) >> 3);
  int32_t done = 0;
  if (((bitPos | offsetBits) & 7) == 0) {
    const int32_t whole = nBits >> 3;
    if (whole > 0) memcpy(bytes + (bitPos >> 3), source + (offsetBits >> 3), size_t(whole));
    done = whole * 8;
  }
  while (done < nBits) {
    const int32_t chunk = nBits - done < 64 ? nBits - done : 64;
    const uint64_t v = dsBitsGet(source, sourceLimit, uint64_t(offsetBits + done), chunk);
    dsBitsPut(bytes, byteCount, uint64_t(bitPos) + uint64_t(done), chunk, v);
    done += chunk;
  }
  bitPos += nBits;
}

void dsBIT_STREAM::CopyOut(uint8_t *destination, int64_t offsetBits, int32_t nBits) {
  const size_t destinationLimit = size_t((offsetBits + nBits + 7) >> 3);
  int32_t done = 0;
  if (((bitPos | offsetBits) & 7) == 0) {
    const int32_t whole = nBits >> 3;
    if (whole > 0) memcpy(destination + (offsetBits >> 3), bytes + (bitPos >> 3), size_t(whole));
    done = whole * 8;
  }
  while (done < nBits) {
    const int32_t chunk = nBits - done < 64 ? nBits - done : 64;
    const uint64_t v = dsBitsGet(bytes, byteCount, uint64_t(bitPos) + uint64_t(done), chunk);
    dsBitsPut(destination, destinationLimit, uint64_t(offsetBits + done), chunk, v);
    done += chunk;
  }
  bitPos += nBits;
}

bool dsBIT_STREAM::Read(void *destination, int32_t nBits) {
  if (!CanRead(nBits) || (destination == nullptr && nBits > 0)) {
    FailReadCheck("!CanRead(nBits)", dsBIT_STREAM_SOURCE, 1292);
    return false;
  }
  CopyOut(static_cast<uint8_t *>(destination), 0, nBits);
  return true;
}

bool dsBIT_STREAM::Read(void *destination, int32_t offsetBits, int32_t nBits) {
  if (!CanRead(nBits) || offsetBits < 0 || (destination == nullptr && nBits > 0)) {
    FailReadCheck("!CanRead(nBits)", dsBIT_STREAM_SOURCE, 1303);
    return false;
  }
  CopyOut(static_cast<uint8_t *>(destination), offsetBits, nBits);
  return true;
}

bool dsBIT_STREAM::Write(const void *source, int32_t nBits) {
  if (!CanWrite(nBits) || (source == nullptr && nBits > 0)) {
    FailWriteCheck("!CanWrite(nBits)", dsBIT_STREAM_SOURCE, 1086);
    return false;
  }
  CopyIn(static_cast<const uint8_t *>(source), 0, nBits);
  return true;
}

bool dsBIT_STREAM::Write(const void *source, int32_t offsetBits, int32_t nBits) {
  if (!CanWrite(nBits) || offsetBits < 0 || (source == nullptr && nBits > 0)) {
    FailWriteCheck("!CanWrite(nBits)", dsBIT_STREAM_SOURCE, 1075);
    return false;
  }
  CopyIn(static_cast<const uint8_t *>(source), offsetBits, nBits);
  return true;
}

bool dsBIT_STREAM::WriteStream(const dsBIT_STREAM &other) {
  if (!Write(other.GetBytes().Begin(), other.BitOffset(), other.BitLength())) {
    FailWriteCheck("!Write(stream.GetBytes().Begin(), stream.BitOffset(), stream.BitLength())",
                   dsBIT_STREAM_SOURCE, 1098);
    return false;
  }
  return true;
}

bool dsBIT_STREAM::Skip(int32_t nBits) {
  if (!CanRead(nBits)) {
    FailReadCheck("!CanRead(nBits)", dsBIT_STREAM_SOURCE, 1284);
    return false;
  }
  bitPos += nBits;
  return true;
}
