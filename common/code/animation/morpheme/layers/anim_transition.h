// Transition requests of animation layers: the record that asks a layer to
// move from its current sequence to a target, the helpers that fill it, and
// the preparation that computes its blend time and start offset.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"

// A sequence: its index in the bank and a sub-index; {-1, -1} is none.
struct animSEQ_ID {
  int32_t index = -1;
  int16_t sub = -1;
  bool operator==(const animSEQ_ID &o) const { return index == o.index && sub == o.sub; }
  bool operator!=(const animSEQ_ID &o) const { return !(*this == o); }
};

// Kinds, as the bank reads them from a transition's "tran" key.
enum : int32_t {
  animTRAN_NONE = 0,
  animTRAN_INTERRUPT = 1,
  animTRAN_WAIT = 2,
  animTRAN_STOP = 3,
  animTRAN_PROPORTIONAL = 4,
  animTRAN_INVERSE = 5,
  animTRAN_CLEARED = 6,
};

struct animTRANSITION_REQUEST {
  float requestedBlend = 0.0f;  // blend time asked for
  int32_t kind = animTRAN_NONE;
  int32_t mismatch = 0;         // 1 when the target list no longer matches
  float startOffset = -1.0f;    // -1 while unset
  int32_t subKind = 2;
  float blendTime = 0.0f;       // result of the preparation
  float rate = 1.0f;
  animSEQ_ID target;
  float tailTime = 0.0f;
  int32_t extra = -1;
  dsARRAY<animSEQ_ID> targetList;
  uint8_t changed = 0;
  uint8_t carried = 0;
};

/*
  animLAYER_CONTROLLER: what the preparation asks of the layer's controller
  (the bank's sequences, their scales and durations).
*/
class animLAYER_CONTROLLER {
public:
  virtual ~animLAYER_CONTROLLER() = default;
  virtual void FillRequest(const animTRANSITION_REQUEST &source, const animSEQ_ID &current,
                           animTRANSITION_REQUEST &out) = 0;
  // Sets flag to false, then scale and flag from the sequence when it has
  // them; leaves scale unchanged for an unknown sequence.
  virtual void GetTransitionScale(const animSEQ_ID &target, float &scale, bool &flag) = 0;
  // The cached 8-bit index of the sequence; -1 for an unknown one.
  virtual int32_t GetSequenceIndex(const animSEQ_ID &target) = 0;
  virtual float GetDuration(const animSEQ_ID &target) = 0;
  // Playback position of a sequence, in the units of its duration.
  virtual float GetPosition(const animSEQ_ID &target) = 0;
};

// Whatever a layer forwards its target to (a blend node, a mirror layer).
class animREQUEST_RECEIVER {
public:
  virtual ~animREQUEST_RECEIVER() = default;
  virtual void ReceiveTarget(const animSEQ_ID &target, animLAYER_CONTROLLER *controller) = 0;
};

// A layer's side of a transition: its current request and its controller.
struct animREQUEST_HOLDER {
  animTRANSITION_REQUEST current;
  animLAYER_CONTROLLER *controller = nullptr;
};

// Filling
void animRequestSetTarget(animTRANSITION_REQUEST &request, const animTRANSITION_REQUEST &source);
void animRequestSetTargetAt(animTRANSITION_REQUEST &request, const animTRANSITION_REQUEST &source);
void animRequestClear(animTRANSITION_REQUEST &request);
void animRequestInit(const animSEQ_ID &target, int32_t subKind, float startOffset, animTRANSITION_REQUEST &out);
const animSEQ_ID &animRequestTarget(const animREQUEST_HOLDER &holder);
void animRequestForward(const animREQUEST_HOLDER &holder, animREQUEST_RECEIVER &receiver);

// Preparation. source may be null (a shared default request stands in);
// expected may be null. False (logged) without a controller.
bool animPrepareTransition(animREQUEST_HOLDER &holder, const animTRANSITION_REQUEST *source,
                           animTRANSITION_REQUEST &out, const dsARRAY<animSEQ_ID> *expected);
