// fioCODEC: the block codecs of packed block files, and their factory.
#pragma once

#include <cstdint>

// Codec kinds; kind 2 is not used by any file and yields no codec.
enum : int32_t {
  FIO_CODEC_ZLIB_FAST = 0,  // zlib stream at level 1; the only kind the readers accept
  FIO_CODEC_ZLIB_BEST = 1,  // source length, then a zlib stream at level 9 (small window)
  FIO_CODEC_LZ4 = 3,        // source length, then one LZ4 block
  FIO_CODEC_NULL = 4,       // writes nothing
};

/*
  fioCODEC: compresses and decompresses one block in memory. outLen is the
  room at dst on entry and the bytes written on return; every operation
  returns false when it could not produce the whole result (no room, damaged
  input), so a caller never takes a partial block for a good one.
*/
class fioCODEC {
public:
  virtual ~fioCODEC() = default;
  virtual bool Init() = 0;
  virtual void End() = 0;
  virtual bool Compress(const void *src, int32_t srcLen, void *dst, int32_t &outLen) = 0;
  virtual bool Decompress(const void *src, int32_t srcLen, void *dst, int32_t &outLen) = 0;
};

// A new codec of the kind (the caller deletes it), null for an unknown kind.
fioCODEC *fioCreateCodec(int32_t kind);

// Room a caller must give Compress for srcLen bytes, whatever the codec.
int32_t fioCodecBound(int32_t srcLen);
