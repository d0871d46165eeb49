// Label writing and checking in the three label modes: none, one hashed check
// byte (or nBits) per field, or the field's hash as text.
#include "common/ds/ds_bit_streams_impl/ds_bit_stream_label.h"

#include <cstdio>
#include <cstring>

namespace {

// "0x%08x": the hash as the debug text of a label.
void HashText(uint32_t hash, char (&out)[16]) { snprintf(out, sizeof(out), "0x%08x", hash); }

// The debug-text label: the hash text, then the element number when there is one.
void LabelText(dsBIT_STREAM_LABEL label, char (&out)[32]) {
  char hashText[16];
  HashText(label.hash, hashText);
  if (label.index != -1)
    snprintf(out, sizeof(out), "%s%d", hashText, int(label.index));
  else
    snprintf(out, sizeof(out), "%s", hashText);
}

// The hashed check value: the low bits of hash XOR the sign-extended index.
uint32_t CheckValue(dsBIT_STREAM_LABEL label) {
  return label.hash ^ uint32_t(int32_t(label.index));
}

uint32_t LowBits(uint32_t v, int32_t nBits) { return nBits >= 32 ? v : (v & ((uint32_t(1) << nBits) - 1)); }

// Label messages end like the check texts, and the whole line is cut at 127
// characters by SetReadErrorF.
void LabelError(dsBIT_STREAM &stream, int line, const char *message) {
  stream.SetReadErrorF("%s, file: \"%s\", line: %d\n", message, dsBIT_STREAM_SOURCE, line);
}

bool WriteHashed(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits) {
  if (nBits < 0 || nBits > 32 || !stream.CanWrite(nBits)) return false;
  return stream.WriteBits<uint32_t>(LowBits(CheckValue(label), nBits), nBits);
}

bool ReadHashed(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits) {
  // Texts are formatted only on the failure paths: this runs once per field.
  char hashText[16];
  char message[128];
  if (nBits < 0 || nBits > 32 || !stream.CanRead(nBits)) {
    HashText(label.hash, hashText);
    snprintf(message, sizeof(message), "-Invalid label <%d>: stream is too short, dbg string \"%s\".",
             int32_t(CheckValue(label)), hashText);
    LabelError(stream, 174, message);
    return false;
  }
  const uint32_t expected = LowBits(CheckValue(label), nBits);
  const uint32_t actual = stream.ReadBits<uint32_t>(nBits);
  if (actual != expected) {
    HashText(label.hash, hashText);
    snprintf(message, sizeof(message), "-Invalid label <%d>: actual <%d>, dbg string \"%s\".",
             int32_t(expected), int32_t(actual), hashText);
    LabelError(stream, 181, message);
    return false;
  }
  return true;
}

bool WriteText(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream) {
  char text[32];
  LabelText(label, text);
  const int32_t length = int32_t(strlen(text)) + 1;  // the zero byte travels too
  if (length >= 255 || !stream.CanWrite(8 * length + 8)) return false;
  return stream.WriteBits<uint8_t>(uint8_t(length), 8) && stream.Write(text, 8 * length);
}

bool ReadText(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream) {
  char expected[32];
  char message[128];
  LabelText(label, expected);
  const int32_t length = int32_t(strlen(expected)) + 1;
  if (!stream.CanRead(8)) {
    snprintf(message, sizeof(message), "-Invalid label: stream is too short, dbg string \"%s\".", expected);
    LabelError(stream, 190, message);
    return false;
  }
  const int32_t found = stream.ReadBits<uint8_t>(8);
  char read[256] = {};  // 255 bytes at most, so the text read always ends in a zero
  if (found == length && stream.CanRead(8 * found)) {
    stream.Read(read, 8 * found);
    if (strcmp(read, expected) != 0) {
      snprintf(message, sizeof(message), "-Invalid label: string mismatch, expecting \"%s\", found \"%s\".",
               expected, read);
      LabelError(stream, 219, message);
      return false;
    }
    return true;
  }
  // Either length differs, or the text is cut short (Read then reports that).
  stream.Read(read, 8 * found);
  char hashText[16];
  HashText(label.hash, hashText);
  snprintf(message, sizeof(message), "-Invalid label: length mismatch, expecting \"%s\", found \"%s\".", hashText,
           read);
  LabelError(stream, 208, message);
  return false;
}

}  // namespace

namespace impl {

bool WriteLabel(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits) {
  switch (stream.LabelMode()) {
    case 1: return WriteHashed(label, stream, nBits);
    case 2: return WriteText(label, stream);
    default: return true;
  }
}

bool ReadLabel(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits) {
  switch (stream.LabelMode()) {
    case 1: return ReadHashed(label, stream, nBits);
    case 2: return ReadText(label, stream);
    default: return true;
  }
}

int32_t LabelBitCount(uint8_t labelMode, uint32_t hash) {
  switch (labelMode & 3) {
    case 1: return 8;
    case 2: {
      char hashText[16];
      HashText(hash, hashText);
      return 8 * int32_t(strlen(hashText)) + 16;
    }
    default: return 0;
  }
}

}  // namespace impl

dsBIT_STREAM_LABEL_SCOPE::dsBIT_STREAM_LABEL_SCOPE(dsBIT_STREAM &s, dsBIT_STREAM_LABEL l, DIRECTION d, bool g)
    : stream(s), label(l), direction(d), guarded(g) {
  if (direction == WRITING) {
    if (!::impl::WriteLabel(label, stream)) stream.FailWriteCheck("!::impl::WriteLabel(label, *this)", dsBIT_STREAM_SOURCE, 1125);
  } else {
    if (!::impl::ReadLabel(label, stream)) stream.FailReadCheck("!::impl::ReadLabel(label, *this)", dsBIT_STREAM_SOURCE, 1315);
  }
}

dsBIT_STREAM_LABEL_SCOPE::~dsBIT_STREAM_LABEL_SCOPE() {
  if (!guarded || stream.IsError()) return;
  if (direction == WRITING) {
    if (!::impl::WriteLabel(label, stream))
      stream.FailWriteCheck("guarded && !::impl::WriteLabel(label, *this)", dsBIT_STREAM_SOURCE, 1133);
  } else {
    if (!::impl::ReadLabel(label, stream))
      stream.FailReadCheck("guarded && !::impl::ReadLabel(label, *this)", dsBIT_STREAM_SOURCE, 1322);
  }
}
