// Whole-file locks between the openers of one file, in this process or
// another: a writer that must own a file (a log being truncated and written)
// takes the lock, and a second opener learns the file is in use.
#pragma once

// Takes an exclusive lock on the file behind an open descriptor, without
// waiting. False when another open of the file (another handle in this
// process or another process) holds it, or the descriptor is not valid. The
// lock lasts until the descriptor is closed.
bool platFsTryLockExclusive(int fd);
