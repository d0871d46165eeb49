// The subtitle settings of the game: per subtitle id and per category,
// whether the speaker is a human and whether the subtitle is shown, with a
// default for everything else. Read once from "subtitles.ps".
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_strid.h"

class psSECTION;

// One setting; ids are interned texts compared by handle.
struct gsSUBTITLE_ENTRY {
  dsSTRID id;
  bool isHuman = false;
  bool showSubtitles = false;
};

/*
  gsSUBTITLES: one process-wide instance, made by the engine start-up step
  and freed by its shut-down part. The entry arrays are sorted by the id's
  handle and hold each id once (the first section of an id wins).
*/
class gsSUBTITLES {
public:
  // The start-up step: makes the process-wide object and reads
  // "subtitles.ps" into it. True when no object existed before.
  static bool Init();
  // Frees the process-wide object; nothing when there is none.
  static void Done();
  static gsSUBTITLES *Get();

  // Reads the "subtitles", "categories" and "default" parts of a sheet; a
  // null sheet or missing parts leave the arrays empty and the default
  // record empty.
  void ReadFrom(const psSECTION &sheet);

  // Lookup: null when the id has no entry.
  const gsSUBTITLE_ENTRY *FindSubtitle(dsSTRID id) const;
  const gsSUBTITLE_ENTRY *FindCategory(dsSTRID id) const;

  dsARRAY<gsSUBTITLE_ENTRY> subtitles;
  dsARRAY<gsSUBTITLE_ENTRY> categories;
  gsSUBTITLE_ENTRY defaults;
  bool enabled = false;
  bool shownEnabled = false;
};
