// The packages to mount at start-up, as the configuration names them: their
// folder and three name lists, mounted boot first, then initial, then the
// rest.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"

class dsJSON;

struct resPAK_LIST_SETTINGS {
  dsSTRING path;              // folder of the packages ("Preload.pathPaks")
  dsARRAY<dsSTRING> boot;     // isBoot set and isInitial clear
  dsARRAY<dsSTRING> initial;  // isInitial set
  dsARRAY<dsSTRING> other;
};

// Fills settings from "Preload.pathPaks" and "Preload.paks". False when the
// list is not an array or an element is not an object with a string "name";
// the names read before the bad element stay.
bool resGetPakListSettings(resPAK_LIST_SETTINGS &settings);
// The same from given values (the configuration's, or a test's).
bool resReadPakListSettings(const dsSTRING &path, const dsJSON &paks, resPAK_LIST_SETTINGS &settings);
