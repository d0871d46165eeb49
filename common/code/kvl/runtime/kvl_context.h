// kvlCONTEXT: one thread of script execution: a value stack of kvlVAL slots
// growing downwards, a call stack of preallocated frames, the context's
// global object and the scratch list of event raises.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_frame.h"
#include "kvl/runtime/kvl_object.h"

class kvlFUNC_SIGNATURE;
class kvlSYSTEM;

/*
 * kvlCONTEXT
 *
 * Made by kvlSYSTEM::CreateContext. The value stack is one block of
 * `capacity` slots from `limit` upwards; `top` is the slot pushed last, so
 * an empty stack has top == limit + capacity. Every slot below `top` is
 * invalid (tag 0): pops release what they drop, pushes write without
 * releasing. At most kMaxFrames calls are active; their records come from a
 * free list filled when the context is made.
 *
 * The operations that raise script errors return true (error pending).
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
  kvlVAL *GetTop() const { return top; }
  kvlVAL *GetLimit() const { return limit; }
  // One past the highest slot.
  kvlVAL *GetStackEnd() const { return limit + capacity; }
  int32_t GetCapacity() const { return capacity; }
  int32_t GetUsedSlots() const { return int32_t(limit + capacity - top); }
  // Pushes n invalid slots; false (nothing raised, top unchanged) when they
  // do not fit.
  bool Reserve(int32_t n);
  // The same, raising "kvl stack overflow, please increase stack size value
  // in config" when they do not fit.
  bool ReserveOrRaise(int32_t n);
  // Pops and releases every slot below oldTop.
  void ReleaseTo(kvlVAL *oldTop);
  void SetTop(kvlVAL *newTop) { top = newTop; }

  // Call stack
  // Pushes a frame for the function based at top; raises "kvl callstack
  // overflow" (nothing pushed) when kMaxFrames calls are active.
  bool PushFrame(kvlFUNC_SIGNATURE *function);
  // Pops the current frame, releasing every slot below its base.
  void PopFrame();
  kvlFRAME *GetCurrentFrame() const { return current; }
  int32_t GetCallDepth() const { return depth; }
  bool IsFrameActive(const kvlFRAME *frame) const;
  // (function, pc) of every active frame, innermost first.
  void GetCallStack(dsARRAY<kvlCALL_SITE> &out) const;
  // Appends one line per frame, innermost first: "(%2s, %5s) %s.%s\n" with
  // "kvl" or "c++", the kind ("func", "evh", "event", "ERROR"), the class
  // and the function name.
  void PrintCallStack(dsSTRING &out) const;
  // A failed script assertion: logged with the call stack on "kvl/errors"
  // and handed to the assertion handlers, once per distinct call stack
  // (debug/kvl_assert.cpp).
  void AssertFailed(const dsSTRING &message);

  // Calls. The caller has pushed the result slot, the arguments (last
  // first) and `this`; slot 0 of the callee is top.
  // PushFrame, the function-entry hook, the body (kvlExecute for script
  // code, the thunk for a native), PopFrame.
  bool CallFunction(kvlFUNC_SIGNATURE *function, int32_t argc);
  // Missing arguments from defaults, count checks, conversions to the
  // declared parameter types; on success argc is the declared count.
  bool PrepareArguments(kvlFUNC_SIGNATURE *function, int32_t &argc);
  // Calls the delegate in S0 with the a arguments above it; the delegate's
  // result goes into the caller's result slot S(a+1). Pops nothing.
  bool CallDelegate(int32_t a);

  // Objects of the context
  // Makes the global object (the global class's default initialiser, no
  // constructor). True on error.
  bool CreateGlobalObject();
  kvlOBJ_REF &GetGlobalObject() { return globalObject; }
  // The list an event raise copies its subscribers into (room for 50).
  dsARRAY<kvlVAL> &GetEventScratch() { return eventScratch; }
  // Releases the global object, pops the whole stack and drops every frame
  // (the context being destroyed).
  void Reset();

  // A thunk called with the wrong number of arguments: raises
  // "Arguments count mismatch while calling function %s.%s\nArguments
  // provided %d, expected %d" with the owner class and the declaration of the
  // running function. Always true.
  bool ReportArgCountMismatch(int32_t provided, int32_t expected);

  // The ring of a system's contexts.
  kvlCONTEXT *next;
  kvlCONTEXT *prev;

private:
  friend bool kvlExecute(kvlSYSTEM *system, kvlCONTEXT *context);

  kvlSYSTEM *system;
  kvlVAL *top;
  kvlVAL *limit;
  int32_t capacity;
  kvlFRAME *current;
  dsARRAY<kvlVAL> eventScratch;
  kvlOBJ_REF globalObject;
  kvlFRAME *freeFrames;
  kvlFRAME *frameBlock;
  int32_t depth;
};

// Runs the function of the context's current frame from the frame's pc.
// False when it returned, true when a script error was raised (pending).
// The frame stays for the caller to pop.
bool kvlExecute(kvlSYSTEM *system, kvlCONTEXT *context);
