// The math value classes of the game library and their global functions:
// one registration step for the math start-up, and its teardown.
#pragma once

// Registers Vector3d, Vector2d, Rectangle, Quaternion, Transform3d, Color,
// Aabb and Obb with the vector, quaternion and transform functions, and the
// object pools of Vector2d, Vector3d and Transform3d as they load. False,
// logged, without a script system.
bool kvlGameMathBindingsInit();
// Removes the class binders, clears the classes' weak handles and releases
// the three pools.
void kvlGameMathBindingsDone();
