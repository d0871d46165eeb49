// osEVENT: an operating-system event owned by an object. The manual-reset
// form is the completion event of an operation; the auto-reset form wakes a
// job manager's sleeping workers.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"

class osEVENT {
public:
  osEVENT(bool manualReset, bool initialState);
  virtual ~osEVENT();
  osEVENT(const osEVENT &) = delete;
  osEVENT &operator=(const osEVENT &) = delete;

  void Set();
  void Reset();
  // True only when the event was signalled within ms (negative: no limit);
  // a time-out or a failed wait gives false.
  bool Wait(int32_t ms);

private:
  osHANDLE handle_;
};

class osMANUAL_EVENT : public osEVENT {
public:
  explicit osMANUAL_EVENT(bool initialState = false) : osEVENT(true, initialState) {}
};

class osAUTO_EVENT : public osEVENT {
public:
  explicit osAUTO_EVENT(bool initialState = false) : osEVENT(false, initialState) {}
};
