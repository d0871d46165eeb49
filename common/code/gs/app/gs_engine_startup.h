// The application's parts of the engine start-up table: the job managers,
// the application window, the resource services, messages, the
// configuration manager, the script date and time classes and the
// activation, installed into the table's step registry by name.
#pragma once

// Installs the steps (again: the last installation wins); the module
// start-up list calls it just before the engine start-up table runs.
void gsInstallAppEngineSteps();
