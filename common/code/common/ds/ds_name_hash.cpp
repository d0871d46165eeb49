// kvlNameHash is header-only; this unit checks the header compiles on its own.
#include "common/ds/ds_name_hash.h"

static_assert(kvlNameHash("") == kvlNameHash("", 0));
