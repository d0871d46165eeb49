// The swarm-sound prop: its description class in the ".prop" library and
// the start-up step that registers it.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "engine/resources/desc/core/ds_desc.h"

/*
  qdmPROP_SWARM_SOUND_DESC: the "prop_swarm_sound" description: a list of
  16-bit values and three 16-byte values beside the prop description it
  derives from. Copies carry all of them; saved data carries the class
  version and is refused when the version differs.
*/
class qdmPROP_SWARM_SOUND_DESC : public dsDESC {
public:
  static constexpr int32_t kClassVersion = 0;

  const char *GetTypeName() const override { return "prop_swarm_sound"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  bool ReadBin(apSTREAM &stream) override;

  dsARRAY<uint16_t> values;
  uint8_t blocks[3][16] = {};
};

// Asks to bind the sound-instance class, registers "prop_swarm_sound"
// (parent "prop_base") in the ".prop" library unless it is there, then asks
// to bind the manager's class and hooks the swarm sounds' event queue into
// the frame (the prop class alone without a script system). Always true.
// Done unhooks the queue, removes both binders and forgets the classes.
bool qdmSwarmSoundInit();
void qdmSwarmSoundDone();
