// The game's library of prop descriptions: the ".prop" library, named
// "properties", in which code registers the prop classes and from which
// brands load on demand (".prop" files or class library files).
#pragma once

class resDESC_LIBRARY;

// The library, made on first use (and again after the resource managers
// were destroyed). Callers on other threads wait until it is built.
resDESC_LIBRARY *propGetDescLibrary();
