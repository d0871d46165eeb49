// The script debugger's state inside a script system: breakpoints patched
// into instruction words, the queue of breakpoint requests from other
// threads, step modes and the break notification of an attached debugger.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "kvl/runtime/kvl_opcodes.h"

class kvlCONTEXT;
class kvlSCRIPT_FUNCTION;

// The number of debuggers that want the interpreter's attention (requests
// waiting or a step running). The interpreter tests this one word per
// instruction: a fixed address, so the test is a single compare with memory.
extern std::atomic<int32_t> g_kvlDebugAttention;

// Opcode 62 with operand 0 (the operand field holds the bias).
constexpr kvlINSTRUCTION_WORD kvlBREAKPOINT_WORD = 0x8000003Eu;

struct kvlCODE_LOCATION {
  kvlSCRIPT_FUNCTION *code = nullptr;
  uint32_t index = 0;
};

enum kvlBREAK_KIND : int32_t {
  kvlBREAK_STEP = 0,  // a step, a breakpoint or the stop point
  kvlBREAK_ERROR = 1,
  kvlBREAK_ERROR_MESSAGE = 2,
};

struct kvlBREAK_EVENT {
  uint64_t serial = 0;
  kvlCODE_LOCATION location;
  int32_t kind = kvlBREAK_STEP;
  dsSTRING message;
};

enum kvlSTEP_MODE : int32_t { kvlSTEP_RUN = 0, kvlSTEP_INTO = 1, kvlSTEP_OVER = 2 };

// What an external debugger implements.
class kvlDEBUGGER_INTERFACE {
public:
  virtual ~kvlDEBUGGER_INTERFACE() = default;
  // May block while the user inspects; may move the break location.
  virtual void OnBreak(kvlCONTEXT *context, kvlBREAK_EVENT &event) = 0;
  virtual void OnContinue() {}
  virtual int32_t GetStepMode() { return kvlSTEP_RUN; }
  virtual bool IsAttached() { return true; }
};

/*
 * kvlDEBUGGER
 *
 * Breakpoint requests may come from any thread: they are queued under the
 * lock and applied by the interpreter at its next instruction boundary, so
 * the script thread never sees a word change under a running instruction.
 * Patching itself runs on the script thread (or while it is stopped in a
 * break). The interpreter tests one process-wide word per instruction,
 * non-zero only while some debugger has requests waiting or a step in
 * progress.
 */
class kvlDEBUGGER {
public:
  enum : int32_t { ATTENTION_PENDING = 1, ATTENTION_STEPPING = 2 };

  kvlDEBUGGER() = default;
  ~kvlDEBUGGER();
  kvlDEBUGGER(const kvlDEBUGGER &) = delete;
  kvlDEBUGGER &operator=(const kvlDEBUGGER &) = delete;

  void SetBreakpoint(const kvlCODE_LOCATION &location);
  void ClearBreakpoint(const kvlCODE_LOCATION &location);
  void ApplyPending();
  // A location already patched keeps its saved word.
  void Patch(const kvlCODE_LOCATION &location);
  void Unpatch(const kvlCODE_LOCATION &location);
  // Code that goes away: its saved words and waiting requests are dropped.
  void ForgetCode(const kvlSCRIPT_FUNCTION *code);
  bool IsPatched(const kvlCODE_LOCATION &location) const { return FindPatch(location) >= 0; }
  int32_t GetPatchCount() const { return patches.Length(); }
  bool HasPending() const { return (attention.load(std::memory_order_acquire) & ATTENTION_PENDING) != 0; }
  bool NeedsAttention() const { return attention.load(std::memory_order_acquire) != 0; }

  void Break(kvlCONTEXT *context, kvlBREAK_EVENT &event);
  // A script error: a kind-1 break at the context's top script frame.
  void BreakAtError(kvlCONTEXT *context, const dsSTRING &message);
  void Continue();
  // Ends stepping, restores every patched word and drops waiting requests.
  void Reset();
  void ArmStop(kvlSCRIPT_FUNCTION *code, uint32_t depth);
  void DisarmStop() { stopArmed = 0; }
  void OnFramePopped(kvlCONTEXT *context, const kvlCODE_LOCATION &location, uint32_t depth);
  // True when the current step mode stops at the location (and then breaks).
  bool CheckStep(kvlCONTEXT *context, const kvlCODE_LOCATION &location);
  // After a break: a location the debugger moved (index updated) and the
  // word to run there, the saved word when the location is patched.
  kvlINSTRUCTION_WORD FetchAfterBreak(kvlCODE_LOCATION &location);

  bool IsAttached() const { return iface && iface->IsAttached(); }
  void SetInterface(kvlDEBUGGER_INTERFACE *debuggerInterface) { iface = debuggerInterface; }
  bool IsStepping() const { return stepping != 0; }
  int32_t GetStepMode() const { return stepMode; }
  uint64_t GetBreakCount() const { return breakCounter; }
  void SetSuspended(bool suspend) { suspended = suspend ? 1 : 0; }
  // The instruction range of the break's source line, which a step leaves.
  void SetStepRange(int32_t start, int32_t end) {
    rangeStart = start;
    rangeEnd = end;
  }
  // The debugger moves execution of the stopped script.
  void MoveBreakLocation(uint32_t index) {
    breakLocation.index = index;
    locationChanged = 1;
  }

  // The interpreter's slow path, taken when `attention` is set: applies
  // waiting requests, runs the step test and returns the word to execute at
  // the (possibly moved) index.
  kvlINSTRUCTION_WORD BeforeInstruction(kvlCONTEXT *context, kvlSCRIPT_FUNCTION *code, int32_t &index);
  // The breakpoint word was met: breaks, then the word to execute instead.
  kvlINSTRUCTION_WORD OnBreakpoint(kvlCONTEXT *context, kvlSCRIPT_FUNCTION *code, int32_t &index);

private:
  std::atomic<int32_t> attention{0};
  struct PENDING {
    kvlCODE_LOCATION location;
    int32_t operation;  // 0 set, 1 clear
  };
  struct PATCH {
    kvlCODE_LOCATION location;
    kvlINSTRUCTION_WORD saved;
  };
  int32_t FindPatch(const kvlCODE_LOCATION &location) const;
  void Restore(const PATCH &patch);
  void Queue(const kvlCODE_LOCATION &location, int32_t operation);
  void SetStepping(bool on);
  // Sets or clears attention bits under the lock, keeping the process-wide
  // count in step.
  void ChangeAttention(int32_t set, int32_t clear);
  bool TakeMovedLocation(uint32_t currentIndex);

  uint8_t suspended = 0;
  dsARRAY<PENDING> pending;
  std::mutex lock;
  dsARRAY<PATCH> patches;
  kvlDEBUGGER_INTERFACE *iface = nullptr;
  int32_t stepMode = kvlSTEP_RUN;
  kvlCODE_LOCATION breakLocation;
  uint8_t locationChanged = 0;
  uint8_t stepping = 0;
  int32_t rangeStart = 0, rangeEnd = 0;
  kvlSCRIPT_FUNCTION *stepCode = nullptr;
  int32_t stepDepth = 0;
  uint32_t stopDepth = 0;
  kvlSCRIPT_FUNCTION *stopCode = nullptr;
  uint8_t stopArmed = 0;
  uint64_t breakCounter = 0;
};
