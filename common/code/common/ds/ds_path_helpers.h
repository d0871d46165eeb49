// Path and command-line text helpers used across the engine: joining up to
// four path parts, the last name of a path, and the command line of a child
// process. Pure text work: nothing here touches the file system.
#pragma once

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/ds/ds_wstring.h"

// Joins up to four parts (any may be null). Null, empty and "." parts after
// the first are skipped; one backslash goes between two parts only when the
// text so far does not end with a separator and the next part does not start
// with one. Nothing else is normalised.
dsSTRING dsPathJoin4(const char *first, const char *second, const char *third = nullptr,
                     const char *fourth = nullptr);
dsWSTRING dsWPathJoin4(const char16_t *first, const char16_t *second, const char16_t *third = nullptr,
                       const char16_t *fourth = nullptr);

// The last name of a path, one trailing separator ignored: the text after the
// last separator, else after a drive colon, else the whole path. Paths longer
// than the platform path limit (260 with the terminator) give an empty text.
dsSTRING dsPathGetLastName(const char *path);

// True when name is one plain file or folder name, so that joined to a folder
// it names an entry of that folder and nothing else: not null or empty, not
// "." or "..", no '/' or '\\', no ':' (drive letters and streams), no control
// characters, at most 255 bytes. Every name that reaches a path from
// configuration, the command line or a file is checked with this before it
// is joined.
bool dsPathIsSafeName(const char *name);

// The program text followed by each argument after a space; an argument that
// holds a space is put in double quotes. Quotes and backslashes inside an
// argument are not escaped.
dsSTRING osBuildCommandLine(const char *program, const dsARRAY<dsSTRING> &arguments);
