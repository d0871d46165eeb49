// JSON documents in and out of files and streams, with one-line error texts,
// and the layout recorder that describes where data went in a written stream.
#pragma once

#include <cstdint>

#include "common/ds/ds_json.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class apSTREAM;

// Reading. error may be null; on failure it gets "can't read file <name>" or
// "(line, column): message", and the result is a null handle. The text ends
// at the first NUL byte of the content. Any top-level value is accepted.
dsJSON dsJsonLoadFile(const char *path, dsSTRING *error);
dsJSON dsJsonLoadStream(apSTREAM *stream, dsSTRING *error);
dsJSON dsJsonParseText(const char *text, dsSTRING *error);

// Writing: the value as indented text (3 spaces). False when the file cannot
// be opened or the write fails.
bool dsJsonSaveFile(const dsJSON &value, const char *path);

// Layout recorder: a stack of values whose bottom is the document being
// built. An object is {"offset", "items", "end"}; an array holds its start
// and end offsets.
void dsJsonLayoutBeginObject(dsARRAY<dsJSON> &stack, const char *name, int64_t offset);
void dsJsonLayoutEndObject(dsARRAY<dsJSON> &stack, int64_t offset);
void dsJsonLayoutBeginArray(dsARRAY<dsJSON> &stack, const char *name, int64_t offset);
void dsJsonLayoutEndArray(dsARRAY<dsJSON> &stack, int64_t offset);
