// The length-prefixed and zero-terminated stream forms of dsSTRING.
#include "common/ds/ds_string_stream.h"

#include "common/ap/os/ap_os_log.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_strid.h"

void dsSTRING::Write(apSTREAM &stream) const {
  int32_t n = Length();
  apStreamWrite(n, &stream);
  stream.Write(CStr(), n, 1);
}

void dsSTRING_REF::Write(apSTREAM &stream) const {
  int32_t n = Length();
  apStreamWrite(n, &stream);
  stream.Write(CStr(), n, 1);
}

bool dsSTRING::Read(apSTREAM &stream) {
  int32_t n = 0;
  apStreamRead(n, &stream);
  // The length comes from a file: it must not drive an allocation or a read
  // beyond what the stream can still deliver.
  int64_t left = stream.GetSize() - stream.GetPosition();
  if (n < 0 || n > left) {
    if (!stream.HasError())
      apOsLogError("engine/ap/file", "'%s': string length %d at position %lld does not fit the stream",
                   stream.GetName(), n, static_cast<long long>(stream.GetPosition() - 4));
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    Clear();
    return false;
  }
  char *buffer = Lock(n);
  stream.Read(buffer, n, 1);
  Unlock();
  return true;
}

void apStreamWriteStringZ(const dsSTRING_REF &text, apSTREAM &stream) {
  int32_t n = text.Length();
  stream.Write(text.CStr(), n, 1);
  char zero = 0;
  stream.Write(&zero, 1, 1);
}

void apStreamReadStringZ(dsSTRING &out, apSTREAM &stream) {
  out.Clear();
  char c = 0;
  stream.Read(&c, 1, 1);
  if (c == 0) return;
  // Room for a typical name at once, then the usual growth; Compact gives
  // back what was not needed.
  out.Reserve(256);
  while (c != 0) {
    out += c;
    c = 0;
    stream.Read(&c, 1, 1);
  }
  out.Compact();
}

bool dsSTRING_SERIALIZER::IsSet(const void *value) const { return static_cast<const dsSTRING *>(value)->Length() != 0; }

void dsSTRING_SERIALIZER::Write(const void *value, apSTREAM &stream, void *) const {
  static_cast<const dsSTRING *>(value)->Write(stream);
}

void dsSTRING_SERIALIZER::Read(void *value, apSTREAM &stream, void *) const {
  static_cast<dsSTRING *>(value)->Read(stream);
}

const dsSTRING_SERIALIZER *dsGetStringSerializer() {
  static const dsSTRING_SERIALIZER *serializer = new dsSTRING_SERIALIZER();  // never destroyed
  return serializer;
}

bool dsSTRID_SERIALIZER::IsSet(const void *value) const {
  const dsSTRID *id = static_cast<const dsSTRID *>(value);
  return id->IsSet() && !id->IsEmpty();
}

void dsSTRID_SERIALIZER::Write(const void *value, apSTREAM &stream, void *) const {
  dsSTRING_REF(static_cast<const dsSTRID *>(value)->CStr()).Write(stream);
}

void dsSTRID_SERIALIZER::Read(void *value, apSTREAM &stream, void *) const {
  dsSTRING text;
  text.Read(stream);
  *static_cast<dsSTRID *>(value) = dsStrIdFromRef(text.GetRef());
}

const dsSTRID_SERIALIZER *dsGetStrIdSerializer() {
  static const dsSTRID_SERIALIZER *serializer = new dsSTRID_SERIALIZER();  // never destroyed
  return serializer;
}
