// The members of the built-in `object` class, the root of every script class:
// IsKindOf, GetClassName, ToString and Dispose, with their natives, and the
// published member indices of ToString and Dispose.
#pragma once

#include <cstdint>

class kvlCLASS;

// Declares and binds the four members on the system's object class.
void kvlDeclareObjectMembers(kvlCLASS &objectClass);
// Member indices of "ToString" and "Dispose" (the same in every class, as
// inherited members keep their index); -1 before the object class exists.
int32_t kvlObjectToStringIndex();
int32_t kvlObjectDisposeIndex();
