// The backend client's view of the server clock: the offset between the
// server's time and the local UTC clock, learnt from sign-in and environment
// replies, and the shift of local times onto the server's clock.
#pragma once

#include <cstdint>

// Takes the server's time in ms since 1970-01-01 UTC. Stores server - local
// and turns the offset on; 0 means no time is known and turns it off (the
// old offset is kept but no longer applied).
void SkinkServerTimeSet(int64_t serverTimeMs);
// Forgets the offset and turns it off (client start-up and release).
void SkinkServerTimeClear();
// Whether a server time has arrived since the last start-up.
bool SkinkServerTimeKnown();
// t plus the offset while it is on, else t unchanged.
int64_t SkinkServerTimeFromLocal(int64_t localTimeMs);
