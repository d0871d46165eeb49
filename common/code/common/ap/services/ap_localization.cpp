// The installed localization implementation and its forwarding entry points.
#include "common/ap/services/ap_localization.h"

#include "common/ap/log/ap_log.h"

namespace {
apLOCALIZER *gLocalizer = nullptr;
}

apLOCALIZER *apGetLocalizer() { return __atomic_load_n(&gLocalizer, __ATOMIC_ACQUIRE); }

void apSetLocalizer(apLOCALIZER *impl) { __atomic_store_n(&gLocalizer, impl, __ATOMIC_RELEASE); }

void apUnsetLocalizer(apLOCALIZER *impl) {
  apLOCALIZER *expected = impl;
  __atomic_compare_exchange_n(&gLocalizer, &expected, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

const char16_t *GetLocalizedStrUnicode(const char *id, int32_t, int32_t a, int32_t b) {
  if (!id) {
    apLOG(apLOG_LEVEL_ERROR, "engine/ap/localization", "NULL id passed to GetLocalizedStrUnicode");
    return nullptr;
  }
  if (apLOCALIZER *impl = apGetLocalizer()) return impl->GetLocalizedStrUnicode(id, a, b);
  apLOG(apLOG_LEVEL_ERROR, "engine/ap/localization", "Couldnt localize str <%s>: L10N impl is NULL", id);
  return nullptr;
}

bool apLocalizeInto(const char16_t *text, char16_t *buffer, int32_t size, uint8_t flag) {
  if (apLOCALIZER *impl = apGetLocalizer()) return impl->LocalizeInto(text, buffer, size, flag);
  apLOG(apLOG_LEVEL_ERROR, "engine/ap/localization", ": L10N impl is NULL");
  return false;
}
