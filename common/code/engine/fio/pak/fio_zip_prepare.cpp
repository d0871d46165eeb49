// Deflating an entry with full flushes at its sync points.
#include "engine/fio/pak/fio_zip_prepare.h"

#include <zlib.h>

#include <algorithm>

#include "common/ap/streams/ap_stream.h"

namespace {

constexpr int32_t kPiece = 65536;

}  // namespace

void fioZIP_PREPARED_DATA::Clear() {
  bytes = dsARRAY<uint8_t>();
  syncPoints = dsARRAY<fioZIP_SYNC_POINT>();
  crc = 0;
  compressed = false;
  size = 0;
}

void fioZipSortSyncPoints(dsARRAY<uint64_t> &offsets) {
  std::sort(offsets.begin(), offsets.end());
  int32_t kept = 0;
  for (int32_t i = 0; i < offsets.Length(); ++i)
    if (kept == 0 || offsets[i] != offsets[kept - 1]) offsets[kept++] = offsets[i];
  offsets.Resize(kept);
}

bool fioZipPrepareEntry(apSTREAM *input, bool compress, const dsARRAY<uint64_t> &syncPoints,
                        fioZIP_PREPARED_DATA &out, dsSTRING &error) {
  out.Clear();
  if (!input) {
    error = "no input";
    return false;
  }
  const int64_t size = input->GetSize();
  if (size < 0 || uint64_t(size) > fioZIP_MAX_ENTRY_BYTES) {
    error = dsSTRING::Format("'%s' is too large for a pak entry (%lld bytes)", input->GetName(), (long long)size);
    return false;
  }
  out.size = uint64_t(size);
  out.compressed = compress;
  input->SeekTo(0);

  dsARRAY<uint8_t> piece(kPiece);
  uint32_t crc = uint32_t(crc32(0, Z_NULL, 0));

  if (!compress) {
    out.bytes.Resize(int32_t(size));
    for (int64_t at = 0; at < size;) {
      const int32_t n = int32_t(std::min<int64_t>(kPiece, size - at));
      input->Read(out.bytes.Begin() + at, n);
      if (input->HasError()) break;
      crc = uint32_t(crc32(crc, out.bytes.Begin() + at, uInt(n)));
      at += n;
    }
    if (input->HasError()) {
      error = dsSTRING::Format("can't read '%s'", input->GetName());
      out.Clear();
      return false;
    }
    out.crc = crc;
    return true;
  }

  int32_t pointCount = 0;
  for (uint64_t p : syncPoints)
    if (p > 0 && p < uint64_t(size)) ++pointCount;
  if (pointCount > fioZIP_MAX_SYNC_POINTS) {
    error = dsSTRING::Format("'%s' asks for %d sync points, at most %d fit", input->GetName(), pointCount,
                             fioZIP_MAX_SYNC_POINTS);
    return false;
  }

  z_stream z = {};
  if (deflateInit2(&z, fioZIP_DEFLATE_LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    error = "deflate could not start";
    return false;
  }
  // Deflated data is seldom larger than its input; the bound covers the rest
  // and each full flush adds a few bytes.
  const uLong bound = deflateBound(&z, uLong(size)) + uLong(pointCount) * 16 + 64;
  out.bytes.Resize(int32_t(std::min<uLong>(bound, uLong(0x7FFFFFFF))));
  z.next_out = out.bytes.Begin();
  z.avail_out = uInt(out.bytes.Length());

  int32_t nextPoint = 0;
  bool ok = true;
  int64_t at = 0;
  while (ok) {
    while (nextPoint < syncPoints.Length() &&
           (syncPoints[nextPoint] == 0 || syncPoints[nextPoint] <= uint64_t(at)))
      ++nextPoint;
    const int64_t stop = nextPoint < syncPoints.Length() && syncPoints[nextPoint] < uint64_t(size)
                             ? int64_t(syncPoints[nextPoint])
                             : size;
    const int32_t n = int32_t(std::min<int64_t>(kPiece, stop - at));
    if (n > 0) {
      input->Read(piece.Begin(), n);
      if (input->HasError()) {
        error = dsSTRING::Format("can't read '%s'", input->GetName());
        ok = false;
        break;
      }
      crc = uint32_t(crc32(crc, piece.Begin(), uInt(n)));
    }
    at += n;
    const bool last = at >= size;
    const bool flush = !last && at == stop;
    z.next_in = piece.Begin();
    z.avail_in = uInt(n);
    const int mode = last ? Z_FINISH : (flush ? Z_FULL_FLUSH : Z_NO_FLUSH);
    const int result = deflate(&z, mode);
    if (z.avail_in != 0 || (last && result != Z_STREAM_END) || (!last && result != Z_OK && result != Z_BUF_ERROR)) {
      error = dsSTRING::Format("deflate of '%s' failed", input->GetName());
      ok = false;
      break;
    }
    if (flush) out.syncPoints.Add(fioZIP_SYNC_POINT{uint64_t(at), uint64_t(z.total_out)});
    if (last) break;
  }
  const uint64_t produced = z.total_out;
  deflateEnd(&z);
  if (!ok) {
    out.Clear();
    return false;
  }
  out.bytes.Resize(int32_t(produced));
  out.crc = crc;
  return true;
}
