// psREF_TABLE: the process-wide table of counted slots behind shared handles
// of native objects held by script bindings and descriptions, and
// psREF_HANDLE, the {object, slot} handle that counts through it.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

struct psREF_SLOT {
  int32_t prev;   // -1 at the head
  int32_t next;   // -1 at the tail; the next free slot while free
  int32_t count;  // handles pointing at the object
};

/*
  psREF_TABLE: slots in use form a doubly linked list, free ones a chain
  through next. The list links and the free chain are changed under the
  process-wide lock; a handle changes its own slot's count without it.
*/
class psREF_TABLE {
public:
  // A slot with the count, linked after `after` (-1: after the tail).
  int32_t Insert(int32_t count, int32_t after);
  // Unlinks a slot and puts it at the head of the free chain.
  void Free(int32_t index);

  int32_t head = -1;
  int32_t tail = -1;
  int32_t freeHead = -1;
  dsARRAY<psREF_SLOT> slots;
};

psREF_TABLE &psGetRefTable();

// Changes a slot's count under the lock (the slot array may move while
// another thread takes a slot), so handles of one object may be released on
// several threads at once. Returns the new count.
int32_t psRefSlotAdd(int32_t slot, int32_t delta);

/*
  psREF_HANDLE<T>: a shared handle; the last one deletes the object (through
  its virtual destructor) and frees the slot.
*/
template <class T>
class psREF_HANDLE {
public:
  psREF_HANDLE() = default;
  explicit psREF_HANDLE(T *object) { Assign(object); }
  psREF_HANDLE(const psREF_HANDLE &other) : m_object(other.m_object), m_slot(other.m_slot) {
    if (m_object) psRefSlotAdd(m_slot, 1);
  }
  psREF_HANDLE &operator=(const psREF_HANDLE &other) {
    if (this != &other) {
      if (other.m_object) psRefSlotAdd(other.m_slot, 1);
      ReleaseOld(m_object, m_slot);
      m_object = other.m_object;
      m_slot = other.m_slot;
    }
    return *this;
  }
  ~psREF_HANDLE() { ReleaseOld(m_object, m_slot); }

  // A new object gets a slot of its own with the count 1.
  void Assign(T *object) {
    int32_t slot = -1;
    if (object) slot = psGetRefTable().Insert(1, -1);
    T *oldObject = m_object;
    int32_t oldSlot = m_slot;
    m_object = object;
    m_slot = slot;
    ReleaseOld(oldObject, oldSlot);
  }
  void Reset() { Assign(nullptr); }

  T *Get() const { return m_object; }
  int32_t Slot() const { return m_slot; }

private:
  static void ReleaseOld(T *object, int32_t slot) {
    if (!object) return;
    if (psRefSlotAdd(slot, -1) == 0) {
      psGetRefTable().Free(slot);
      delete object;
    }
  }

  T *m_object = nullptr;
  int32_t m_slot = -1;
};
