// The block codecs: zlib fast and best, LZ4 and the null codec.
#include "engine/fio/packed/fio_codec.h"

#include <lz4.h>
#include <zlib.h>

#include <cstring>

#include "common/ap/os/ap_os_process.h"

namespace {

constexpr int32_t kScratchBytes = 131072;

int32_t ReadLen(const void *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}
void WriteLen(void *p, int32_t n) {
  uint32_t v = static_cast<uint32_t>(n);
  std::memcpy(p, &v, 4);
}

// Kind 0: a zlib stream at level 1. Decoding skips the 2-byte header and the
// 4-byte checksum and inflates the raw body, so the checksum is not paid for.
class ZLIB_FAST final : public fioCODEC {
public:
  bool Init() override { return true; }
  void End() override {}
  bool Compress(const void *src, int32_t srcLen, void *dst, int32_t &outLen) override {
    uLongf room = static_cast<uLongf>(outLen < 0 ? 0 : outLen);
    int r = compress2(static_cast<Bytef *>(dst), &room, static_cast<const Bytef *>(src), static_cast<uLong>(srcLen), 1);
    if (r != Z_OK) {
      outLen = 0;
      return false;
    }
    outLen = static_cast<int32_t>(room);
    return true;
  }
  bool Decompress(const void *src, int32_t srcLen, void *dst, int32_t &outLen) override {
    int32_t room = outLen;
    outLen = 0;
    if (srcLen < 6 || room < 0) return false;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef *>(static_cast<const Bytef *>(src) + 2);
    z.avail_in = static_cast<uInt>(srcLen - 6);
    z.next_out = static_cast<Bytef *>(dst);
    z.avail_out = static_cast<uInt>(room);
    int r = inflate(&z, Z_FINISH);
    outLen = static_cast<int32_t>(z.total_out);
    inflateEnd(&z);
    return r == Z_STREAM_END;
  }
};

// Kinds 1 and 3 open a block with the source length (4 bytes, little
// endian) and leave the body to the codec.
class LENGTH_PREFIXED : public fioCODEC {
public:
  bool Compress(const void *src, int32_t srcLen, void *dst, int32_t &outLen) final {
    int32_t room = outLen;
    outLen = 0;
    if (room < 4 || srcLen < 0) return false;
    int32_t produced = 0;
    if (!Pack(src, srcLen, static_cast<unsigned char *>(dst) + 4, room - 4, produced)) return false;
    WriteLen(dst, srcLen);
    outLen = 4 + produced;
    return true;
  }
  bool Decompress(const void *src, int32_t srcLen, void *dst, int32_t &outLen) final {
    int32_t room = outLen;
    outLen = 0;
    if (srcLen < 4) return false;
    int32_t want = ReadLen(src);
    if (want < 0 || want > room) return false;
    return Unpack(static_cast<const unsigned char *>(src) + 4, srcLen - 4, dst, want, outLen);
  }

protected:
  // The body of srcLen bytes into at most room bytes at body.
  virtual bool Pack(const void *src, int32_t srcLen, unsigned char *body, int32_t room, int32_t &produced) = 0;
  // A body of bodyLen bytes back to exactly want bytes; outLen is what came out.
  virtual bool Unpack(const unsigned char *body, int32_t bodyLen, void *dst, int32_t want, int32_t &outLen) = 0;
};

// Kind 1: level 9, a 1 KiB window and fixed Huffman codes, decoded through a
// 128 KiB scratch region.
class ZLIB_BEST final : public LENGTH_PREFIXED {
public:
  ~ZLIB_BEST() override { End(); }
  bool Init() override {
    if (!scratch_) scratch_ = static_cast<unsigned char *>(osVirtualAlloc(kScratchBytes));
    return scratch_ != nullptr;
  }
  void End() override {
    if (scratch_) osVirtualFree(scratch_);
    scratch_ = nullptr;
  }

private:
  bool Pack(const void *src, int32_t srcLen, unsigned char *body, int32_t room, int32_t &produced) override {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (deflateInit2(&z, 9, Z_DEFLATED, 10, 8, Z_FIXED) != Z_OK) return false;
    z.next_in = const_cast<Bytef *>(static_cast<const Bytef *>(src));
    z.avail_in = static_cast<uInt>(srcLen);
    z.next_out = body;
    z.avail_out = static_cast<uInt>(room);
    int r = deflate(&z, Z_FINISH);
    produced = static_cast<int32_t>(z.total_out);
    deflateEnd(&z);
    return r == Z_STREAM_END;
  }
  bool Unpack(const unsigned char *body, int32_t bodyLen, void *dst, int32_t want, int32_t &outLen) override {
    if (!scratch_) return false;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef *>(body);
    z.avail_in = static_cast<uInt>(bodyLen);
    int32_t done = 0;
    int r = Z_OK;
    while (r == Z_OK) {
      z.next_out = scratch_;
      z.avail_out = kScratchBytes;
      r = inflate(&z, Z_NO_FLUSH);
      int32_t got = kScratchBytes - static_cast<int32_t>(z.avail_out);
      if (done + got > want) {
        r = Z_DATA_ERROR;  // more than the stored length: a damaged block
        break;
      }
      std::memcpy(static_cast<unsigned char *>(dst) + done, scratch_, static_cast<size_t>(got));
      done += got;
      if (r == Z_BUF_ERROR && got == 0) break;
    }
    inflateEnd(&z);
    outLen = done;
    return r == Z_STREAM_END && done == want;
  }

  unsigned char *scratch_ = nullptr;
};

// Kind 3: the source length, then one LZ4 block.
class LZ4_CODEC final : public LENGTH_PREFIXED {
public:
  bool Init() override { return true; }
  void End() override {}

private:
  bool Pack(const void *src, int32_t srcLen, unsigned char *body, int32_t room, int32_t &produced) override {
    produced = LZ4_compress_default(static_cast<const char *>(src), reinterpret_cast<char *>(body), srcLen, room);
    return produced > 0 || srcLen == 0;
  }
  bool Unpack(const unsigned char *body, int32_t bodyLen, void *dst, int32_t want, int32_t &outLen) override {
    if (want == 0) return bodyLen == 1;  // an empty block is the single token 0
    int n = LZ4_decompress_safe(reinterpret_cast<const char *>(body), static_cast<char *>(dst), bodyLen, want);
    if (n <= 0) return false;
    outLen = n;
    return n == want;
  }
};

// Kind 4: stores nothing, for measuring the rest of the pipeline. It says so:
// zero bytes written.
class NULL_CODEC final : public fioCODEC {
public:
  bool Init() override { return true; }
  void End() override {}
  bool Compress(const void *, int32_t, void *, int32_t &outLen) override {
    outLen = 0;
    return true;
  }
  bool Decompress(const void *, int32_t, void *, int32_t &outLen) override {
    outLen = 0;
    return true;
  }
};

}  // namespace

fioCODEC *fioCreateCodec(int32_t kind) {
  switch (kind) {
    case FIO_CODEC_ZLIB_FAST: return new ZLIB_FAST;
    case FIO_CODEC_ZLIB_BEST: return new ZLIB_BEST;
    case FIO_CODEC_LZ4: return new LZ4_CODEC;
    case FIO_CODEC_NULL: return new NULL_CODEC;
    default: return nullptr;
  }
}

int32_t fioCodecBound(int32_t srcLen) {
  // Fixed Huffman codes spend up to 9 bits on a literal, more than
  // compressBound allows for.
  int32_t z = srcLen + srcLen / 8 + 1024;
  int32_t l = LZ4_compressBound(srcLen);
  return 4 + (z > l ? z : l);
}
