// How descriptions reach new script objects: the object hook of an object
// made from a description, and the default description a class applies to
// each of its new objects (given as a description, or by a name looked up
// in the ".kvo" library on first use).
#pragma once

#include "kvl/runtime/kvl_class.h"

class gsDESC_OBJECT;

// The object hook of an object made from desc: applies the description,
// then the callables the classes keep for their new objects (the nearest
// class up the chain that has any). Never fails the creation.
kvlCREATE_HOOK gsKvlDescBindingInitialiser(gsDESC_OBJECT *desc);
// Applies desc to an object; the answer is the description hook's.
kvlCREATE_HOOK gsKvlDescBindingCallable(gsDESC_OBJECT *desc);
// Looks the description named name up in the ".kvo" library on its first
// call and keeps it; then applies it as gsKvlDescBindingCallable does. A
// name that finds nothing applies nothing and is looked up again next time.
kvlCREATE_HOOK gsKvlNamedDescCallable(const char *name);

// A class's default description. kvlClassSetDefaultDesc replaces the one in
// place; the IfNone form and kvlClassSetDefaultDescName keep a default that
// is set already (and answer false then).
void kvlClassSetDefaultDesc(kvlCLASS *cls, gsDESC_OBJECT *desc);
bool kvlClassSetDefaultDescIfNone(kvlCLASS *cls, gsDESC_OBJECT *desc);
bool kvlClassSetDefaultDescName(kvlCLASS *cls, const char *name);

// Installed by the description start-up step, removed by its teardown: the
// script host's brands become default descriptions of their classes, and
// the binary description loader reads its class table through this layer
// and ends with the pass over pending static members.
void gsKvlDescBindingHooksInstall();
void gsKvlDescBindingHooksRemove();
