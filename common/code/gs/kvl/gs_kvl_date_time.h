// DateTime, the script class of a point in time: its native part, its class
// binder and the making of DateTime objects from native time values.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
struct kvlOBJECT_INIT;

// Scripts name the class "DateTime"; its binder is registered under this hash.
constexpr uint32_t gsKVL_DATE_TIME_CLASS_HASH = kvlNameHash("DateTime");

/*
  gsKVL_DATE_TIME: the native part of a DateTime object, held in place in
  the object's host block: milliseconds since 1970-01-01 00:00:00 UTC,
  unsigned, so times before 1970 wrap to very large values (scripts compare
  DateTimes unsigned). Owns nothing.
*/
class gsKVL_DATE_TIME : public kvlNATIVE_HOST {
public:
  explicit gsKVL_DATE_TIME(uint64_t value = 0) : ms(value) {}

  uint64_t ms;
};

// Start-up and shutdown
// Registers the DateTime binder with the live script system (false, logged,
// when there is none); shutdown removes it and releases the class pointer.
bool gsKvlDateTimeInit();
void gsKvlDateTimeDone();

// The binder: keeps the class in its weak pointer and installs the native
// hooks (a zero time, 16 bytes aligned to 8) and the object-created hook.
void gsKvlDateTimeBind(kvlCLASS &cls);
// The loaded DateTime class, empty while it is not loaded.
dsWEAK_PTR<kvlCLASS> &gsKvlDateTimeClass();

// Making DateTime objects
// Fills an object initialiser whose native part holds the given time.
void kvlDateTimeInit(kvlOBJECT_INIT &init, uint64_t ms);
// A new DateTime object holding the time, with one reference for the caller;
// null when DateTime is not loaded or the object could not be made.
kvlOBJ_REF gsMakeTimeObject(int64_t ms);
