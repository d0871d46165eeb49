// The JSON converters of the math value classes: Vector3d as [x, y, z] and
// Transform3d as the 16 floats of its matrix, row by row.
#pragma once

// Registers both in the converter registry (kvlJsonConverterRegister).
void kvlGameJsonMathConvertersRegister();
