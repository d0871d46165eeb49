#include "kvl_game/desc/kvl_game_member_index.h"

#include "kvl/runtime/kvl_class.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_system.h"
#include "kvl_game/desc/kvl_game_desc_object.h"

namespace {

struct TABLE_ENTRY {
  const kvlCLASS *cls = nullptr;
  kvlCLASS_MEMBER_INDEX *index = nullptr;
};

struct TABLE {
  // Sorted by class address.
  dsARRAY<TABLE_ENTRY> entries;
  kvlSYSTEM *listening = nullptr;
};

TABLE &Table() {
  static TABLE *table = new TABLE;  // outlives static destruction order
  return *table;
}

int32_t LowerBound(const dsARRAY<TABLE_ENTRY> &entries, const kvlCLASS *cls) {
  int32_t lo = 0, hi = entries.Length();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (entries[mid].cls < cls) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

int32_t KeyBound(const dsARRAY<kvlMEMBER_INDEX_ENTRY> &list, uint32_t key) {
  int32_t lo = 0, hi = list.Length();
  while (lo < hi) {
    const int32_t mid = (lo + hi) / 2;
    if (list[mid].key < key) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

}  // namespace

int32_t kvlCLASS_MEMBER_INDEX::Find(LIST list, uint32_t key) const {
  const dsARRAY<kvlMEMBER_INDEX_ENTRY> &l = lists[list];
  const int32_t at = KeyBound(l, key);
  return at < l.Length() && l[at].key == key ? l[at].member : -1;
}

void kvlCLASS_MEMBER_INDEX::Add(LIST list, uint32_t key, int32_t member) {
  dsARRAY<kvlMEMBER_INDEX_ENTRY> &l = lists[list];
  const int32_t at = KeyBound(l, key);
  if (at < l.Length() && l[at].key == key) return;
  kvlMEMBER_INDEX_ENTRY entry;
  entry.key = key;
  entry.member = member;
  l.Insert(at, entry);
}

kvlCLASS_MEMBER_INDEX *kvlClassMemberIndexBuild(kvlCLASS *cls) {
  if (!cls) return nullptr;
  kvlClassMemberIndexRemove(cls);
  if (cls->GetFlags() & kvlCLASS_GLOBAL) return nullptr;
  kvlCLASS_MEMBER_INDEX *index = new kvlCLASS_MEMBER_INDEX;
  for (int32_t member = 0; member < cls->GetMemberCount(); ++member) {
    const kvlMEMBER *m = cls->GetMember(member);
    if (!m) continue;
    const kvlATTRIBUTES a(&cls->GetMemberAttributes(member));
    const bool isVar = m->kind == kvlMEMBER_KIND_VAR || m->kind == kvlMEMBER_KIND_NATIVE_VAR;
    const bool isFunction = m->kind == kvlMEMBER_KIND_NATIVE_FUNCTION || m->kind == kvlMEMBER_KIND_SCRIPT_FUNCTION;
    dsSTRING converter;
    const bool editor = isVar && a.Has("editor");
    const bool link = a.GetValue("link", 0, converter);
    const bool outputFunction = isFunction && a.Has("output_param");
    const bool outputEvent = m->kind == kvlMEMBER_KIND_EVENT && a.Has("output");
    if (!editor && !link && !outputFunction && !outputEvent) continue;
    const uint32_t key = kvlMemberKey(*m);
    if (editor) index->Add(kvlCLASS_MEMBER_INDEX::EDITOR_VARS, key, member);
    if (link) index->Add(kvlCLASS_MEMBER_INDEX::LINKS, key, member);
    if (outputFunction) index->Add(kvlCLASS_MEMBER_INDEX::OUTPUT_FUNCTIONS, key, member);
    if (outputEvent) index->Add(kvlCLASS_MEMBER_INDEX::OUTPUT_EVENTS, key, member);
  }
  dsARRAY<TABLE_ENTRY> &entries = Table().entries;
  TABLE_ENTRY entry;
  entry.cls = cls;
  entry.index = index;
  entries.Insert(LowerBound(entries, cls), entry);
  return index;
}

kvlCLASS_MEMBER_INDEX *kvlClassMemberIndexOf(kvlCLASS *cls) {
  if (!cls) return nullptr;
  const dsARRAY<TABLE_ENTRY> &entries = Table().entries;
  const int32_t at = LowerBound(entries, cls);
  if (at < entries.Length() && entries[at].cls == cls) return entries[at].index;
  return kvlClassMemberIndexBuild(cls);
}

void kvlClassMemberIndexRemove(kvlCLASS *cls) {
  dsARRAY<TABLE_ENTRY> &entries = Table().entries;
  const int32_t at = LowerBound(entries, cls);
  if (at >= entries.Length() || entries[at].cls != cls) return;
  kvlCLASS_MEMBER_INDEX *index = entries[at].index;
  entries.RemoveAt(at);
  index->Release();
}

void kvlClassMemberIndexListen(kvlSYSTEM *system) {
  TABLE &table = Table();
  if (!system || table.listening == system) return;
  table.listening = system;
  system->AddClassLoadedListener([](kvlCLASS &cls) { kvlClassMemberIndexBuild(&cls); });
  system->AddClassUnloadedListener([](kvlCLASS &cls) { kvlClassMemberIndexRemove(&cls); });
}

void kvlClassMemberIndexClear() {
  TABLE &table = Table();
  dsARRAY<TABLE_ENTRY> entries = table.entries;
  table.entries.Clear();
  table.listening = nullptr;
  for (const TABLE_ENTRY &e : entries) e.index->Release();
}

int32_t kvlClassMemberIndexCount() { return Table().entries.Length(); }
