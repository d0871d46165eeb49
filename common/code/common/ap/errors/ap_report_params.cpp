// The report parameter list.
#include "common/ap/errors/ap_report_params.h"

#include <cstring>

#include "common/ap/log/ap_log.h"

apREPORT_PARAM *apREPORT_PARAMS::Next(const char *name, int32_t nameLength) {
  if (count_ >= kSlots) {
    apLOG(apLOG_LEVEL_ERROR, "ap/errors", "Report parameters are full (%d): '%s' dropped", kSlots, name ? name : "");
    return nullptr;
  }
  apREPORT_PARAM &p = slots_[count_++];
  p.name = name;
  p.nameLength = nameLength;
  return &p;
}

bool apREPORT_PARAMS::SetString(const char *name, int32_t nameLength, const dsSTRING &value) {
  apREPORT_PARAM *p = Next(name, nameLength);
  if (!p) return false;
  p->kind = apREPORT_PARAM_STRING;
  p->text = value;
  return true;
}

bool apREPORT_PARAMS::SetInt(const char *name, int32_t nameLength, int32_t value) {
  apREPORT_PARAM *p = Next(name, nameLength);
  if (!p) return false;
  p->kind = apREPORT_PARAM_INT;
  p->intValue = value;
  return true;
}

const apREPORT_PARAM *apREPORT_PARAMS::Find(const char *name) const {
  size_t n = strlen(name);
  for (int32_t i = 0; i < count_; ++i) {
    const apREPORT_PARAM &p = slots_[i];
    size_t len = p.nameLength < 0 ? strlen(p.name) : size_t(p.nameLength);
    if (len == n && memcmp(p.name, name, n) == 0) return &p;
  }
  return nullptr;
}

void apREPORT_PARAMS::Clear() {
  for (int32_t i = 0; i < count_; ++i) slots_[i] = apREPORT_PARAM();
  count_ = 0;
}
