// The class tables of binary description files.
#include "kvl_game/desc/kvl_game_binary_class_table.h"

#include "common/ap/log/ap_log.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_string.h"

namespace {

const gsKVL_BINARY_CLASS_TABLE *g_installed = nullptr;

int64_t Left(const apSTREAM &s) { return s.GetSize() - s.GetPosition(); }

// A u32 count of items of itemBytes each that must fit what is left.
bool ReadCount(apSTREAM &s, uint32_t &n, int64_t itemBytes, const char *what) {
  n = 0;
  apStreamRead(n, &s);
  if (s.HasError()) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary class table: the data ends at the %s count", what);
    return false;
  }
  if (int64_t(n) * itemBytes > Left(s)) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary class table: %s count %u is larger than the %lld bytes left", what,
          n, static_cast<long long>(Left(s)));
    return false;
  }
  return true;
}

bool ReadList(apSTREAM &s, dsARRAY<uint32_t> &out, const char *what) {
  uint32_t n = 0;
  if (!ReadCount(s, n, 4, what)) return false;
  out.Resize(int32_t(n));
  if (n) s.Read(out.Begin(), int32_t(n) * 4, 4);
  return !s.HasError();
}

}  // namespace

bool gsKVL_BINARY_CLASS_TABLE::Read(apSTREAM &stream) {
  uint32_t classes = 0;
  // The smallest class entry: an empty name and two empty lists.
  bool ok = ReadCount(stream, classes, 12, "class");
  for (uint32_t c = 0; ok && c < classes; ++c) {
    dsSTRING name;
    if (!name.Read(stream)) {
      apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary class table: bad name of class %u", c);
      ok = false;
      break;
    }
    const dsSTRID id = dsStrIdFromCStr(name.CStr());
    ok = ReadList(stream, memberOrder.FindOrAdd(id).node->value, "member index") &&
         ReadList(stream, flagPositions.FindOrAdd(id).node->value, "flag position");
  }
  if (!ok) Clear();
  return ok;
}

void gsKVL_BINARY_CLASS_TABLE::Clear() {
  memberOrder.Clear();
  flagPositions.Clear();
}

bool gsKVL_BINARY_CLASS_TABLE::GetMemberOrder(dsSTRID className, int32_t memberCount,
                                              const dsARRAY<uint32_t> **out) const {
  *out = nullptr;
  const dsARRAY<uint32_t> *order = FindMemberOrder(className);
  if (!order) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary class table lists no members of class '%s'", className.CStr());
    return false;
  }
  for (uint32_t index : *order) {
    if (memberCount < 0 || index >= uint32_t(memberCount)) {
      apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary class table: member index %u of class '%s' is outside its %d members",
            index, className.CStr(), memberCount);
      return false;
    }
  }
  *out = order;
  return true;
}

bool gsKVL_BINARY_CLASS_TABLE::GatherDefaultFlags(dsSTRID className, const uint8_t *flagBytes, int32_t flagByteCount,
                                                  dsARRAY<uint8_t> &out) const {
  out.Clear();
  const dsARRAY<uint32_t> *positions = FindFlagPositions(className);
  if (!positions) {
    apLOG(apLOG_LEVEL_ERROR, "kvl/desc", "Binary class table lists no default flags of class '%s'", className.CStr());
    return false;
  }
  for (uint32_t p : *positions) {
    if (!flagBytes || flagByteCount < 0 || p >= uint32_t(flagByteCount)) {
      apLOG(apLOG_LEVEL_ERROR, "kvl/desc",
            "Binary class table: flag position %u of class '%s' is outside the description's %d flag bytes", p,
            className.CStr(), flagByteCount);
      out.Clear();
      return false;
    }
    out.Add(flagBytes[p]);
  }
  return true;
}

void gsKvlInstallBinaryClassTable(const gsKVL_BINARY_CLASS_TABLE *table) { g_installed = table; }

const gsKVL_BINARY_CLASS_TABLE *gsKvlGetBinaryClassTable() { return g_installed; }
