// The declaration of description classes in the script description library
// (extension ".kvo", resGetKvoDescLibrary): the classes whose native
// descriptions scripts read from description files.
#pragma once

#include "engine/resources/desc/core/ds_desc.h"
#include "kvl/host/kvl_brands.h"

class resDESC_LIBRARY;

// Declares a description class (name, parent name, how to make and copy its
// native description) in the library's class table, which stays sorted by
// name byte-wise. A second declaration of a name keeps the first and answers
// false.
bool kvlGameDeclareDescClass(resDESC_LIBRARY *library, const char *name, const char *parentName,
                             dsDESC_FACTORY create, dsDESC_COPY copy);
