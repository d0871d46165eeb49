// Byte-coded enumerations.
#include "render/support/rs_byte_enum.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"

bool rsWriteByteEnum(apSTREAM &stream, int32_t value, int32_t count) {
  if (value < 0 || value >= count) {
    apLOG(apLOG_LEVEL_ERROR, "render", "Enumeration value %d outside [0, %d): the record is not written", value,
          count);
    stream.SetErrorFlags(apSTREAM_ERR_WRITE);
    return false;
  }
  apStreamWrite(static_cast<uint8_t>(value), &stream);
  return !stream.HasError();
}

int32_t rsReadByteEnum(apSTREAM &stream, int32_t &value, int32_t count) {
  if (stream.GetPosition() >= stream.GetSize()) {
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    return -1;
  }
  uint8_t b = 0;
  apStreamRead(b, &stream);
  if (stream.HasError()) return -1;
  if (b < count) value = b;
  return b;
}
