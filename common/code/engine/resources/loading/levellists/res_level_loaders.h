// The loaders of a level's list files and textures ("cd_list", "dom_list",
// "class_list", "light_list", "light_probe", "mml_config", "pct", "lsa"),
// and the level texture set made from a pak's load list or from a list.
#pragma once

class fioZIP_PAK;
class psSECTION;
class resLOADER;

// A new loader for one of the types above; null for any other type.
resLOADER *resMakeLevelLoader(const char *type);

// The level's textures are the ".pct" tags of the pak's load list (or, in a
// pak without one, its ".pct" entries). Consumes the reference to pak.
void resSetLevelTexturesFromPak(fioZIP_PAK *pak);
// The level's textures are the base names of the section's "texture" array;
// an empty section empties the set (level teardown).
void resSetLevelTexturesFromList(const psSECTION &section);
