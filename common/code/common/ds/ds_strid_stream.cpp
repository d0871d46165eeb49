// Stream forms of string ids.
#include "common/ds/ds_strid_stream.h"

#include <cstring>

#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_string.h"

void dsWriteCStr(apSTREAM &stream, const char *text) {
  if (!text) text = "";
  int32_t length = static_cast<int32_t>(strlen(text));
  apStreamWrite(length, &stream);
  stream.Write(text, length);
}

static dsSTRID ReadText(apSTREAM &stream, int64_t length) {
  int64_t left = stream.GetSize() - stream.GetPosition();
  if (stream.HasError() || length < 0 || length > left || length > 0x7FFFFFFF) {
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    return dsSTRID();
  }
  dsSTRING text(static_cast<int32_t>(length));
  char *buffer = text.Lock(static_cast<int32_t>(length));
  stream.Read(buffer, static_cast<int32_t>(length));
  buffer[length] = 0;
  text.Unlock();  // the text ends at its first NUL
  if (stream.HasError()) return dsSTRID();
  return dsStrIdFromCStr(text.CStr());
}

dsSTRID dsReadStrId(apSTREAM &stream) {
  int32_t length = 0;
  apStreamRead(length, &stream);
  return ReadText(stream, length);
}

dsSTRID dsReadStrId16(apSTREAM &stream) {
  uint16_t length = 0;
  apStreamRead(length, &stream);
  return ReadText(stream, length);
}
