// The math library's start-up. m3dInit adds the library's early start-up
// (the shared gradient noise and its curve, m3d_noise.h) to the platform's,
// so that apInit creates them and apShutdown frees them. The program calls it
// once before apInit; later calls do nothing and return the first result. A
// program that never calls it has no shared noise (m3dSharedNoise is null).
#pragma once

bool m3dInit();
