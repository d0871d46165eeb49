// The packed-file codecs on 32 KiB blocks: fioCreateCodec's zlib level 1
// (kind 0), zlib level 9 (kind 1) and LZ4 (kind 3), each against the same
// library called directly on the same blocks with its usual defaults
// (compress2 / uncompress, LZ4_compress_default / LZ4_decompress_safe).
// MB/s counts source bytes; "ratio" is packed bytes over source bytes.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/fio/packed/fio_codec.h"
#include "fio_bench_blocks.h"

namespace {

using fiobench::kBlockBytes;
using fiobench::kBlocks;

const std::string &Source() {
  static const std::string s = fiobench::Blocks();
  return s;
}

const char *Block(int i) { return Source().data() + size_t(i) * kBlockBytes; }

// Packs every block with one function; the packed blocks and their total.
struct PACKED {
  std::vector<std::string> blocks;
  size_t bytes = 0;
};

template <typename PACK>
PACKED PackAll(PACK pack) {
  PACKED out;
  std::string room(size_t(fioCodecBound(kBlockBytes)) + 1024, '\0');
  for (int i = 0; i < kBlocks; ++i) {
    int32_t n = pack(Block(i), room.data(), int32_t(room.size()));
    out.blocks.emplace_back(room.data(), size_t(n > 0 ? n : 0));
    out.bytes += size_t(n > 0 ? n : 0);
  }
  return out;
}

void Finish(benchmark::State &state, size_t packed) {
  state.SetBytesProcessed(state.iterations() * int64_t(kBlocks) * kBlockBytes);
  state.counters["ratio"] = double(packed) / double(size_t(kBlocks) * kBlockBytes);
}

// ---------------------------------------------------------------------------
// Ours
// ---------------------------------------------------------------------------

void OursCompress(benchmark::State &state) {
  fioCODEC *codec = fioCreateCodec(int32_t(state.range(0)));
  codec->Init();
  std::string room(size_t(fioCodecBound(kBlockBytes)), '\0');
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (int i = 0; i < kBlocks; ++i) {
      int32_t n = int32_t(room.size());
      if (!codec->Compress(Block(i), kBlockBytes, room.data(), n)) state.SkipWithError("compress failed");
      packed += size_t(n);
    }
    benchmark::DoNotOptimize(room.data());
  }
  codec->End();
  delete codec;
  Finish(state, packed);
}

void OursDecompress(benchmark::State &state) {
  fioCODEC *codec = fioCreateCodec(int32_t(state.range(0)));
  codec->Init();
  PACKED p = PackAll([codec](const char *src, char *dst, int32_t room) {
    int32_t n = room;
    return codec->Compress(src, kBlockBytes, dst, n) ? n : 0;
  });
  std::string out(kBlockBytes, '\0');
  for (auto _ : state) {
    for (const std::string &b : p.blocks) {
      int32_t n = kBlockBytes;
      if (!codec->Decompress(b.data(), int32_t(b.size()), out.data(), n)) state.SkipWithError("decompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  codec->End();
  delete codec;
  Finish(state, p.bytes);
}

BENCHMARK(OursCompress)->Arg(FIO_CODEC_ZLIB_FAST)->Arg(FIO_CODEC_ZLIB_BEST)->Arg(FIO_CODEC_LZ4);
BENCHMARK(OursDecompress)->Arg(FIO_CODEC_ZLIB_FAST)->Arg(FIO_CODEC_ZLIB_BEST)->Arg(FIO_CODEC_LZ4);

// ---------------------------------------------------------------------------
// The libraries called directly (zlib level as the argument; 0 means LZ4)
// ---------------------------------------------------------------------------

int32_t DirectPack(int level, const char *src, char *dst, int32_t room) {
  if (level == 0) return LZ4_compress_default(src, dst, kBlockBytes, room);
  uLongf n = uLongf(room);
  return compress2(reinterpret_cast<Bytef *>(dst), &n, reinterpret_cast<const Bytef *>(src), kBlockBytes, level) == Z_OK
             ? int32_t(n)
             : 0;
}

void DirectCompress(benchmark::State &state) {
  const int level = int(state.range(0));
  std::string room(size_t(fioCodecBound(kBlockBytes)), '\0');
  size_t packed = 0;
  for (auto _ : state) {
    packed = 0;
    for (int i = 0; i < kBlocks; ++i) {
      int32_t n = DirectPack(level, Block(i), room.data(), int32_t(room.size()));
      if (n <= 0) state.SkipWithError("compress failed");
      packed += size_t(n);
    }
    benchmark::DoNotOptimize(room.data());
  }
  Finish(state, packed);
}

void DirectDecompress(benchmark::State &state) {
  const int level = int(state.range(0));
  PACKED p = PackAll([level](const char *src, char *dst, int32_t room) { return DirectPack(level, src, dst, room); });
  std::string out(kBlockBytes, '\0');
  for (auto _ : state) {
    for (const std::string &b : p.blocks) {
      bool ok;
      if (level == 0) {
        ok = LZ4_decompress_safe(b.data(), out.data(), int(b.size()), kBlockBytes) == kBlockBytes;
      } else {
        uLongf n = kBlockBytes;
        ok = uncompress(reinterpret_cast<Bytef *>(out.data()), &n, reinterpret_cast<const Bytef *>(b.data()), uLong(b.size())) == Z_OK;
      }
      if (!ok) state.SkipWithError("decompress failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  Finish(state, p.bytes);
}

BENCHMARK(DirectCompress)->Arg(1)->Arg(9)->Arg(0);
BENCHMARK(DirectDecompress)->Arg(1)->Arg(9)->Arg(0);

}  // namespace
