// kvlFRAME: one active script or native call on a context's call stack.
#pragma once

#include <cstdint>

class kvlFUNC_SIGNATURE;
class kvlVAL;

/*
 * kvlFRAME
 *
 * A context preallocates its frame records and only moves them between its
 * free list and its call stack, so a call never allocates. `pc` is the index
 * of the instruction being executed (0 when pushed): call-stack texts and
 * error locations read it. `argc` is the argument count the caller pushed,
 * which the caller pops together with `this` after the return.
 */
struct kvlFRAME {
  kvlVAL *base = nullptr;                  // the callee's slot 0 (`this`)
  kvlFUNC_SIGNATURE *function = nullptr;
  int32_t pc = 0;
  int32_t argc = 0;
  kvlFRAME *caller = nullptr;              // the next outer frame; the free list's link while unused
};

// One entry of a call-stack snapshot.
struct kvlCALL_SITE {
  kvlFUNC_SIGNATURE *function;
  int32_t pc;
};
