// The chunk encoding of scene and template files: 6-byte headers {16-bit id,
// 32-bit end position}, lists closed by a chunk of id 1. The readers here
// check everything a file says about sizes before it is used: a chunk end
// before its payload or past the stream's end, a count the bytes left cannot
// hold, a string that runs past its chunk. A damaged stream gets its error
// flag and a logged error, and the readers above stop there.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;
class psSECTION;
struct m3dMATRIX;

constexpr uint16_t scnCHUNK_END = 1;

struct scnCHUNK {
  uint16_t id = 0;
  int64_t start = 0;
  int64_t end = 0;
};

// The process-wide current chunk stream that the scene and template readers
// read; the loaders set it before they read.
void scnSetChunkStream(apSTREAM *stream);
apSTREAM *scnGetChunkStream();

// Reading
// Reads a header; false (stream flagged, error logged) when it is damaged.
bool scnReadChunk(apSTREAM &s, scnCHUNK &c);
// A header of the given id (or of either id); any other header, or none, is
// rewound and gives false.
bool scnReadOptionalChunk(apSTREAM &s, uint16_t id, scnCHUNK &c);
bool scnReadOptionalChunk(apSTREAM &s, uint16_t id, uint16_t other, scnCHUNK &c);
// True (header consumed) when the end chunk follows; otherwise rewound.
bool scnReadEndChunk(apSTREAM &s);
// Moves to the chunk's end.
void scnSkipChunk(apSTREAM &s, const scnCHUNK &c);
void scnRewindChunk(apSTREAM &s, const scnCHUNK &c);
// Sets the stream's error flag and logs why, naming the stream.
void scnChunkDamaged(apSTREAM &s, const char *what);

// Fixed-size values: false once the stream has failed.
bool scnRead(apSTREAM &s, void *value, int32_t bytes, int32_t elementSize);
template <class T>
bool scnReadValue(apSTREAM &s, T &v) {
  return scnRead(s, &v, static_cast<int32_t>(sizeof(T)), static_cast<int32_t>(sizeof(T) > 8 ? 4 : sizeof(T)));
}
bool scnReadMatrix(apSTREAM &s, m3dMATRIX &m);
// A count of elements of elementBytes each that must fit before end (and
// the stream's end); a negative or oversized count damages the stream.
bool scnReadCount(apSTREAM &s, int32_t &count, int64_t elementBytes, int64_t end);
bool scnReadCount16(apSTREAM &s, int32_t &count, int64_t elementBytes, int64_t end);
bool scnCheckCount(apSTREAM &s, int64_t count, int64_t elementBytes, int64_t end);
// A NUL-terminated string that must end before end.
bool scnReadString(apSTREAM &s, dsSTRING &out, int64_t end);
// A byte array: 32-bit size, then the bytes, inside end.
bool scnReadByteArray(apSTREAM &s, dsARRAY<uint8_t> &out, int64_t end);

/*
  scnCHUNK_WRITER: writes chunks with their ends patched as each closes, so
  the bytes are final without closing the stream. Begin and End nest.
*/
class scnCHUNK_WRITER {
public:
  explicit scnCHUNK_WRITER(apSTREAM &stream) : s_(stream) {}
  void Begin(uint16_t id);
  void End();
  void EndChunk();  // a chunk of id 1
  void Bytes(const void *p, int32_t n, int32_t elementSize = 1);
  template <class T>
  void Value(const T &v) {
    Bytes(&v, static_cast<int32_t>(sizeof(T)), static_cast<int32_t>(sizeof(T) > 8 ? 4 : sizeof(T)));
  }
  void String(const char *text);  // with its NUL
  void Matrix(const m3dMATRIX &m);
  void ByteArray(const uint8_t *p, int32_t n);
  apSTREAM &Stream() { return s_; }

private:
  apSTREAM &s_;
  dsARRAY<int64_t> open_;
};

// Scripts (chunk 442)
// Reads an optional chunk 442 into section under name: 1 when absent or
// read, 0 when the text does not parse (section unchanged) or is empty
// (section cleared); error gets the parser's message.
int32_t scnReadScript(apSTREAM &s, psSECTION &section, const char *name, dsSTRING *error);
void scnWriteScript(scnCHUNK_WRITER &w, const psSECTION &section);
void scnWriteScriptText(scnCHUNK_WRITER &w, const char *text);
