// The YAML reader over libyaml's event parser. Each call owns its parser, so
// any thread may read; events are turned into jansson values as they arrive.
#include "common/ap/config/ap_yaml.h"

#include <jansson.h>
#include <yaml.h>

#include <cstring>

#include "common/ap/streams/ap_file_stream.h"

namespace {

// Sequences and mappings are read recursively; text nested deeper than this
// is refused rather than allowed to exhaust the stack.
constexpr int32_t kMaxNesting = 512;

// One load: the libyaml parser and the first error met, with its position.
class YAML_READER {
public:
  YAML_READER() { yaml_parser_initialize(&parser_); }
  ~YAML_READER() { yaml_parser_delete(&parser_); }
  YAML_READER(const YAML_READER &) = delete;
  YAML_READER &operator=(const YAML_READER &) = delete;

  dsJSON Load(const char *text, size_t length);

  bool failed = false;
  int32_t line = 0;
  int32_t column = 0;
  int32_t offset = 0;
  dsSTRING message;

private:
  // Takes the next event; false (with the parser's error recorded) when the
  // parser fails. A taken event must be released with yaml_event_delete.
  bool Next(yaml_event_t &event);
  bool Expect(yaml_event_type_t type);
  // Builds a node from an event already taken (and releases it).
  json_t *Node(yaml_event_t &event);
  json_t *Scalar(const yaml_event_t &event);
  json_t *Sequence();
  json_t *Mapping();
  void ParserError();
  void ReaderError(const dsSTRING &text);

