// The application's parts of the engine start-up table: the job managers,
// the application window, the resource services, messages, the
// configuration manager, the engine script library and the activation,
// installed into the table's step registry by name.
#pragma once

// Installs the steps (again: the last installation wins); the module
// start-up list calls it just before the engine start-up table runs.
void gsInstallAppEngineSteps();

// The table's script system step: the game library's value hooks, then the
// engine script library, and the start of the script frame added to the
// frame's process pass. Done undoes it.
bool gsKvlSystemStepInit();
void gsKvlSystemStepDone();
// The start of a script frame: the asynchronous requests queued since the
// last one run and their futures complete, in the order they were made.
void gsKvlScriptFrameStart();
