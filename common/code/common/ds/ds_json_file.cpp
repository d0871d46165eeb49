// JSON files and streams, and the layout recorder.
#include "common/ds/ds_json_file.h"

#include "common/ap/streams/ap_file_stream.h"
#include "common/ap/streams/ap_stream.h"

dsJSON dsJsonParseText(const char *text, dsSTRING *error) {
  dsJSON_ERROR parseError;
  dsJSON value = dsJSON::Parse(text, &parseError);
  if (value.IsNull() && error) {
    *error = dsSTRING::Format("(%d, %d): %s", parseError.line, parseError.column, parseError.message.CStr());
  }
  return value;
}

dsJSON dsJsonLoadFile(const char *path, dsSTRING *error) {
  dsSTRING text;
  if (!apFileReadAllText(path, text)) {
    if (error) *error = dsSTRING::Format("can't read file %s", path ? path : "");
    return dsJSON();
  }
  // The parser reads up to the first NUL, whatever the file holds after it.
  return dsJsonParseText(text.CStr(), error);
}

dsJSON dsJsonLoadStream(apSTREAM *stream, dsSTRING *error) {
  if (!stream || !stream->HasFlags(apSTREAM_READ)) {
    if (error) *error = dsSTRING::Format("can't read file %s", stream ? stream->GetName() : "");
    return dsJSON();
  }
  int64_t size = stream->GetSize() - stream->GetPosition();
  if (size < 0 || size > INT32_MAX - 1) {
    if (error) *error = dsSTRING::Format("can't read file %s", stream->GetName());
    return dsJSON();
  }
  dsSTRING text;
  char *buffer = text.Lock(static_cast<int32_t>(size));
  stream->Read(buffer, static_cast<int32_t>(size));
  buffer[size] = 0;
  text.Unlock();
  if (stream->HasError()) {
    if (error) *error = dsSTRING::Format("can't read file %s", stream->GetName());
    return dsJSON();
  }
  return dsJsonParseText(text.CStr(), error);
}

bool dsJsonSaveFile(const dsJSON &value, const char *path) {
  dsSTRING text;
  dsJSON::Dump(value, text, true, 3);
  return apFileWriteAllText(path, text);
}

void dsJsonLayoutBeginObject(dsARRAY<dsJSON> &stack, const char *name, int64_t offset) {
  dsJSON object = dsJSON::MakeObject();
  object.Set("offset", dsJSON::MakeInt(offset));
  dsJSON items = dsJSON::MakeObject();
  object.Set("items", dsJSON(items));
  if (!stack.IsEmpty()) {
    dsJSON &top = stack.Back();
    if (top.GetKind() == dsJSON_ARRAY) {
      top.Append(object);
    } else {
      top.Set(name, dsJSON(object));
    }
  }
  stack.Add(object);
  stack.Add(items);
}

void dsJsonLayoutEndObject(dsARRAY<dsJSON> &stack, int64_t offset) {
  if (stack.Length() < 2) return;
  stack.RemoveAt(stack.Length() - 1);
  stack.Back().Set("end", dsJSON::MakeInt(offset));
  stack.RemoveAt(stack.Length() - 1);
}

void dsJsonLayoutBeginArray(dsARRAY<dsJSON> &stack, const char *name, int64_t offset) {
  dsJSON array = dsJSON::MakeArray();
  array.Append(dsJSON::MakeInt(offset));
  if (!stack.IsEmpty()) stack.Back().Set(name, dsJSON(array));
  stack.Add(array);
}

void dsJsonLayoutEndArray(dsARRAY<dsJSON> &stack, int64_t offset) {
  if (stack.IsEmpty()) return;
  stack.Back().Append(dsJSON::MakeInt(offset));
  stack.RemoveAt(stack.Length() - 1);
}
