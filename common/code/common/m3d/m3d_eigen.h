// Eigenvalues and eigenvectors of symmetric 3x3 matrices (covariances of
// point clouds): an iterative solver (Householder tridiagonalisation, then
// Givens reflections with implicit shifts) and a closed form over the roots
// of the characteristic cubic, with their small helpers.
#pragma once

#include "common/m3d/m3d_v.h"

// Iterative solver. outVectors[k] belongs to outValues[k]; together the three
// form a rotation (determinant +1). sortIncreasing orders the values
// ascending; aggressive iterates until the off-diagonal term is exactly zero.
// Returns the number of iterations (at most 300; the current state is
// returned when that limit is reached).
int m3dSymEigenIterative(float a00, float a01, float a02, float a11, float a12, float a22, bool sortIncreasing,
                         bool aggressive, float outValues[3], m3dV outVectors[3]);

// Closed form. False with the coordinate axes when the cubic has one real
// root (or no consistent orthogonal set could be built).
bool m3dSymEigenClosedForm(float a00, float a11, float a22, float a01, float a02, float a12, m3dV &outVector0,
                           m3dV &outVector1, m3dV &outVector2);

// Real roots of x^3 + a x^2 + b x + c = 0; false (nothing written) when only one is real.
bool m3dCubicRoots(float a, float b, float c, float &out0, float &out1, float &out2);

// Givens reflection parameters of (u, v): cos is never positive; (0, 0) gives (-1, 0).
void m3dGivensCosSin(float u, float v, float &outCos, float &outSin);

// Indices of d0, d1, d2 in increasing order; true when the permutation is even.
bool m3dSortThree(float d0, float d1, float d2, int &outIndex0, int &outIndex1, int &outIndex2);
