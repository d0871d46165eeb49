// Text parsers over sscanf: numbers, bools, vectors and colours.
#include "common/ds/ds_str_parse.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

bool dsStrToInt(const dsSTRING &text, int &out) {
  int v = 0;
  if (sscanf(text.CStr(), "%d", &v) != 1) return false;
  out = v;
  return true;
}

bool dsStrToFloat(const dsSTRING &text, float &out) {
  float v = 0;
  if (sscanf(text.CStr(), "%f", &v) != 1) return false;
  out = v;
  return true;
}

bool dsStrToBool(const dsSTRING &text, bool &out) {
  int v = 0;
  if (sscanf(text.CStr(), "%d", &v) == 1)
    out = v != 0;
  else
    out = strncasecmp(text.CStr(), "yes", 3) == 0;
  return true;
}

// Reads count floats: the first at the start, each later one after the next ','.
static bool dsReadCommaFloats(const char *s, float *out, int count) {
  float v[4];
  if (sscanf(s, "%f", &v[0]) != 1) return false;
  for (int i = 1; i < count; ++i) {
    s = strchr(s, ',');
    if (!s) return false;
    ++s;
    if (sscanf(s, "%f", &v[i]) != 1) return false;
  }
  for (int i = 0; i < count; ++i) out[i] = v[i];
  return true;
}

bool dsStrToVec2(const dsSTRING &text, float out[2]) { return dsReadCommaFloats(text.CStr(), out, 2); }
bool dsStrToVec3(const dsSTRING &text, float out[3]) { return dsReadCommaFloats(text.CStr(), out, 3); }

bool dsStrToColor(const dsSTRING &text, float out[4]) {
  float v[4];
  int n = sscanf(text.CStr(), "%f ,%f ,%f ,%f", &v[0], &v[1], &v[2], &v[3]);
  if (n == 4) {
    out[0] = v[1];
    out[1] = v[2];
    out[2] = v[3];
    out[3] = v[0];
    return true;
  }
  if (n == 3) {
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    out[3] = 255.0f;
    return true;
  }
  return false;
}
