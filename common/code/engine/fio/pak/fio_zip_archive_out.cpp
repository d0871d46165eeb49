// The pak archive writer's records.
#include "engine/fio/pak/fio_zip_archive_out.h"

#include <ctime>

#include "common/ap/streams/ap_stream.h"

namespace {

constexpr uint16_t kVersion = 20;
constexpr uint16_t kVersion64 = 45;
constexpr uint16_t kFlagUtf8 = 0x0800;
constexpr uint16_t kFlagBestCompression = 0x0002;

bool IsAscii(const dsSTRING_REF &text) {
  for (int32_t i = 0; i < text.Length(); ++i)
    if (static_cast<unsigned char>(text.CStr()[i]) >= 0x80) return false;
  return true;
}

}  // namespace

uint32_t fioZipDosTime(int64_t mtime) {
  std::time_t t = std::time_t(mtime);
  std::tm tm = {};
  if (mtime < 315532800 || !gmtime_r(&t, &tm)) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00
  const uint32_t date = uint32_t((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  const uint32_t time = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  return date << 16 | time;
}

fioZIP_ARCHIVE_OUT::~fioZIP_ARCHIVE_OUT() { Abandon(); }

void fioZIP_ARCHIVE_OUT::Begin(apSTREAM *stream) {
  Abandon();
  stream_ = stream;
  if (stream_) {
    stream_->AddRef();
    stream_->SeekTo(stream_->GetSize());
    offset_ = uint64_t(stream_->GetSize());
  }
  entries_ = 0;
  central_.Clear();
  error_ = dsSTRING();
}

void fioZIP_ARCHIVE_OUT::Abandon() {
  if (stream_) stream_->Release();
  stream_ = nullptr;
}

bool fioZIP_ARCHIVE_OUT::Put(const void *data, uint64_t length) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  while (length > 0) {
    const int32_t n = int32_t(length > 0x40000000u ? 0x40000000u : length);
    stream_->Write(p, n);
    if (stream_->HasFlags(apSTREAM_ERR_WRITE)) {
      error_ = "write to the archive failed";
      return false;
    }
    p += n;
    length -= uint64_t(n);
    offset_ += uint64_t(n);
  }
  return true;
}

bool fioZIP_ARCHIVE_OUT::WriteEntry(const dsSTRING_REF &entryName, const fioZIP_PREPARED_DATA &data, int64_t mtime,
                                    const dsARRAY<fioZIP_EXTRA_U32> &extras) {
  if (!stream_) return false;
  if (entryName.Length() > 0xFFFF) {
    error_ = "entry name too long";
    return false;
  }
  const uint16_t nameLength = uint16_t(entryName.Length());
  const uint16_t method = data.compressed ? fioZIP_METHOD_DEFLATE : fioZIP_METHOD_STORE;
  const uint16_t flags = uint16_t((IsAscii(entryName) ? 0 : kFlagUtf8) | (data.compressed ? kFlagBestCompression : 0));
  const uint64_t stored = uint64_t(data.bytes.Length());
  const uint32_t dos = fioZipDosTime(mtime);
  const uint64_t localOffset = offset_;
  const bool offset64 = localOffset >= 0xFFFFFFFFu;

  // Central extra fields: zip64 offset, sync points, the caller's words.
  dsARRAY<uint8_t> extra;
  auto addField = [&extra](uint16_t id, uint16_t length) {
    int32_t at = extra.Length();
    extra.Resize(at + 4 + length);
    fioZipPut16(extra.Begin() + at, id);
    fioZipPut16(extra.Begin() + at + 2, length);
    return extra.Begin() + at + 4;
  };
  if (offset64) fioZipPut64(addField(fioZIP_EXTRA_ZIP64, 8), localOffset);
  if (data.compressed && !data.syncPoints.IsEmpty()) {
    uint8_t *p = addField(fioZIP_EXTRA_SYNC_POINTS, uint16_t(16 * data.syncPoints.Length()));
    for (const fioZIP_SYNC_POINT &s : data.syncPoints) {
      fioZipPut64(p, s.uncompressed);
      fioZipPut64(p + 8, s.compressed);
      p += 16;
    }
  }
  for (const fioZIP_EXTRA_U32 &x : extras) fioZipPut32(addField(x.id, 4), x.value);
  if (extra.Length() > 0xFFFF) {
    error_ = "entry extra fields too long";
    return false;
  }

  // From "version needed" to the name length the local and the central
  // header hold the same fields in the same order.
  auto putShared = [&](uint8_t *at, uint16_t versionNeeded) {
    fioZipPut16(at, versionNeeded);
    fioZipPut16(at + 2, flags);
    fioZipPut16(at + 4, method);
    fioZipPut32(at + 6, dos);
    fioZipPut32(at + 10, data.crc);
    fioZipPut32(at + 14, uint32_t(stored));
    fioZipPut32(at + 18, uint32_t(data.size));
    fioZipPut16(at + 22, nameLength);
  };

  uint8_t local[fioZIP_LOCAL_HEADER_BYTES];
  fioZipPut32(local, fioZIP_SIG_LOCAL);
  putShared(local + 4, kVersion);
  fioZipPut16(local + 28, 0);
  if (!Put(local, sizeof(local)) || !Put(entryName.CStr(), nameLength) || !Put(data.bytes.Begin(), stored)) return false;

  const int32_t at = central_.Length();
  central_.Resize(at + fioZIP_CENTRAL_HEADER_BYTES + nameLength + extra.Length());
  uint8_t *c = central_.Begin() + at;
  fioZipPut32(c, fioZIP_SIG_CENTRAL);
  fioZipPut16(c + 4, offset64 ? kVersion64 : kVersion);
  putShared(c + 6, offset64 ? kVersion64 : kVersion);
  fioZipPut16(c + 30, uint16_t(extra.Length()));
  fioZipPut16(c + 32, 0);  // comment
  fioZipPut16(c + 34, 0);  // disk
  fioZipPut16(c + 36, 0);  // internal attributes
  fioZipPut32(c + 38, 0);  // external attributes
  fioZipPut32(c + 42, offset64 ? 0xFFFFFFFFu : uint32_t(localOffset));
  for (uint16_t k = 0; k < nameLength; ++k) c[fioZIP_CENTRAL_HEADER_BYTES + k] = uint8_t(entryName.CStr()[k]);
  for (int32_t k = 0; k < extra.Length(); ++k) c[fioZIP_CENTRAL_HEADER_BYTES + nameLength + k] = extra[k];
  ++entries_;
  return true;
}

bool fioZIP_ARCHIVE_OUT::Finish() {
  if (!stream_) return false;
  const uint64_t dirOffset = offset_;
  const uint64_t dirSize = uint64_t(central_.Length());
  bool ok = Put(central_.Begin(), dirSize);
  const bool zip64 = entries_ >= 0xFFFF || dirOffset >= 0xFFFFFFFFu || dirSize >= 0xFFFFFFFFu;
  if (ok && zip64) {
    const uint64_t recordAt = offset_;
    uint8_t record[fioZIP_END64_BYTES] = {};
    fioZipPut32(record, fioZIP_SIG_END64);
    fioZipPut64(record + 4, fioZIP_END64_BYTES - 12);
    fioZipPut16(record + 12, kVersion64);
    fioZipPut16(record + 14, kVersion64);
    fioZipPut64(record + 24, uint64_t(entries_));
    fioZipPut64(record + 32, uint64_t(entries_));
    fioZipPut64(record + 40, dirSize);
    fioZipPut64(record + 48, dirOffset);
    uint8_t locator[fioZIP_END64_LOCATOR_BYTES] = {};
    fioZipPut32(locator, fioZIP_SIG_END64_LOCATOR);
    fioZipPut64(locator + 8, recordAt);
    fioZipPut32(locator + 16, 1);
    ok = Put(record, sizeof(record)) && Put(locator, sizeof(locator));
  }
  if (ok) {
    uint8_t end[fioZIP_END_BYTES] = {};
    const uint16_t count = zip64 ? 0xFFFF : uint16_t(entries_);
    fioZipPut32(end, fioZIP_SIG_END);
    fioZipPut16(end + 8, count);
    fioZipPut16(end + 10, count);
    fioZipPut32(end + 12, zip64 ? 0xFFFFFFFFu : uint32_t(dirSize));
    fioZipPut32(end + 16, zip64 ? 0xFFFFFFFFu : uint32_t(dirOffset));
    ok = Put(end, sizeof(end));
  }
  if (ok) {
    stream_->Flush();
    if (stream_->HasFlags(apSTREAM_ERR_WRITE)) {
      error_ = "write to the archive failed";
      ok = false;
    }
  }
  central_ = dsARRAY<uint8_t>();
  Abandon();
  return ok;
}
