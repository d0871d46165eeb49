// The file-system functions scripts call: parts of paths, existence, sizes
// and their text, listing, making, deleting, copying and moving, streams over
// files and memory, and whole text files in the user's sandbox. Every
// function that reaches the disk acts only inside the user's sandbox or the
// game's data folders (ap_script_paths.h); any other path is refused with a
// script error.
#pragma once

#include <cstdint>

#include "common/ds/ds_string.h"

class kvlSYSTEM;

// Results of delete, copy and move.
enum kvlFILE_RESULT : int32_t {
  kvlFILE_DONE = 0,
  kvlFILE_DESTINATION_EXISTS = 1,   // and overwriting was not asked for
  kvlFILE_MAKE_DIRECTORY_FAILED = 2,
  kvlFILE_COPY_FAILED = 3,
  kvlFILE_DELETE_FAILED = 4,        // logged on "file/delete"
  kvlFILE_SOURCE_MISSING = 5,
  kvlFILE_SOURCE_IS_DIRECTORY = 6,
  kvlFILE_DESTINATION_IS_DIRECTORY = 7,
  kvlFILE_DESTINATION_DIR_IS_FILE = 8,
  kvlFILE_REFUSED = 9,              // a path outside the sandbox and the data folders
};

// The parts of a path: '\' and '/' both separate.
dsSTRING kvlPathFileName(const dsSTRING &path);   // after the last separator, else after a drive's ':'
dsSTRING kvlPathBaseName(const dsSTRING &path);   // the file name cut at its last '.'
dsSTRING kvlPathDirectory(const dsSTRING &path);  // up to and including the last separator; "" without one

// The size of a file or of everything below a directory, 64-bit; -1 for a
// file that cannot be opened.
int64_t kvlPathSize(const char *path);
// "%f %s": the size scaled by 1024 up to "Tb" with its unit ("bytes", "Kb",
// "Mb", "Gb", "Tb").
dsSTRING kvlSizeText(int64_t bytes);

// The operations behind the script functions, without the path check.
int32_t kvlFileDelete(const char *path);
int32_t kvlFileCopy(const char *source, const char *destination, bool overwrite);
int32_t kvlFileMove(const char *source, const char *destination, bool overwrite);
bool kvlMakeDirectory(const char *path, bool replace);

// The twenty global functions of the file-system step, in its order.
void kvlFileNativesRegister(kvlSYSTEM &system);
void kvlFileNativesUnregister(kvlSYSTEM &system);
