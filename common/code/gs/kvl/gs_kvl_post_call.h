// Posting a script member call to the deferred-call queue: for natives that
// run outside the script thread, or that must not re-enter scripts.
#pragma once

#include <cstdint>

class dsDEFERRED_CALL_QUEUE;
class kvlOBJECT;

// Appends a call of the object's member (by index) with no argument, or with
// one bool. The queue holds no reference: the object's class must destroy its
// objects on the deferred path, so the pointer stays valid until the queue
// runs. A disposed object is posted as null and the call then does nothing;
// so does one disposed before the queue runs.
void gsKvlPostMemberCall(dsDEFERRED_CALL_QUEUE &queue, kvlOBJECT *object, int32_t memberIndex);
void gsKvlPostMemberCall(dsDEFERRED_CALL_QUEUE &queue, kvlOBJECT *object, int32_t memberIndex, bool value);
