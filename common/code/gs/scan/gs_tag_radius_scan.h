// The tagged-object radius scan: the objects that carry a script tag and lie
// within a radius of an actor, nearest first. The query core runs on any
// thread; the result reaches the script through a deferred call.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/m3d/m3d_v.h"
#include "kvl/runtime/kvl_object.h"

class dsDEFERRED_CALL_QUEUE;

/*
  gsTAG_SCAN_WORLD: what the scan needs of the tag manager and the actor
  model. The script tag manager and the scanner family implement it; the
  answers must be safe to give from the thread the scan runs on.
*/
class gsTAG_SCAN_WORLD {
public:
  virtual ~gsTAG_SCAN_WORLD() = default;
  // Appends every object registered under the tag.
  virtual void CollectTagged(const dsSTRING &tag, dsARRAY<kvlOBJECT *> &out) const = 0;
  // The origin's position (its tracker's translation); false when the object
  // is not a live actor of the kind the scan accepts.
  virtual bool GetOriginPosition(kvlOBJECT *origin, m3dV &out) const = 0;
  // A candidate's position, false when it has no position-bearing component.
  virtual bool GetPosition(kvlOBJECT *candidate, m3dV &out) const = 0;
};

// The tagged objects within radius of the origin (squared distance at most
// radius squared), nearest first; equal distances in no defined order. out
// is replaced. False (out empty) when the origin is refused.
bool gsTagRadiusQuery(const gsTAG_SCAN_WORLD &world, kvlOBJECT *origin, const dsSTRING &tag, float radius,
                      dsARRAY<kvlOBJECT *> &out);

/*
  gsTAG_RADIUS_SCAN: one request. The script starts it; the frame task
  machinery runs it once; the result lands through the deferred-call queue
  on the script thread, where GetResults reads it. A requester disposed
  before the result lands receives nothing.
*/
class gsTAG_RADIUS_SCAN {
public:
  gsTAG_RADIUS_SCAN(const kvlOBJ_REF &requester, const kvlOBJ_REF &origin, const dsSTRING &tag, float radius);

  // Task control (the frame task's active state)
  void Start() { active_ = true; }
  bool IsActive() const { return active_; }
  // The task body: query, post the result with the scanner stamp, stop. The
  // scan must outlive the queue's next Execute.
  void Run(const gsTAG_SCAN_WORLD &world, dsDEFERRED_CALL_QUEUE &queue, uint32_t stamp);

  // Results (script thread)
  bool HasResult() const { return delivered_; }
  uint32_t GetStamp() const { return stamp_; }
  // A new script array of the found objects in scan order.
  kvlOBJ_REF GetResults() const;

private:
  void Deliver(const kvlOBJECT *const *objects, int32_t count, uint32_t stamp);

  uint8_t pending_ = 1;
  bool active_ = false;
  bool delivered_ = false;
  kvlOBJ_REF requester_;
  kvlOBJ_REF origin_;
  dsSTRING tag_;
  float radius_;
  uint32_t stamp_ = 0;
  dsARRAY<kvlOBJ_REF> results_;
};
