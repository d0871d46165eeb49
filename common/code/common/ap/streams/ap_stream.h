// apSTREAM: the engine's reference-counted, seekable byte stream, with its
// read cache, byte swapping and the chunk format {uint16 id, int32 absolute
// end} that every binary file of the engine is built from. The file, memory,
// range and chunk-child streams live in their own headers.
#pragma once

#include "common/ds/ds_array.h"

#include <cstddef>
#include <cstdint>

class apCHUNK_STREAM;
class dsSTRING;
struct dsSTRING_REF;

// Stream flags.
enum : int32_t {
  apSTREAM_READ = 0x01,         // opened for reading; only such streams get a read cache
  apSTREAM_WRITE = 0x02,        // opened for writing; memory streams grow only in this mode
  apSTREAM_APPEND = 0x04,       // file opened for appending (without apSTREAM_WRITE)
  apSTREAM_SWAP_BYTES = 0x08,   // multi-byte elements are byte-reversed on read and write
  apSTREAM_ERR_WRITE = 0x10,    // a write, flush, seek or allocation failed
  apSTREAM_ERR_EOF = 0x20,      // a read went past the end or came back short
  apSTREAM_ALIGNED = 0x40,      // memory stream buffers are 8,192-byte aligned
  apSTREAM_SHARE_WRITE = 0x80,  // the file is opened with write sharing
};

// Chunk id that ends a chunk list.
constexpr uint16_t apSTREAM_CHUNK_END_ID = 1;
// Bytes of a chunk header: the id and the absolute end offset.
constexpr int32_t apSTREAM_CHUNK_HEADER_BYTES = 6;
// Read cache of file streams opened with cache size -1.
constexpr int32_t apSTREAM_DEFAULT_CACHE = 65536;

// The caller's record of one chunk. A fresh record has every field -1, so a
// header read past the end leaves the id 0xFFFF.
struct apSTREAM_CHUNK {
  uint16_t id = 0xFFFF;
  int32_t end = -1;    // absolute position after the chunk, in the outermost stream
  int32_t start = -1;  // stream position of the header
  int32_t index = -1;  // entry in the stream's open-chunk table while writing
};

// Cache block: a header followed by the cached bytes.
struct apSTREAM_CACHE {
  int32_t capacity;   // the cache size the stream asked for
  int32_t allocated;  // data bytes the block can hold
  int64_t start;      // stream position of the first cached byte
  int32_t count;      // valid cached bytes
  unsigned char *Data() { return reinterpret_cast<unsigned char *>(this + 1); }
};

/*
  apSTREAM: the base of every stream. It owns the logical position and size,
  the status flags, the optional read cache, the table of chunks still open
  for writing and the byte swapping of multi-byte elements. Derived classes
  supply the raw seek, read, write and truncation operations.
  Failures never stop the program: they set apSTREAM_ERR_WRITE or
  apSTREAM_ERR_EOF, which stay set until Close.
*/
class apSTREAM {
public:
  apSTREAM();
  virtual ~apSTREAM();
  apSTREAM(const apSTREAM &) = delete;
  apSTREAM &operator=(const apSTREAM &) = delete;

  // Reference counting: the stream starts with one reference; the last
  // Release deletes it.
  void AddRef();
  void Release();
  int32_t GetRefCount() const { return refCount_; }

  // Overridable operations
  virtual bool HasRoom(int32_t bytes);
  // Patches the end offsets of every chunk written, flushes and resets the
  // stream. False when a write had failed.
  virtual bool Close();
  virtual bool IsEof();
  virtual void Flush();
  // bytes < 0: the default 64 KiB; 0: no cache. Only read-only streams cache.
  virtual void SetCacheSize(int32_t bytes);
  virtual const char *GetName();
  virtual void BeginSubStream(uint16_t id, apCHUNK_STREAM *child);
  virtual void BeginChunk(uint16_t id, apSTREAM_CHUNK *record);
  virtual void EndChunk(apSTREAM_CHUNK *record);
  virtual bool OpenSubStream(apCHUNK_STREAM *child);
  virtual void SkipSubStream(apCHUNK_STREAM *child);
  // Reads size - position bytes into buffer.
  virtual void ReadRest(void *buffer);
  virtual void EndSubStream(apCHUNK_STREAM *child);

