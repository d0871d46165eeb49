// Events over the OS layer's event handles.
#include "common/ap/jobs/ap_event.h"

osEVENT::osEVENT(bool manualReset, bool initialState)
    : handle_(manualReset ? osCreateEvent(initialState) : osCreateAutoEvent(initialState)) {}

osEVENT::~osEVENT() {
  if (handle_) osCloseHandle(handle_);
}

void osEVENT::Set() { osSetEvent(handle_); }
void osEVENT::Reset() { osResetEvent(handle_); }
bool osEVENT::Wait(int32_t ms) { return handle_ && osWaitForObject(handle_, ms < 0 ? osINFINITE : ms) == 0; }
