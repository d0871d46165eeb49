// DateTime and TimeInterval, the script classes of a point in time and of a
// span: their native parts, binders, members and global functions, the
// making of objects from native values, and the bit-stream packing of
// TimeInterval values.
#pragma once

#include <cstdint>

#include "common/ds/ds_name_hash.h"
#include "common/ds/ds_weak_ref.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

class kvlCLASS;
class dsBIT_STREAM;
struct kvlOBJECT_INIT;

// Scripts name the class "DateTime"; its binder is registered under this hash.
constexpr uint32_t gsKVL_DATE_TIME_CLASS_HASH = kvlNameHash("DateTime");
constexpr uint32_t gsKVL_TIME_INTERVAL_CLASS_HASH = kvlNameHash("TimeInterval");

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

/*
  gsKVL_TIME_INTERVAL: the native part of a TimeInterval object: a span in
  milliseconds, signed. Owns nothing.
*/
class gsKVL_TIME_INTERVAL : public kvlNATIVE_HOST {
public:
  explicit gsKVL_TIME_INTERVAL(int64_t value = 0) : ms(value) {}

  int64_t ms;
};

// Start-up and shutdown
// Registers the DateTime and TimeInterval binders and the fifteen global
// functions with the live script system (false, logged, when there is none);
// shutdown removes them and releases the class pointers.
bool gsKvlDateTimeInit();
void gsKvlDateTimeDone();

// The binder: keeps the class in its weak pointer and installs the native
// hooks (a zero time, 16 bytes aligned to 8) and the object-created hook.
void gsKvlDateTimeBind(kvlCLASS &cls);
// The loaded DateTime class, empty while it is not loaded.
dsWEAK_PTR<kvlCLASS> &gsKvlDateTimeClass();

void gsKvlTimeIntervalBind(kvlCLASS &cls);
dsWEAK_PTR<kvlCLASS> &gsKvlTimeIntervalClass();

// Making DateTime objects
// Fills an object initialiser whose native part holds the given time.
void kvlDateTimeInit(kvlOBJECT_INIT &init, uint64_t ms);
// A new DateTime object holding the time, with one reference for the caller;
// null when DateTime is not loaded or the object could not be made.
kvlOBJ_REF gsMakeTimeObject(int64_t ms);
// A new TimeInterval object holding the span; null when the class is not loaded.
kvlOBJ_REF gsMakeTimeIntervalObject(int64_t ms);

// Calendar operations
// Sets the local calendar time (the daylight-saving flag of 1970-01-01 local
// time), milliseconds 0. False, and the time left as it was, when the
// calendar time cannot be represented.
bool gsKvlDateTimeSet(gsKVL_DATE_TIME &time, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second);
// ms / 1000 for a script int: times past the int range (2038 onwards) read as
// the largest int rather than wrapping to a negative second.
int32_t gsKvlDateTimeEpochSeconds(uint64_t ms);

// Packing
// A TimeInterval packs as "state" (4 bits: bit 0 set for a value >= 0, bits
// 1-3 the byte count of the magnitude) and "interval" (that many bytes of
// |value|). Magnitudes of 2^56 ms and more do not fit the count and are
// refused (false, the stream's write error set). DateTime values pack in the
// same form (never negative), with the same limit.
bool gsKvlTimeIntervalPack(dsBIT_STREAM &stream, int64_t value);
bool gsKvlTimeIntervalUnpack(dsBIT_STREAM &stream, int64_t &value);
bool gsKvlDateTimePack(dsBIT_STREAM &stream, uint64_t value);
bool gsKvlDateTimeUnpack(dsBIT_STREAM &stream, uint64_t &value);
// The script-value forms: the object's ms is packed, or the unpacked value is
// stored in the object; false for a null or detached object.
bool gsKvlTimeIntervalPackValue(dsBIT_STREAM &stream, const kvlVAL &value);
bool gsKvlTimeIntervalUnpackValue(dsBIT_STREAM &stream, kvlVAL &value);
