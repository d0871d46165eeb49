// Deferred script member calls.
#include "gs/kvl/gs_kvl_post_call.h"

#include "common/ds/ds_deferred_call.h"
#include "kvl/runtime/kvl_object.h"
#include "kvl/runtime/kvl_value.h"

namespace {

kvlOBJECT *Live(kvlOBJECT *object) { return object && !object->IsDisposed() ? object : nullptr; }

// Runs on the script thread: the reference is taken only while the call runs.
void Call(kvlOBJECT *object, int32_t memberIndex, int32_t argc, kvlVAL *args) {
  if (!object || object->IsDisposed()) return;
  const kvlOBJ_REF held = kvlObjRefMake(object);
  kvlVAL result;
  object->CallFunction(memberIndex, argc, args, &result);
}

}  // namespace

void gsKvlPostMemberCall(dsDEFERRED_CALL_QUEUE &queue, kvlOBJECT *object, int32_t memberIndex) {
  dsDEFERRED_CALL_WRITER w;
  queue.BeginCall(w, [](dsDEFERRED_CALL_READER &r, int32_t) {
    kvlOBJECT *target = nullptr;
    int32_t index = -1;
    if (!r.ReadValue(target) || !r.ReadValue(index)) return;
    Call(target, index, 0, nullptr);
  });
  w.WriteValue(Live(object));
  w.WriteValue(memberIndex);
  w.End();
}

void gsKvlPostMemberCall(dsDEFERRED_CALL_QUEUE &queue, kvlOBJECT *object, int32_t memberIndex, bool value) {
  dsDEFERRED_CALL_WRITER w;
  queue.BeginCall(w, [](dsDEFERRED_CALL_READER &r, int32_t) {
    kvlOBJECT *target = nullptr;
    int32_t index = -1;
    uint8_t flag = 0;
    if (!r.ReadValue(target) || !r.ReadValue(index) || !r.ReadValue(flag)) return;
    kvlVAL arg;
    arg.SetBool(flag != 0);
    Call(target, index, 1, &arg);
  });
  w.WriteValue(Live(object));
  w.WriteValue(memberIndex);
  w.WriteValue(uint8_t(value ? 1 : 0));
  w.End();
}
