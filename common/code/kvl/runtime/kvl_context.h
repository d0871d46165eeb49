// kvlCONTEXT: one thread of script execution: a value stack of kvlVAL slots
// growing downwards, a call stack of frames and the context's global object.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "kvl/runtime/kvl_object.h"

class kvlFUNC_SIGNATURE;
class kvlSYSTEM;

// One active call: the function run and its frame base on the value stack.
struct kvlFRAME {
  kvlFUNC_SIGNATURE *function;
  kvlVAL *base;
  int32_t pc;
};

/*
 * kvlCONTEXT
 *
 * Made by kvlSYSTEM::CreateContext. The stack's limit is its first slot and
 * its end starts one past the last; reserving lowers the end. Calls nest up to
 * kMaxFrames frames.
 */
class kvlCONTEXT {
public:
  static constexpr int32_t kMaxFrames = 120;

  kvlCONTEXT(kvlSYSTEM *owningSystem, int32_t valueCount);
  ~kvlCONTEXT();
  kvlCONTEXT(const kvlCONTEXT &) = delete;
  kvlCONTEXT &operator=(const kvlCONTEXT &) = delete;

  kvlSYSTEM *GetSystem() const { return system; }

  // Value stack
  kvlVAL *GetStackEnd() const { return end; }
  // Lowers the end by n slots (all invalid); false when the stack is exhausted.
  bool Reserve(int32_t n);
  // Releases every slot below end and restores it.
  void ReleaseTo(kvlVAL *oldEnd);

  // Call stack
  // True (an error raised) when the calls nest too deep.
  bool PushFrame(kvlFUNC_SIGNATURE *function, kvlVAL *base);
  void PopFrame();
  // The running frame, null when none runs.
  const kvlFRAME *GetCurrentFrame() const { return frames.IsEmpty() ? nullptr : &frames[frames.Length() - 1]; }
  int32_t GetFrameCount() const { return frames.Length(); }
  const kvlFRAME *GetFrame(int32_t i) const { return &frames[i]; }

  kvlOBJ_REF &GetGlobalObject() { return globalObject; }

  // A thunk called with the wrong number of arguments: raises
  // "Arguments count mismatch while calling function %s.%s\nArguments
  // provided %d, expected %d" with the owner class and the declaration of the
  // running function. Always true.
  bool ReportArgCountMismatch(int32_t provided, int32_t expected);

  // The ring of a system's contexts.
  kvlCONTEXT *next;
  kvlCONTEXT *prev;

private:
  kvlSYSTEM *system;
  kvlVAL *stack;
  int32_t stackCount;
  kvlVAL *end;
  dsARRAY<kvlFRAME> frames;
  kvlOBJ_REF globalObject;
};
