// The script description library (extension ".kvo") and the declaration of
// description classes in it: the classes whose native descriptions scripts
// read from description files.
#pragma once

#include "engine/resources/desc/core/ds_desc.h"

class resDESC_LIBRARY;

// The ".kvo" library, made on first use; lives until kvlGameDescLibraryDestroy.
resDESC_LIBRARY *kvlGameDescLibrary();
void kvlGameDescLibraryDestroy();

// Declares a description class (name, parent name, how to make and copy its
// native description) in the library's class table, which stays sorted by
// name byte-wise. A second declaration of a name keeps the first and answers
// false.
bool kvlGameDeclareDescClass(resDESC_LIBRARY *library, const char *name, const char *parentName,
                             dsDESC_FACTORY create, dsDESC_COPY copy);
