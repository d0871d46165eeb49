// The atomic helpers are header-only; this unit keeps the ap library non-empty
// and checks the header compiles on its own.
#include "common/ap/threads/ap_atomic.h"
