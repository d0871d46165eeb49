// Script values of backend results.
#include "backend/backend_script_values.h"

#include "backend/backend_record_converters.h"
#include "backend/backend_record_factory.h"
#include "backend/backend_record_stats.h"
#include "backend/client/skink_playlist_stats.h"
#include "kvl/runtime/kvl_runtime.h"

kvlVAL kvlValueFromBool(const uint8_t *value) {
  kvlVAL out;
  out.SetBoolByte(value ? *value : 0);
  return out;
}

kvlVAL kvlValueFromBackendObject(const DataCenterStat &record) {
  backendDATA_CENTER_STAT converted;
  gsBackendDataToScript(converted, record);
  kvlOBJ_REF object;
  kvlMakeRecordObj(object, converted);
  kvlVAL out;
  out.SetObjRef(object);
  return out;  // the converted record drops its array reference here
}

kvlVAL kvlValueFromBackendArray(const dsARRAY<DataCenterStat> &records) {
  kvlCLASS *elementClass = backendDataCenterStatClass().Get();
  kvlTYPE_INFO elementType;
  elementType.InitClass(elementClass);
  kvlOBJ_REF arrayRef = kvlArrayCreateOfType(elementType);
  elementType.Destroy();

  if (kvlARRAY *array = kvlArrayFromRef(arrayRef)) {
    for (const DataCenterStat &record : records) {
      backendDATA_CENTER_STAT converted;
      gsBackendDataToScript(converted, record);
      kvlOBJ_REF object;
      kvlMakeRecordObjOfClass(object, elementClass, converted);
      kvlVAL value;
      value.SetObjRef(object);
      array->PushBack(value);
    }
  }
  kvlVAL out;
  out.SetObjRef(arrayRef);
  return out;
}
