// Fuzzes the packed block file readers, and packs the input with every codec.
//
// The input is a packed block file with the zero padding of its header left
// out: its first 8 + 8N bytes (N from the first eight) are the block table,
// the rest is what follows the 6 MiB header. It is laid out as a sparse file
// and opened with fioBLOCK_FILE: a file that opens must read to its reported
// size without error, or report the failure with zeros in place of what it
// could not read; a read past the size always fails; reads in another order
// and the front-to-back fioASYNC_FILE deliver the same bytes whenever they
// succeed.
//
// Then the input is used as data: each 32 KiB block of it must come back
// through every codec, and the file fioPackStream makes of it must have a
// block table that checks out and read back whole through both readers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/ap/fuzz/ap_fuzz_support.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "engine/fio/packed/fio_async_file.h"
#include "engine/fio/packed/fio_block_file.h"
#include "engine/fio/packed/fio_codec.h"

namespace {

constexpr size_t kMaxInput = 1 << 18;
constexpr int64_t kMaxRead = 1 << 21;

// Lays the compact form out as the real file: the table at 0, the body at
// the end of the header, the gap left as a hole.
bool WritePackedFile(const std::string &path, const uint8_t *data, size_t size) {
  int64_t n = 0;
  std::memcpy(&n, data, std::min<size_t>(size, 8));
  int32_t count = int32_t(n);
  size_t table = size;
  if (size >= 8 && count >= 0 && uint64_t(count) < (size - 8) / 8) table = 8 + 8 * size_t(count);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = pwrite(fd, data, table, 0) == ssize_t(table) &&
            ftruncate(fd, fioPACKED_HEADER_BYTES + off_t(size - table)) == 0 &&
            pwrite(fd, data + table, size - table, fioPACKED_HEADER_BYTES) == ssize_t(size - table);
  close(fd);
  return ok;
}

// The bytes of [0, n) read by a fresh reader of the file, in one read or
// back half first and then the front (so blocks decode out of order); false
// when the file does not open or a read failed.
bool ReadBlockFile(const std::string &path, int64_t n, bool shuffled, std::string &out) {
  fioBLOCK_FILE f;
  out.assign(size_t(n), '\x55');
  if (!f.Open(path.c_str(), apSTREAM_READ)) return false;
  const int64_t half = shuffled ? n / 2 : 0;
  if (n - half > 0) {
    f.SeekTo(half);
    f.Read(out.data() + half, int32_t(n - half));
  }
  if (half > 0) {
    f.SeekTo(0);
    f.Read(out.data(), int32_t(half));
  }
  return !f.HasFlags(apSTREAM_ERR_EOF);
}

// Checks an opened file against itself and the other reader; with expected,
// every read must succeed and deliver it.
void CheckOpened(fioBLOCK_FILE &f, const std::string &path, const std::string *expected) {
  const int64_t size = f.GetSize();
  const int64_t blocks = f.GetBlockCount();
  apFUZZ_CHECK(size >= 0 && size <= blocks * fioPACKED_BLOCK_BYTES);
  // Every block but the last is whole (the last may be empty: the packer
  // never writes one, but such a file is still read right).
  apFUZZ_CHECK(blocks == 0 || size >= (blocks - 1) * fioPACKED_BLOCK_BYTES);
  // A table of empty blocks may claim far more data than the input holds.
  const int64_t n = std::min<int64_t>(size, kMaxRead);

  std::string front;
  const bool frontOk = ReadBlockFile(path, n, false, front);
  // A failed read hands out zeros for the part it could not read, which
  // always includes its last byte.
  if (!frontOk && n > 0) apFUZZ_CHECK(front.back() == 0);
  std::string shuffled;
  const bool shuffledOk = ReadBlockFile(path, n, true, shuffled);
  if (frontOk && shuffledOk) apFUZZ_CHECK(front == shuffled);
  if (expected) apFUZZ_CHECK(frontOk && shuffledOk && front == *expected);

  // The end of the data: the last block reads (it decoded at open), and one
  // byte past it fails and reads as zero.
  const int64_t tail = blocks == 0 ? 0 : std::min<int64_t>(size - (blocks - 1) * fioPACKED_BLOCK_BYTES, 4096);
  std::string last(size_t(tail) + 1, 'x');
  f.SeekTo(size - tail);
  if (tail > 0) f.Read(last.data(), int32_t(tail));
  apFUZZ_CHECK(!f.HasFlags(apSTREAM_ERR_EOF));
  if (frontOk && size == n) apFUZZ_CHECK(last.compare(0, size_t(tail), front, size_t(size - tail), size_t(tail)) == 0);
  f.Read(&last[size_t(tail)], 1);
  apFUZZ_CHECK(f.HasFlags(apSTREAM_ERR_EOF) && last[size_t(tail)] == 0);

  // The front-to-back reader agrees with the random-access one.
  fioASYNC_FILE a;
  if (!a.Open(path.c_str(), apSTREAM_READ)) {
    apFUZZ_CHECK(!expected);
    return;
  }
  std::string streamed(size_t(n), '\x55');
  if (n > 0) a.Read(streamed.data(), int32_t(n));
  const bool streamedOk = !a.HasFlags(apSTREAM_ERR_EOF);
  if (frontOk && streamedOk) apFUZZ_CHECK(front == streamed);
  if (expected) apFUZZ_CHECK(streamedOk && streamed == *expected);
  a.Close();
}

// Each block of data through the codec and back.
void CodecRoundTrip(const uint8_t *data, size_t size, int32_t kind) {
  fioCODEC *codec = fioCreateCodec(kind);
  apFUZZ_CHECK(codec && codec->Init());
  static std::string packed(size_t(fioCodecBound(fioPACKED_BLOCK_BYTES)), '\0');
  static std::string block(fioPACKED_BLOCK_BYTES, '\0');
  for (size_t at = 0; at < size; at += fioPACKED_BLOCK_BYTES) {
    const int32_t want = int32_t(std::min<size_t>(fioPACKED_BLOCK_BYTES, size - at));
    int32_t n = int32_t(packed.size());
    apFUZZ_CHECK(codec->Compress(data + at, want, packed.data(), n));
    apFUZZ_CHECK(n > 0 && n <= fioPACKED_MAX_BLOCK_PACKED);
    int32_t got = fioPACKED_BLOCK_BYTES;
    apFUZZ_CHECK(codec->Decompress(packed.data(), n, block.data(), got));
    apFUZZ_CHECK(got == want && std::memcmp(block.data(), data + at, size_t(want)) == 0);
  }
  codec->End();
  delete codec;
}

// Packs data as a file of the readers' kind; both must read it back whole.
void FileRoundTrip(const uint8_t *data, size_t size, const std::string &path) {
  const size_t blocks = (size + fioPACKED_BLOCK_BYTES - 1) / fioPACKED_BLOCK_BYTES;
  // The packer writes the whole header: give it one image to write into.
  static std::string image;
  const size_t room = size_t(fioPACKED_HEADER_BYTES) + blocks * size_t(fioCodecBound(fioPACKED_BLOCK_BYTES));
  if (image.size() < room) image.resize(room);
  apMEM_STREAM src(const_cast<uint8_t *>(data), int32_t(size), apSTREAM_READ);
  apMEM_STREAM out(image.data(), int32_t(image.size()), apSTREAM_WRITE);
  apFUZZ_CHECK(fioPackStream(&src, &out, FIO_CODEC_ZLIB_FAST));
  const unsigned char *file = reinterpret_cast<const unsigned char *>(image.data());
  const int64_t fileSize = out.GetSize();
  dsARRAY<int64_t> offsets;
  apFUZZ_CHECK(fioReadBlockTable(file, 8 + 8 * int64_t(blocks), fileSize, offsets));
  apFUZZ_CHECK(size_t(offsets.Length()) == blocks);

  std::string compact(image.data(), 8 + 8 * blocks);
  compact.append(image.data() + fioPACKED_HEADER_BYTES, size_t(fileSize - fioPACKED_HEADER_BYTES));
  apFUZZ_CHECK(WritePackedFile(path, reinterpret_cast<const uint8_t *>(compact.data()), compact.size()));
  fioBLOCK_FILE f;
  apFUZZ_CHECK(f.Open(path.c_str(), apSTREAM_READ));
  apFUZZ_CHECK(f.GetSize() == int64_t(size));
  const std::string expected(reinterpret_cast<const char *>(data), size);
  CheckOpened(f, path, &expected);
  f.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  apFuzzQuietLog();
  if (size > kMaxInput) return 0;
  const std::string path = apFuzzTempFolder() + "/packed.pk";

  if (size > 0 && WritePackedFile(path, data, size)) {
    fioBLOCK_FILE f;
    if (f.Open(path.c_str(), apSTREAM_READ)) {
      CheckOpened(f, path, nullptr);
    } else {
      apFUZZ_CHECK(f.GetBlockCount() == 0);
    }
    f.Close();
  }

  for (int32_t kind : {FIO_CODEC_ZLIB_FAST, FIO_CODEC_ZLIB_BEST, FIO_CODEC_LZ4}) CodecRoundTrip(data, size, kind);
  FileRoundTrip(data, size, path);
  return 0;
}
