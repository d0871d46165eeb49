// The task base of the multi-threaded zip pak builder: a named task with
// four listener lists, which it notifies and releases in a fixed order.
#pragma once

#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_callable.h"
#include "common/ds/ds_string.h"

class fioBUILDER_TASK {
public:
  typedef dsCALLABLE<void(void *, void *)> LISTENER;

  explicit fioBUILDER_TASK(const dsSTRING_REF &name) : m_name(name) {}
  // Listener lists are destroyed from the fourth to the first.
  virtual ~fioBUILDER_TASK();
  virtual bool Run() = 0;
  virtual void Cancel() = 0;

  const dsSTRING &Name() const { return m_name; }
  dsARRAY<LISTENER> &Listeners(int32_t list) { return m_listeners[list]; }
  // Calls every listener of the list in order with both arguments; empty
  // callables are skipped.
  void NotifyListeners(int32_t list, void *a, void *b);

private:
  dsSTRING m_name;
  dsARRAY<LISTENER> m_listeners[4];
};

// A builder task run by a worker: the worker's thread handle (set when it
// starts) and a completion event made with the task; both are closed with it.
class fioBUILDER_WORKER_TASK : public fioBUILDER_TASK {
public:
  explicit fioBUILDER_WORKER_TASK(const dsSTRING_REF &name);
  ~fioBUILDER_WORKER_TASK() override;

  void SetThread(osHANDLE thread) { m_thread = thread; }
  osHANDLE Thread() const { return m_thread; }
  osHANDLE DoneEvent() const { return m_done; }

private:
  osHANDLE m_thread = nullptr;
  osHANDLE m_done = nullptr;
};
