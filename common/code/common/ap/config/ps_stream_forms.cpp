// Stream forms of sections and values, and the section serializer.
#include "common/ap/config/ps_stream_forms.h"

#include "common/ap/ap_stream.h"
#include "common/ap/ap_stream_typed.h"
#include "common/ap/config/ds_strid_stream.h"
#include "common/ap/config/ps_loader.h"

void psWriteSectionText(apSTREAM &stream, const psSECTION &section) {
  dsSTRING text;
  section.ToText(text, false);
  int32_t length = text.Length();
  apStreamWrite(length, &stream);
  stream.Write(text.CStr(), length);
}

void psReadSectionText(apSTREAM &stream, psSECTION &section) {
  section.Release();
  int32_t length = 0;
  apStreamRead(length, &stream);
  psLOADER local;
  psLOADER *loader = psGetLoader() ? psGetLoader() : &local;
  int64_t left = stream.GetSize() - stream.GetPosition();
  if (stream.HasError() || length < 0 || length > left) {
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    loader->SetError(dsSTRING::Format("bad section text length %d in %s", length, stream.GetName()));
    return;
  }
  dsSTRING text(length);
  char *buffer = text.Lock(length);
  stream.Read(buffer, length);
  buffer[length] = 0;
  text.Unlock();
  section = loader->LoadText(text, "", "", stream.GetName());
}

void psWriteValueBinary(apSTREAM &stream, const psVALUE &value) {
  const psTYPE_INFO *type = value.GetType();
  int32_t index = type ? type->GetKind() : -1;
  apStreamWrite(index, &stream);
  if (!type) return;
  if (type == psTypeStrId()) {
    dsWriteCStr(stream, value.As<dsSTRID>().CStr());
    return;
  }
  type->Write(value.Payload(), stream);
}

void psReadValueBinary(apSTREAM &stream, psVALUE &value) {
  int32_t index = -1;
  apStreamRead(index, &stream);
  const psTYPE_INFO *type = psGetStreamType(index);
  if (!type) return;
  psVALUE read(type);
  if (type == psTypeStrId())
    read.As<dsSTRID>() = dsReadStrId(stream);
  else
    type->Read(stream, read.Payload());
  if (stream.HasError()) return;  // a short stream leaves the value as it was
  value = static_cast<psVALUE &&>(read);
}

bool psSECTION_SERIALIZER::IsSet(const void *value) const { return !static_cast<const psSECTION *>(value)->IsNull(); }

void psSECTION_SERIALIZER::Write(const void *value, apSTREAM &stream, void *) const {
  psWriteSectionText(stream, *static_cast<const psSECTION *>(value));
}

void psSECTION_SERIALIZER::Read(void *value, apSTREAM &stream, void *) const {
  psReadSectionText(stream, *static_cast<psSECTION *>(value));
}

const psSECTION_SERIALIZER *psSectionSerializer() {
  static const psSECTION_SERIALIZER *serializer = new psSECTION_SERIALIZER();  // never destroyed
  return serializer;
}
