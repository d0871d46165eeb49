// Stream forms of sections and values, and the section serializer.
#include "common/ap/ps/ps_stream_forms.h"

#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ap/ps/ap_value_types.h"
#include "common/ap/ps/ap_value_types_params.h"
#include "common/ap/log/ap_log.h"
#include "common/ds/ds_strid_stream.h"
#include "common/ap/ps/ps_loader.h"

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

namespace {

// Nested vectors and lists are read recursively; a stream that nests deeper
// than any description does is refused before it can exhaust the stack.
constexpr int32_t kMaxValueDepth = 64;

void WriteValue(apSTREAM &stream, const psVALUE &value) {
  const psTYPE_INFO *type = value.GetType();
  int32_t index = type ? type->GetKind() : -1;
  apStreamWrite(index, &stream);
  if (!type) return;
  if (type == psTypeStrId()) {
    dsWriteCStr(stream, value.As<dsSTRID>().CStr());
  } else if (type == psTypeRefVector()) {
    const psVALUE_ARRAY_HOLDER *holder = value.As<psVALUE_ARRAY_HOLDER *>();
    const dsARRAY<psVALUE> *elements = holder ? holder->object : nullptr;
    int32_t count = elements ? elements->Length() : 0;
    apStreamWrite(count, &stream);
    for (int32_t i = 0; i < count; ++i) WriteValue(stream, (*elements)[i]);
  } else if (type == psTypeParamList()) {
    const ParamList &list = value.As<ParamList>();
    int32_t count = list.GetCount();
    apStreamWrite(count, &stream);
    for (int32_t i = 0; i < count; ++i) {
      dsWriteCStr(stream, list.GetEntries()[i].name.CStr());
      WriteValue(stream, list.GetEntries()[i].value);
    }
  } else {
    type->Write(value.Payload(), stream);
  }
}

// A count read from the stream, refused (with the stream's end flag set)
// when negative or when even the smallest elements of that many would not
// fit the bytes left: a corrupt count never sizes an allocation.
bool ReadCount(apSTREAM &stream, int32_t minElementBytes, const char *what, int32_t &count) {
  count = 0;
  apStreamRead(count, &stream);
  if (stream.HasError()) return false;
  int64_t left = stream.GetSize() - stream.GetPosition();
  if (count < 0 || static_cast<int64_t>(count) * minElementBytes > left) {
    apLOG(apLOG_LEVEL_ERROR, "ps/stream", "%s: bad %s count %d with %lld bytes left", stream.GetName(), what, count,
          static_cast<long long>(left));
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  return true;
}

// False when the stream is corrupt; value is then left as it was.
bool ReadValue(apSTREAM &stream, psVALUE &value, int32_t depth) {
  int32_t index = -1;
  apStreamRead(index, &stream);
  if (stream.HasError()) return false;
  const psTYPE_INFO *type = psGetStreamType(index);
  if (!type) return true;
  if (depth >= kMaxValueDepth) {
    apLOG(apLOG_LEVEL_ERROR, "ps/stream", "%s: values nested deeper than %d", stream.GetName(), kMaxValueDepth);
    stream.SetErrorFlags(apSTREAM_ERR_EOF);
    return false;
  }
  psVALUE read(type);
  if (type == psTypeStrId()) {
    read.As<dsSTRID>() = dsReadStrId(stream);
  } else if (type == psTypeRefVector()) {
    int32_t count = 0;
    if (!ReadCount(stream, 4, "vector", count)) return false;  // each element is at least its index
    dsARRAY<psVALUE> &elements = *read.As<psVALUE_ARRAY_HOLDER *>()->object;
    elements.Resize(count);
    for (int32_t i = 0; i < count; ++i)
      if (!ReadValue(stream, elements[i], depth + 1)) return false;
  } else if (type == psTypeParamList()) {
    int32_t count = 0;
    if (!ReadCount(stream, 8, "parameter list", count)) return false;  // a key length and an index
    ParamList &list = read.As<ParamList>();
    for (int32_t i = 0; i < count; ++i) {
      dsSTRID key = dsReadStrId(stream);
      psVALUE entry;
      if (stream.HasError() || !ReadValue(stream, entry, depth + 1)) return false;
      list.Set(key, entry);
    }
  } else {
    type->Read(stream, read.Payload());
  }
  if (stream.HasError()) return false;  // a short stream leaves the value as it was
  value = static_cast<psVALUE &&>(read);
  return true;
}

}  // namespace

void psWriteValueBinary(apSTREAM &stream, const psVALUE &value) { WriteValue(stream, value); }

void psReadValueBinary(apSTREAM &stream, psVALUE &value) { ReadValue(stream, value, 0); }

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
