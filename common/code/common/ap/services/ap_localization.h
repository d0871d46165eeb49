// Localization access: the one process-wide pointer to the object that owns
// the loaded language string tables, and the entry points that forward to it.
#pragma once

#include <cstdint>

// Interface of the localization implementation. Its destructor is expected
// to call apUnsetLocalizer(this).
class apLOCALIZER {
public:
  virtual ~apLOCALIZER() = default;
  virtual const char16_t *GetLocalizedStrUnicode(const char *id, int32_t a, int32_t b) = 0;
  virtual bool LocalizeInto(const char16_t *text, char16_t *buffer, int32_t size, uint8_t flag) = 0;
};

apLOCALIZER *apGetLocalizer();
void apSetLocalizer(apLOCALIZER *impl);
// Clears the pointer only when it points at impl.
void apUnsetLocalizer(apLOCALIZER *impl);

// The localized text of an id, or null (logged) for a null id or when no
// implementation is installed. x is accepted and not used.
const char16_t *GetLocalizedStrUnicode(const char *id, int32_t x, int32_t a, int32_t b);
bool apLocalizeInto(const char16_t *text, char16_t *buffer, int32_t size, uint8_t flag);
