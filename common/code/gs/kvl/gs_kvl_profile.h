// The script profiling entry points: the profile events logger with its step
// classes, the stopwatch class and the profiler globals scripts call to mark
// their work. The globals record nothing in this engine; they keep their
// argument checks and fixed answers so scripts that call them run unchanged.
#pragma once

// Registers the logger, step and stopwatch classes and binds the entry points
// (false, logged, when the script system is not running); shutdown removes
// them all.
bool gsKvlProfileInit();
void gsKvlProfileDone();
