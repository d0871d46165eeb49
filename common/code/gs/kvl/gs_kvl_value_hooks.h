// The value hooks over the script game library's own classes: Vector3d,
// Vector2d, Aabb, Color and Transform3d objects, the Promise objects its
// promise maker hands out and the Future objects scripts get for them. The engine start-up installs them with the engine
// script library; tests with stand-in classes install their own.
#pragma once

#include "gs/kvl/gs_kvl_lib.h"

// The hooks as gsKvlInstallGameValueHooks sets them. There is no script
// property-sheet class, so makePsSection stays null (PsSection reads make
// nothing).
gsKVL_VALUE_HOOKS gsKvlGameValueHooks();
void gsKvlInstallGameValueHooks();
// Puts back the empty hooks.
void gsKvlRemoveGameValueHooks();
