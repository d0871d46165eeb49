// The graphics side of the client's start-up: the start-up step gsVideoInit
// (driver list, driver choice, the device, the loading message pump and the
// key forwarding to the loading screen), the device creation and release
// that re-initialisation repeats, and the step's shut-down.
#pragma once

// The step of the engine start-up table: false after one error line; what it
// had brought up is taken down again before it returns.
bool gsVideoInit();
void gsVideoDone();
// Selects the output, creates the device on the render thread; false (and
// the device released) when it could not be made.
bool gsRenderDriverInit();
void gsRenderDriverRelease(bool final);
// Releases and re-creates the device; does nothing while the loading pump runs.
bool gsVideoReinit();

// Installs gsVideoInit into the engine start-up table.
void gsInstallVideoEngineSteps();
