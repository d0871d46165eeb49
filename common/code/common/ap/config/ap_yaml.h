// The YAML reader: YAML (and therefore JSON) text into a dsJSON tree. Plain
// scalars are typed by JSON rules, quoted ones stay strings; aliases, complex
// keys, duplicate keys and second documents are refused.
#pragma once

#include "common/ds/ds_json.h"
#include "common/ds/ds_string.h"

// Parses one YAML document. On failure the result is a null handle and error
// becomes "(line, column): message" (libyaml counts both from 0); a string
// that is not valid UTF-8 fails without touching error. On success error is
// left as it was.
dsJSON dsYamlLoadText(const dsSTRING_REF &text, dsSTRING &error);

// Reads the whole file and parses it; "can't read file <path>" when the file
// cannot be read.
dsJSON dsYamlLoadFile(const char *path, dsSTRING &error);
