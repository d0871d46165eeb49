// apREPORT_PARAMS: the fixed list of named parameters that report steps fill
// (the crash-dump step records the dump's "path" and "full"), cleared when
// the step ends.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

enum : int32_t {
  apREPORT_PARAM_INT = 1,
  apREPORT_PARAM_STRING = 3,
};

struct apREPORT_PARAM {
  const char *name = nullptr;  // not copied: a literal or a text that outlives the list
  int32_t nameLength = -1;     // -1: up to the terminating zero
  int32_t kind = 0;
  int32_t intValue = 0;
  dsSTRING text;
};

class apREPORT_PARAMS {
public:
  static constexpr int32_t kSlots = 16;

  // Appends the name with a copy of the text (or the number) in the next
  // slot. A seventeenth parameter is refused with an error and false.
  bool SetString(const char *name, int32_t nameLength, const dsSTRING &value);
  bool SetInt(const char *name, int32_t nameLength, int32_t value);
  // The first parameter of that name, or null.
  const apREPORT_PARAM *Find(const char *name) const;
  void Clear();

  int32_t Count() const { return count_; }
  const apREPORT_PARAM &At(int32_t i) const { return slots_[i]; }

private:
  apREPORT_PARAM *Next(const char *name, int32_t nameLength);

  apREPORT_PARAM slots_[kSlots];
  int32_t count_ = 0;
};
