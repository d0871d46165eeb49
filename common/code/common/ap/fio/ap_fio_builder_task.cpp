// Releasing and notifying the builder task's listeners.
#include "common/ap/fio/ap_fio_builder_task.h"

fioBUILDER_TASK::~fioBUILDER_TASK() {
  for (int32_t list = 3; list >= 0; --list) m_listeners[list] = dsARRAY<LISTENER>();
}

void fioBUILDER_TASK::NotifyListeners(int32_t list, void *a, void *b) {
  if (list < 0 || list > 3) return;
  dsARRAY<LISTENER> &listeners = m_listeners[list];
  for (int32_t i = 0; i < listeners.Length(); ++i)
    if (!listeners[i].IsEmpty()) listeners[i](a, b);
}

fioBUILDER_WORKER_TASK::fioBUILDER_WORKER_TASK(const dsSTRING_REF &name)
    : fioBUILDER_TASK(name), m_done(osCreateEvent(false)) {}

fioBUILDER_WORKER_TASK::~fioBUILDER_WORKER_TASK() {
  if (m_thread) osCloseHandle(m_thread);
  if (m_done) osCloseHandle(m_done);
}
