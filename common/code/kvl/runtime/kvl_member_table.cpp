// Member-table entries and the binding pass over a table.
#include "kvl/runtime/kvl_member_table.h"

#include <memory>

bool kvlMEMBER_EVENT::Bind(kvlMEMBER_TABLE &binder, kvlCLASS &scriptClass) {
  return scriptClass.BindEvent(hash, binder.SlotAt(slotOffset));
}

bool kvlMEMBER_FUNCTION::Bind(kvlMEMBER_TABLE &binder, kvlCLASS &scriptClass) {
  return scriptClass.BindFunction(hash, thunk, checker, binder.SlotAt(slotOffset));
}

bool kvlMEMBER_VAR::Bind(kvlMEMBER_TABLE &binder, kvlCLASS &scriptClass) {
  return scriptClass.BindVar(hash, getter, setter, flags, binder.SlotAt(slotOffset));
}

kvlMEMBER_TABLE::~kvlMEMBER_TABLE() {
  for (kvlMEMBER_ENTRY *entry : entries) delete entry;
}

void kvlMEMBER_TABLE::Append(kvlMEMBER_ENTRY *entry) {
  // The entry is held by a temporary owner until the table holds it, so it is
  // not lost if the append stops the process half-way; then ownership passes.
  std::unique_ptr<kvlMEMBER_ENTRY> owner(entry);
  entries.Add(owner.get());
  owner.release();
}

void kvlMEMBER_TABLE::AddEvent(uint32_t hash, int32_t slotOffset) { Append(new kvlMEMBER_EVENT(hash, slotOffset)); }

void kvlMEMBER_TABLE::AddFunction(uint32_t hash, kvlNATIVE_THUNK thunk, kvlSIGNATURE_CHECKER checker,
                                  int32_t slotOffset) {
  Append(new kvlMEMBER_FUNCTION(hash, thunk, checker, slotOffset));
}

void kvlMEMBER_TABLE::AddVar(uint32_t hash, kvlNATIVE_GETTER getter, kvlNATIVE_SETTER setter, int32_t flags,
                             int32_t slotOffset) {
  Append(new kvlMEMBER_VAR(hash, getter, setter, flags, slotOffset));
}

bool kvlBindMemberTable(kvlMEMBER_TABLE &table, kvlCLASS &scriptClass) {
  bool all = true;
  for (int32_t i = 0; i < table.EntryCount(); ++i) all = table.Entry(i)->Bind(table, scriptClass) && all;
  scriptClass.CheckUnboundNatives();
  return all;
}
