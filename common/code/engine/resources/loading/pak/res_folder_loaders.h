// The loaders of the resource types that are whole folders or lists of a
// level or of the packaged project, registered together at start-up.
#pragma once

#include <cstdint>

// The seventeen type names, in the order they are registered.
extern const char *const resFOLDER_LOADER_TYPES[17];

// Registers one new loader per type, each replacing (and destroying) any
// earlier loader of its name. The level's lists, textures and resource
// lists get their loaders (levellists/); "geom_dbg", "tpl_data" and
// "light_list" accept any file and load nothing. The others read formats that their own
// modules parse: until a module installs its loader (by registering it under
// the same name afterwards), a load of such a type fails with a message that
// names the type, so a missing reader is never taken for a loaded resource.
void resRegisterFolderLoaders();
