// Configuration file helpers.
#include "common/ap/config/ap_cfg_yaml.h"

#include "common/ap/streams/ap_stream.h"
#include "common/ap/config/ap_yaml.h"
#include "common/ap/log/ap_log.h"

namespace {
dsJSON ReadYaml(apSTREAM *stream) {
  if (!stream || !stream->HasFlags(apSTREAM_READ)) return dsJSON::MakeObject();
  int64_t size = stream->GetSize() - stream->GetPosition();
  if (size < 0 || size >= INT32_MAX) return dsJSON::MakeObject();
  dsSTRING text;
  char *buffer = text.Lock(static_cast<int32_t>(size));
  stream->Read(buffer, static_cast<int32_t>(size));
  buffer[size] = 0;
  text.Unlock();
  if (stream->HasError()) return dsJSON::MakeObject();
  dsSTRING error;
  dsJSON value = dsYamlLoadText(text, error);
  if (error.NotEmpty() || value.IsNull()) {
    // The caller goes on with an empty configuration; say why.
    apLOG(apLOG_LEVEL_ERROR, "cfg", "Configuration '%s' cannot be parsed: %s", stream->GetName(), error.CStr());
    return dsJSON::MakeObject();
  }
  return value;
}
}  // namespace

dsJSON apCfgReadYamlStream(apSTREAM *stream) {
  dsJSON value = ReadYaml(stream);
  if (stream) stream->Release();
  return value;
}

void apCfgJsonRemovePath(int32_t depth, const dsARRAY<dsSTRING> &parts, dsJSON &value) {
  if (value.IsNull() || value.GetKind() == dsJSON_NULL || depth < 0 || depth >= parts.Length()) return;
  const char *key = parts[depth].CStr();
  if (depth + 1 == parts.Length()) {
    dsJSON member = value.Get(key);
    if (!member.IsNull() && member.GetKind() != dsJSON_NULL) value.Remove(key);
    return;
  }
  dsJSON member = value.Get(key);
  if (member.IsNull()) return;
  apCfgJsonRemovePath(depth + 1, parts, member);
  if (member.Size() == 0) value.Remove(key);
}