  yaml_parser_t parser_;
  int32_t nesting_ = 0;
};

void YAML_READER::ParserError() {
  if (failed) return;
  failed = true;
  line = static_cast<int32_t>(parser_.problem_mark.line);
  column = static_cast<int32_t>(parser_.problem_mark.column);
  offset = static_cast<int32_t>(parser_.problem_mark.index);
  message = parser_.problem ? parser_.problem : "";
}

void YAML_READER::ReaderError(const dsSTRING &text) {
  if (failed) return;
  failed = true;
  line = static_cast<int32_t>(parser_.mark.line);
  column = static_cast<int32_t>(parser_.mark.column);
  offset = static_cast<int32_t>(parser_.mark.index);
  message = text;
}

bool YAML_READER::Next(yaml_event_t &event) {
  if (!yaml_parser_parse(&parser_, &event)) {
    ParserError();
    return false;
  }
  return true;
}

bool YAML_READER::Expect(yaml_event_type_t type) {
  yaml_event_t event;
  if (!Next(event)) return false;
  yaml_event_type_t got = event.type;
  yaml_event_delete(&event);
  if (got != type) {
    ReaderError(dsSTRING::Format("expected YAML event type %d but got event type %d", int(type), int(got)));
    return false;
  }
  return true;
}

json_t *YAML_READER::Scalar(const yaml_event_t &event) {
  const char *text = reinterpret_cast<const char *>(event.data.scalar.value);
  size_t length = event.data.scalar.length;
  if (!event.data.scalar.quoted_implicit) {
    // Plain scalars take their JSON type when the text is a JSON value on its
    // own; anything jansson refuses is a string, and its error is not ours.
    json_error_t ignored;
    json_t *typed = json_loadb(text, length, JSON_DECODE_ANY, &ignored);
    if (typed) return typed;
  }
  // Null (and no message) for text that is not UTF-8: jansson refuses it.
  return json_stringn(text, length);
}

json_t *YAML_READER::Sequence() {
  json_t *array = json_array();
  for (;;) {
    yaml_event_t event;
    if (!Next(event)) break;
    yaml_event_type_t type = event.type;
    if (type == YAML_SEQUENCE_END_EVENT) {
      yaml_event_delete(&event);
      return array;
    }
    if (type != YAML_SCALAR_EVENT && type != YAML_SEQUENCE_START_EVENT && type != YAML_MAPPING_START_EVENT) {
      yaml_event_delete(&event);
      ReaderError(dsSTRING::Format(
          "Unexpected event type '%d' in sequence. It must be sequence, mapping or scalar", int(type)));
      break;
    }
    json_t *item = Node(event);
    if (!item) break;
    json_array_append_new(array, item);
  }
  json_decref(array);
  return nullptr;
}

json_t *YAML_READER::Mapping() {
  json_t *object = json_object();
  for (;;) {
    yaml_event_t event;
    if (!Next(event)) break;
    yaml_event_type_t type = event.type;
    if (type == YAML_MAPPING_END_EVENT) {
      yaml_event_delete(&event);
      return object;
    }
    if (type != YAML_SCALAR_EVENT) {
      yaml_event_delete(&event);
      ReaderError(dsSTRING::Format("Unexpected param type '%d' for key in mapping. It must be scalar", int(type)));
      break;
    }
    // Keys are taken as written, never typed.
    dsSTRING key(reinterpret_cast<const char *>(event.data.scalar.value),
                 static_cast<int32_t>(event.data.scalar.length));
    yaml_event_delete(&event);
    yaml_event_t valueEvent;
    if (!Next(valueEvent)) break;
    json_t *value = Node(valueEvent);
    if (!value) break;
    if (json_object_get(object, key.CStr())) {
      json_decref(value);
      ReaderError(dsSTRING::Format("Duplicate key: %s", key.CStr()));
      break;
    }
    // A key jansson refuses (not UTF-8) fails like a string value would.
    if (json_object_set_new(object, key.CStr(), value) != 0) break;
  }
  json_decref(object);
  return nullptr;
}

json_t *YAML_READER::Node(yaml_event_t &event) {
  json_t *node = nullptr;
  if ((event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT) &&
      nesting_ >= kMaxNesting) {
    yaml_event_delete(&event);
    ReaderError(dsSTRING::Format("Nesting deeper than %d levels", kMaxNesting));
    return nullptr;
  }
  switch (event.type) {
    case YAML_SCALAR_EVENT:
      node = Scalar(event);
      yaml_event_delete(&event);
      break;
    case YAML_SEQUENCE_START_EVENT:
      yaml_event_delete(&event);
      ++nesting_;
      node = Sequence();
      --nesting_;
      break;
    case YAML_MAPPING_START_EVENT:
      yaml_event_delete(&event);
      ++nesting_;
      node = Mapping();
      --nesting_;
      break;
    default: {
      int type = int(event.type);
      yaml_event_delete(&event);
      ReaderError(dsSTRING::Format("Unexpected node type '%d'. It must be sequence, mapping or scalar", type));
      break;
    }
  }
  return node;
}

dsJSON YAML_READER::Load(const char *text, size_t length) {
  failed = false;
  line = column = offset = 0;
  message.Clear();
  yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char *>(text), length);
  if (!Expect(YAML_STREAM_START_EVENT) || !Expect(YAML_DOCUMENT_START_EVENT)) return dsJSON();
  yaml_event_t event;
  if (!Next(event)) return dsJSON();
  json_t *root = Node(event);
  if (!root) return dsJSON();
  if (!Expect(YAML_DOCUMENT_END_EVENT) || !Expect(YAML_STREAM_END_EVENT)) {
    json_decref(root);
    return dsJSON();
  }
  return dsJSON::Wrap(root, false);
}

}  // namespace

dsJSON dsYamlLoadText(const dsSTRING_REF &text, dsSTRING &error) {
  const char *chars = text.CStr();
  int32_t length = text.length >= 0 ? text.length : static_cast<int32_t>(std::strlen(chars));
  YAML_READER reader;
  dsJSON result = reader.Load(chars, static_cast<size_t>(length));
  if (result.IsNull() && reader.failed) {
    error = dsSTRING::Format("(%d, %d): %s", reader.line, reader.column, reader.message.CStr());
  }
  return result;
}

dsJSON dsYamlLoadFile(const char *path, dsSTRING &error) {
  dsSTRING text;
  if (!apFileReadAllText(path, text)) {
    error = dsSTRING::Format("can't read file %s", path ? path : "");
    return dsJSON();
  }
  return dsYamlLoadText(text, error);
}