  // Raw operations of the derived classes
  virtual void SeekRaw(int64_t position) = 0;
  virtual void ReadRaw(void *buffer, int32_t bytes) = 0;
  virtual void WriteRaw(const void *buffer, int32_t bytes) = 0;
  virtual void OnTruncate() = 0;

  // Reading and writing. elementSize (1, 2, 4 or 8) groups the bytes for
  // apSTREAM_SWAP_BYTES; a tail shorter than one element is not swapped.
  void Read(void *buffer, int32_t bytes, int32_t elementSize = 1);
  void Write(const void *buffer, int32_t bytes, int32_t elementSize = 1);

  // Positioning. origin 0 moves by offset, origin 1 sets the position.
  void Seek(int64_t offset, int32_t origin);
  void SeekTo(int64_t position) { Seek(position, 1); }
  // size = position.
  void Truncate();

  // Chunks
  // Reads a header into record (a local one when null); returns its id,
  // 0xFFFF when nothing could be read.
  uint16_t ReadChunkHeader(apSTREAM_CHUNK *record);
  void SkipChunk(const apSTREAM_CHUNK *record);
  void RewindChunk(const apSTREAM_CHUNK *record);
  // Reads a header; false at the end id or once an error flag is set.
  bool ReadNextChunk(apSTREAM_CHUNK *record);
  // True (header consumed) when the next header is the end id, else the
  // position is left unchanged.
  bool ReadEndChunk();
  int32_t GetChunkDataSize(const apSTREAM_CHUNK *record) const;

  // State
  int64_t GetPosition() const { return position_; }
  int64_t GetSize() const { return size_; }
  int32_t GetFlags() const { return flags_; }
  bool HasFlags(int32_t flags) const { return (flags_ & flags) != 0; }
  bool HasError() const { return (flags_ & (apSTREAM_ERR_WRITE | apSTREAM_ERR_EOF)) != 0; }
  void SetErrorFlags(int32_t flags) { flags_ |= flags & (apSTREAM_ERR_WRITE | apSTREAM_ERR_EOF); }
  bool HasCache() const { return cache_ != nullptr; }
  int32_t GetSubStreamToken() const { return subStreamToken_; }

protected:
  friend class apCHUNK_STREAM;

  // Resets position, size, flags and the chunk table for a fresh open.
  void ResetForOpen(int32_t flags);
  void PatchChunksAndReset();
  // Starts or ends the child's attachment to this stream.
  static int32_t NextSubStreamToken();
  // Reads through the cache; see Read.
  void ReadCached(unsigned char *buffer, int32_t bytes);

  struct CHUNK_ENTRY {
    int32_t start;
    int32_t end;
  };

  volatile int32_t refCount_;
  int64_t position_;
  int64_t size_;
  dsARRAY<CHUNK_ENTRY> chunks_;  // chunks begun since the stream was opened
  apSTREAM_CACHE *cache_;
  int32_t subStreamToken_;
  int32_t flags_;
};

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

inline void apStreamRead(apSTREAM *stream, void *buffer, int32_t bytes, int32_t elementSize) {
  stream->Read(buffer, bytes, elementSize);
}
inline void apStreamWrite(apSTREAM *stream, const void *buffer, int32_t bytes, int32_t elementSize) {
  stream->Write(buffer, bytes, elementSize);
}

// Reverses each complete element of the buffer in place; nothing for element
// sizes below 2.
void dsSwapBytes(void *buffer, int32_t bytes, int32_t elementSize);

// printf into the stream (no terminating NUL).
void apStreamPrintf(apSTREAM *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
// Reads one line (without its line feed; a carriage return stays). True when
// the stream was not at its end afterwards or the line is not empty.
bool apStreamReadLine(apSTREAM *stream, dsSTRING &out);
// Reads a 4-byte value, steps back, and compares it with expected.
bool apStreamCheckTag(apSTREAM *stream, uint32_t expected);
// The whole stream into a byte array; false when the read came back short.
bool apStreamReadAllBytes(apSTREAM *stream, dsARRAY<uint8_t> &out);
bool apStreamWriteText(apSTREAM *stream, const dsSTRING_REF &text);

// A byte range owned elsewhere; apStreamWriteBlob clears it once written.
struct apBLOB_REF {
  const void *data;
  int32_t length;
};
bool apStreamWriteBlob(apSTREAM *stream, apBLOB_REF &blob);

// Frees the process-wide spare cache block; platform shutdown calls it.
void apStreamFreeSpareCache();
