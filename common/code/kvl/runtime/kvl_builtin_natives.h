// The built-in global natives of the script library's math and string
// functions (AbsFloat, Sin, ClampInt, FindSubstring, ReplaceString, ...),
// each bound with its signature check when a module declares it. Angles of
// the trigonometric functions are in radians (Deg2Rad and Rad2Deg convert).
#pragma once

class kvlSYSTEM;

// Registers the global-object callbacks (the live system's start).
void kvlRegisterBuiltinNatives(kvlSYSTEM &system);
