// Checked reading and patched writing of chunks, and the script chunk.
#include "engine/resources/loading/scene/scn_chunk_io.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/streams/ap_stream.h"
#include "common/m3d/m3d_matrix.h"

namespace {
apSTREAM *gChunkStream = nullptr;
constexpr int64_t kHeader = 6;
constexpr int32_t kMaxString = 1 << 20;
}  // namespace

void scnSetChunkStream(apSTREAM *stream) { gChunkStream = stream; }
apSTREAM *scnGetChunkStream() { return gChunkStream; }

void scnChunkDamaged(apSTREAM &s, const char *what) {
  if (!s.HasError())
    apLOG(apLOG_LEVEL_ERROR, "engine/file/chunks", "Damaged chunk file '%s' at %lld: %s", s.GetName(),
          static_cast<long long>(s.GetPosition()), what);
  s.SetErrorFlags(apSTREAM_ERR_EOF);
}

bool scnReadChunk(apSTREAM &s, scnCHUNK &c) {
  if (s.HasError()) return false;
  c.start = s.GetPosition();
  uint16_t id = 0;
  uint32_t end = 0;
  s.Read(&id, 2, 2);
  s.Read(&end, 4, 4);
  if (s.HasError()) return false;
  c.id = id;
  c.end = end;
  if (c.end < c.start + kHeader || c.end > s.GetSize()) {
    scnChunkDamaged(s, "a chunk ends outside the file or before its payload");
    return false;
  }
  return true;
}

void scnRewindChunk(apSTREAM &s, const scnCHUNK &c) { s.SeekTo(c.start); }

bool scnReadOptionalChunk(apSTREAM &s, uint16_t id, uint16_t other, scnCHUNK &c) {
  if (s.HasError()) return false;
  int64_t at = s.GetPosition();
  if (s.GetSize() - at < kHeader) return false;
  if (!scnReadChunk(s, c)) return false;
  if (c.id == id || c.id == other) return true;
  s.SeekTo(at);
  return false;
}

bool scnReadOptionalChunk(apSTREAM &s, uint16_t id, scnCHUNK &c) { return scnReadOptionalChunk(s, id, id, c); }

bool scnReadEndChunk(apSTREAM &s) {
  if (s.HasError() || s.GetSize() - s.GetPosition() < kHeader) return false;
  return s.ReadEndChunk();
}

void scnSkipChunk(apSTREAM &s, const scnCHUNK &c) {
  if (!s.HasError()) s.SeekTo(c.end);
}

bool scnRead(apSTREAM &s, void *value, int32_t bytes, int32_t elementSize) {
  if (s.HasError()) return false;
  if (s.GetSize() - s.GetPosition() < bytes) {
    scnChunkDamaged(s, "a value runs past the end of the file");
    return false;
  }
  s.Read(value, bytes, elementSize);
  return !s.HasError();
}

bool scnReadMatrix(apSTREAM &s, m3dMATRIX &m) {
  m3dMATRIX read;
  if (!scnRead(s, read.Data(), 64, 4)) return false;
  m = read;
  return true;
}

bool scnCheckCount(apSTREAM &s, int64_t count, int64_t elementBytes, int64_t end) {
  if (s.HasError()) return false;
  int64_t limit = end < s.GetSize() ? end : s.GetSize();
  int64_t left = limit - s.GetPosition();
  if (count < 0 || (elementBytes > 0 && count > left / elementBytes)) {
    scnChunkDamaged(s, "a count does not fit the bytes of its chunk");
    return false;
  }
  return true;
}

bool scnReadCount(apSTREAM &s, int32_t &count, int64_t elementBytes, int64_t end) {
  int32_t n = 0;
  if (!scnReadValue(s, n) || !scnCheckCount(s, n, elementBytes, end)) return false;
  count = n;
  return true;
}

bool scnReadCount16(apSTREAM &s, int32_t &count, int64_t elementBytes, int64_t end) {
  uint16_t n = 0;
  if (!scnReadValue(s, n) || !scnCheckCount(s, n, elementBytes, end)) return false;
  count = n;
  return true;
}

bool scnReadString(apSTREAM &s, dsSTRING &out, int64_t end) {
  if (s.HasError()) return false;
  int64_t limit = end < s.GetSize() ? end : s.GetSize();
  dsSTRING text;
  char buffer[256];
  int32_t used = 0;
  while (true) {
    if (s.GetPosition() >= limit || text.Length() + used >= kMaxString) {
      scnChunkDamaged(s, "a string is not terminated inside its chunk");
      return false;
    }
    char c = 0;
    s.Read(&c, 1);
    if (s.HasError()) return false;
    if (c == 0) break;
    buffer[used++] = c;
    if (used == static_cast<int32_t>(sizeof(buffer))) {
      text += dsSTRING(buffer, used);
      used = 0;
    }
  }
  if (used) text += dsSTRING(buffer, used);
  out = text;
  return true;
}

