// The members and natives of the built-in classes array, ArrayIterator,
// dict, DictIterator, delegate, EnumIterator and __global, and the member
// indices the compiler and the runtime read after the start.
#pragma once

#include <cstdint>

class kvlCLASS;
class kvlSYSTEM;

// Member indices looked up once the members are bound; -1 before that.
struct kvlBUILTIN_INDICES {
  int32_t arrayGet = -1, arraySet = -1, arrayCount = -1, arrayAdd = -1, arrayPushBack = -1, arrayPopBack = -1;
  int32_t dictGet = -1, dictSet = -1, dictAdd = -1, dictTryGet = -1;
  int32_t delegateCall = -1;
};
const kvlBUILTIN_INDICES &kvlBuiltinIndices();

// Each declares the class's members, binds their natives, installs the
// native hooks of its record and publishes its indices. The iterator class
// of a pair is declared after its collection, whose Iterator member returns
// it.
void kvlDeclareArrayMembers(kvlCLASS &arrayClass, kvlCLASS &iteratorClass);
void kvlDeclareArrayIteratorMembers(kvlCLASS &iteratorClass);
void kvlDeclareDictMembers(kvlCLASS &dictClass, kvlCLASS &iteratorClass);
void kvlDeclareDictIteratorMembers(kvlCLASS &iteratorClass);
void kvlDeclareEnumIteratorMembers(kvlCLASS &enumIteratorClass);
void kvlDeclareDelegateMembers(kvlCLASS &delegateClass);
// __break and __enumToString: members of __global entered as global
// functions of the built-in module (only a live system has them).
void kvlDeclareGlobalMembers(kvlCLASS &globalClass, kvlSYSTEM &system);
