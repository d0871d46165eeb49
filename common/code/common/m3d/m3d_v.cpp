// m3dV is header-only so far; this unit checks the header compiles on its own.
#include "common/m3d/m3d_v.h"
