// vidSDR_DESC: a shader description as the rest of the engine asks about
// it, and the registry of the 52 descriptions whose position is the shader
// class index. The descriptions themselves are the driver's; until they are
// all built, whoever owns a description registers it at its slot.
#pragma once

#include <cstdint>

/*
  vidSDR_DESC: the name of a shader class and the layout of its block of
  animatable parameters.
*/
class vidSDR_DESC {
public:
  virtual ~vidSDR_DESC() = default;
  virtual const char *GetName() const = 0;
  // Byte offset of a named animatable parameter in the class's parameter
  // block; 0 for a name the class does not know (and for every name in a
  // class without animatable parameters).
  virtual int64_t GetParamOffset(const char *paramName) const { (void)paramName; return 0; }
};

enum : int32_t { vidSDR_DESC_COUNT = 52 };

// Registry. Slots outside [0, 52) are refused; a slot may be emptied with null.
bool vidSdrDescRegister(int32_t classIndex, vidSDR_DESC *desc);
vidSDR_DESC *vidSdrDescGet(int32_t classIndex);
// Index of the first registered description whose name equals name
// (ASCII case folded); vidSDR_DESC_COUNT when none does.
int32_t vidSdrDescFindByName(const char *name);
