// Record object factories: a new script object of a record class whose native
// part is a copy of a prepared native record.
#pragma once

#include "kvl/runtime/kvl_object.h"

class backendDATA_CENTER_STAT;
class backendPLAYLIST_STAT;
class kvlCLASS;

// With the class from the record type's class pointer. The out reference is
// reset first and receives the new object (one reference); it stays null
// when the class is not loaded or the object could not be made.
kvlOBJ_REF &kvlMakeRecordObj(kvlOBJ_REF &out, const backendDATA_CENTER_STAT &record);
kvlOBJ_REF &kvlMakeRecordObj(kvlOBJ_REF &out, const backendPLAYLIST_STAT &record);

// The same with the class given by the caller (null gives a null out).
kvlOBJ_REF &kvlMakeRecordObjOfClass(kvlOBJ_REF &out, kvlCLASS *cls, const backendDATA_CENTER_STAT &record);
kvlOBJ_REF &kvlMakeRecordObjOfClass(kvlOBJ_REF &out, kvlCLASS *cls, const backendPLAYLIST_STAT &record);
