// The general (out-of-line) bodies of the bit-stream field functions: every
// path that writes a failure text, and the raw-data fields.
#include "common/ds/ds_bit_serialization/ds_bit_serialization.h"

namespace {

// Every field starts with its label; after the first failure of a stream later
// fields still write or read their label and then refuse their value.
bool WriteFieldLabel(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream) {
  if (!impl::WriteLabel(label, stream, 8))
    stream.FailWriteCheck("!::impl::WriteLabel(label, *this)", dsBIT_STREAM_SOURCE, 1125);
  return !stream.IsError();
}

bool ReadFieldLabel(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream) {
  if (!impl::ReadLabel(label, stream, 8))
    stream.FailReadCheck("!::impl::ReadLabel(label, *this)", dsBIT_STREAM_SOURCE, 1315);
  return !stream.IsError();
}

}  // namespace

namespace dsBitSerialization {

bool WriteNumberBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, int32_t valueBits,
                     uint64_t bits) {
  if (!WriteFieldLabel(label, stream)) return false;
  if (nBits < 0 || nBits > valueBits) {
    stream.FailWriteCheck("nBits > sizeof(number) * AP_BYTE_BITS", dsBIT_SERIALIZATION_SOURCE, 462);
    return false;
  }
  if (!stream.CanWrite(nBits)) {
    stream.FailWriteCheck("!CanWrite(nBits)", dsBIT_STREAM_SOURCE, 1086);
    stream.FailWriteCheck("stream.Write(&number, nBits)", dsBIT_SERIALIZATION_SOURCE, 462);
    return false;
  }
  const int32_t low = nBits < 32 ? nBits : 32;
  stream.WriteBits<uint32_t>(uint32_t(bits), low);
  if (nBits > 32) stream.WriteBits<uint32_t>(uint32_t(bits >> 32), nBits - 32);
  return true;
}

bool ReadNumberBits(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, int32_t nBits, int32_t valueBits,
                    uint64_t &bits) {
  bits = 0;
  if (!ReadFieldLabel(label, stream)) return false;
  if (nBits < 0 || nBits > valueBits) {
    stream.FailReadCheck("nBits > sizeof(out) * AP_BYTE_BITS", dsBIT_SERIALIZATION_SOURCE, 509);
    return false;
  }
  if (!stream.CanRead(nBits)) {
    stream.FailReadCheck("!CanRead(nBits)", dsBIT_STREAM_SOURCE, 1292);
    stream.FailReadCheck("stream.Read(&out, nBits)", dsBIT_SERIALIZATION_SOURCE, 509);
    return false;
  }
  const int32_t low = nBits < 32 ? nBits : 32;
  bits = stream.ReadBits<uint32_t>(low);
  if (nBits > 32) bits |= uint64_t(stream.ReadBits<uint32_t>(nBits - 32)) << 32;
  return true;
}

void FailRangedRead(dsBIT_STREAM &stream, bool explicitBits) {
  if (explicitBits)
    stream.FailReadCheck("dsReadNumber<INTEGRAL_T>(label, stream, nBits, iRes)", dsBIT_SERIALIZATION_SOURCE, 557);
  else
    stream.FailReadCheck("dsReadNumber<INTEGRAL_T>(label, stream, dsGetBitCount(min, max), iRes)",
                         dsBIT_SERIALIZATION_SOURCE, 530);
}

void FailRangedFloatRead(dsBIT_STREAM &stream) {
  stream.FailReadCheck("dsReadNumber<DWORD>(label, stream, nBits, number)", dsBIT_SERIALIZATION_SOURCE, 587);
}

}  // namespace dsBitSerialization

// ---------------------------------------------------------------------------
// Booleans and raw bits
// ---------------------------------------------------------------------------

bool dsBitSerialization::WriteBoolSlow(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool value) {
  if (!WriteFieldLabel(label, stream)) return false;
  return stream.WriteBits<uint8_t>(value ? 1 : 0, 1);
}

bool dsBitSerialization::ReadBoolSlow(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, bool &out) {
  if (!ReadFieldLabel(label, stream)) return false;
  const uint8_t bit = stream.ReadBits<uint8_t>(1);
  if (stream.IsError()) return false;
  out = bit != 0;
  return true;
}

bool dsWriteData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const void *data, int32_t bitsCount) {
  if (!WriteFieldLabel(label, stream)) return false;
  if (!stream.Write(data, bitsCount)) {
    stream.FailWriteCheck("stream.Write(data, bitsCount)", dsBIT_SERIALIZATION_SOURCE, 404);
    return false;
  }
  return true;
}

bool dsReadData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, void *data, int32_t bitsCount) {
  if (!ReadFieldLabel(label, stream)) return false;
  if (!stream.Read(data, bitsCount)) {
    stream.FailReadCheck("stream.Read(data, bitsCount)", dsBIT_SERIALIZATION_SOURCE, 411);
    return false;
  }
  return true;
}

bool dsWriteData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, const void *data, int32_t offsetBits,
                 int32_t bitsCount) {
  if (!WriteFieldLabel(label, stream)) return false;
  if (!stream.Write(data, offsetBits, bitsCount)) {
    stream.FailWriteCheck("stream.Write(data, offsetBits, bitsCount)", dsBIT_SERIALIZATION_SOURCE, 420);
    return false;
  }
  return true;
}

bool dsReadData(dsBIT_STREAM_LABEL label, dsBIT_STREAM &stream, void *data, int32_t offsetBits, int32_t bitsCount) {
  if (!ReadFieldLabel(label, stream)) return false;
  if (!stream.Read(data, offsetBits, bitsCount)) {
    stream.FailReadCheck("stream.Read(data, offsetBits, bitsCount)", dsBIT_SERIALIZATION_SOURCE, 427);
    return false;
  }
  return true;
}
