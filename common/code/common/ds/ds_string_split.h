// Splitting text at delimiters into engine strings, joining words into one
// CamelCase identifier, numbers to text, and the string holder that reads as
// an outside string or its own.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

/*
  dsSTRING_SPLITTER: the callback object of dsSTRING_REF::Split. Non-empty
  pieces are appended to the array it points at when each piece is found
  (the hook may switch arrays); OnDelimiter sees every delimiter and stops
  the split by returning non-zero. The wildcard filter compiles its patterns
  through this hook.
*/
class dsSTRING_SPLITTER {
public:
  virtual ~dsSTRING_SPLITTER() = default;
  virtual int32_t OnDelimiter(char delimiter) {
    (void)delimiter;
    return 0;
  }

  dsARRAY<dsSTRING> *pieces = nullptr;
};

// The numbers in decimal separated by single spaces.
void dsIntArrayToString(const dsARRAY<int32_t> &numbers, dsSTRING &out);
// Every word lower-cased with its first letter upper-cased, joined directly,
// with "_" between a word ending in a digit and one starting with a digit:
// {vec, 3, 2} -> "Vec3_2", {my, name} -> "MyName".
void dsJoinCamelCase(dsSTRING &out, const dsARRAY<dsSTRING> &words);

/*
  dsSTRING_HOLDER: reads as the outside string when one is set, else as its own.
*/
struct dsSTRING_HOLDER {
  const dsSTRING *outside = nullptr;
  dsSTRING own;

  const dsSTRING &Get() const { return outside ? *outside : own; }
};
