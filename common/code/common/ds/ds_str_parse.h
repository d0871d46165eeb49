// Numbers, bools, vectors and colours read from text with the C library's
// formatted input. Each returns success and writes its output only then.
#pragma once

#include "common/ds/ds_string.h"

bool dsStrToInt(const dsSTRING &text, int &out);
bool dsStrToFloat(const dsSTRING &text, float &out);
// A number gives number != 0; any other text is true when it starts with
// "yes" in any letter case. Always succeeds.
bool dsStrToBool(const dsSTRING &text, bool &out);
// Each number after the first follows the next ',' after the previous one.
bool dsStrToVec2(const dsSTRING &text, float out[2]);
bool dsStrToVec3(const dsSTRING &text, float out[3]);
// "r,g,b" gives {r,g,b,255}; "a,r,g,b" gives {r,g,b,a}. No scaling.
bool dsStrToColor(const dsSTRING &text, float out[4]);