bool scnReadByteArray(apSTREAM &s, dsARRAY<uint8_t> &out, int64_t end) {
  int32_t n = 0;
  if (!scnReadCount(s, n, 1, end)) return false;
  dsARRAY<uint8_t> bytes;
  bytes.Resize(n);
  if (n && !scnRead(s, bytes.Begin(), n, 1)) return false;
  out = bytes;
  return true;
}

// ---------------------------------------------------------------------------
// Writing

void scnCHUNK_WRITER::Begin(uint16_t id) {
  open_.Add(s_.GetPosition());
  uint32_t end = 0;
  s_.Write(&id, 2, 2);
  s_.Write(&end, 4, 4);
}

void scnCHUNK_WRITER::End() {
  if (open_.Length() == 0) return;
  int64_t start = open_.Back();
  open_.RemoveAt(open_.Length() - 1);
  int64_t here = s_.GetPosition();
  uint32_t end = static_cast<uint32_t>(here);
  s_.SeekTo(start + 2);
  s_.Write(&end, 4, 4);
  s_.SeekTo(here);
}

void scnCHUNK_WRITER::EndChunk() {
  Begin(scnCHUNK_END);
  End();
}

void scnCHUNK_WRITER::Bytes(const void *p, int32_t n, int32_t elementSize) {
  if (n > 0) s_.Write(p, n, elementSize);
}

void scnCHUNK_WRITER::String(const char *text) {
  const char *t = text ? text : "";
  s_.Write(t, static_cast<int32_t>(std::strlen(t)) + 1);
}

void scnCHUNK_WRITER::Matrix(const m3dMATRIX &m) { Bytes(m.Data(), 64, 4); }

void scnCHUNK_WRITER::ByteArray(const uint8_t *p, int32_t n) {
  Value(n);
  Bytes(p, n);
}

// ---------------------------------------------------------------------------
// Scripts

int32_t scnReadScript(apSTREAM &s, psSECTION &section, const char *name, dsSTRING *error) {
  scnCHUNK c;
  if (!scnReadOptionalChunk(s, 442, c)) return 1;
  int64_t length = c.end - s.GetPosition();
  dsSTRING text;
  if (length > 0) {
    dsARRAY<char> bytes;
    bytes.Resize(static_cast<int32_t>(length));
    if (!scnRead(s, bytes.Begin(), static_cast<int32_t>(length), 1)) return 0;
    int32_t n = static_cast<int32_t>(length);
    while (n > 0 && bytes[n - 1] == 0) --n;  // the writer's terminator
    text = dsSTRING(bytes.Begin(), n);
  }
  scnSkipChunk(s, c);
  // A byte of value 1 separates a second part that is parsed apart and
  // merged into the first.
  dsSTRING rest;
  for (int32_t i = 0; i < text.Length(); ++i) {
    if (text.CStr()[i] != 1) continue;
    rest = dsSTRING(text.CStr() + i + 1, text.Length() - i - 1);
    text = dsSTRING(text.CStr(), i);
    break;
  }
  dsARRAY<dsSTRING> names;
  psSECTION main;
  dsSTRING message;
  bool parsed = psParseAndReport(main, text, &message, names, nullptr);
  if (!parsed && text.Length() != 0) {
    if (error) *error = message;
    return 0;
  }
  if (text.Length() == 0) main = psSECTION();
  if (rest.Length() != 0) {
    psSECTION second;
    if (psParseAndReport(second, rest, &message, names, nullptr)) {
      if (main.IsNull()) main = second;
      else main.Merge(second, 0);
    }
  }
  if (!main.IsNull()) main.SetName(name);
  section = main;
  if (section.IsNull() && error) *error = "empty script";
  return section.IsNull() ? 0 : 1;
}

void scnWriteScriptText(scnCHUNK_WRITER &w, const char *text) {
  w.Begin(442);
  w.String(text);
  w.End();
}

void scnWriteScript(scnCHUNK_WRITER &w, const psSECTION &section) {
  dsSTRING text;
  if (!section.IsNull()) section.ToText(text, false);
  scnWriteScriptText(w, text.CStr());
}
