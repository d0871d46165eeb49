// Transition request helpers and the preparation of a transition.
#include "animation/morpheme/layers/anim_transition.h"

#include <algorithm>

#include "common/ap/log/ap_log.h"

void animRequestSetTarget(animTRANSITION_REQUEST &request, const animTRANSITION_REQUEST &source) {
  request.target = source.target;
  request.subKind = 2;
  request.startOffset = 0.0f;
  request.kind = animTRAN_WAIT;
  request.extra = -1;
  request.rate = 1.0f;
  request.targetList.Resize(0);
  request.carried = 0;
}

void animRequestSetTargetAt(animTRANSITION_REQUEST &request, const animTRANSITION_REQUEST &source) {
  request.target = source.target;
  request.extra = source.extra;
  request.subKind = 2;
  request.startOffset = 0.0f;
  request.rate = 1.0f;
  request.targetList.Resize(0);
  request.carried = 0;
}

void animRequestClear(animTRANSITION_REQUEST &request) {
  request.target = animSEQ_ID{};
  request.kind = animTRAN_CLEARED;
}

void animRequestInit(const animSEQ_ID &target, int32_t subKind, float startOffset, animTRANSITION_REQUEST &out) {
  out.target = target;
  out.subKind = subKind;
  out.startOffset = startOffset;
  out.kind = animTRAN_NONE;
}

const animSEQ_ID &animRequestTarget(const animREQUEST_HOLDER &holder) { return holder.current.target; }

void animRequestForward(const animREQUEST_HOLDER &holder, animREQUEST_RECEIVER &receiver) {
  receiver.ReceiveTarget(holder.current.target, holder.controller);
}

namespace {
const animTRANSITION_REQUEST &DefaultRequest() {
  static const animTRANSITION_REQUEST request;
  return request;
}

bool ListsDiffer(const dsARRAY<animSEQ_ID> &a, const dsARRAY<animSEQ_ID> &b) {
  if (a.Length() != b.Length()) return true;
  for (int32_t i = 0; i < a.Length(); ++i)
    if (a[i] != b[i]) return true;
  return false;
}
}  // namespace

bool animPrepareTransition(animREQUEST_HOLDER &holder, const animTRANSITION_REQUEST *sourceIn,
                           animTRANSITION_REQUEST &out, const dsARRAY<animSEQ_ID> *expected) {
  animLAYER_CONTROLLER *ctl = holder.controller;
  if (!ctl) {
    apLOG(apLOG_LEVEL_ERROR, "anim", "Transition prepared on a layer without a controller");
    return false;
  }
  const animTRANSITION_REQUEST &source = sourceIn ? *sourceIn : DefaultRequest();
  animTRANSITION_REQUEST &cur = holder.current;

  out.target = cur.target;
  out.extra = cur.extra;
  out.startOffset = -1.0f;
  ctl->FillRequest(source, cur.target, out);

  // A cleared layer asked for what it already had keeps its request.
  if (cur.kind == animTRAN_CLEARED && (out.target == source.target || out.target.index == -1)) {
    out = cur;
    return true;
  }

  float scale = 1.0f;
  bool flag = false;
  ctl->GetTransitionScale(out.target, scale, flag);
  if (out.target != cur.target && out.target.index != -1 &&
      ((source.target.index != -1 && source.target.index != ctl->GetSequenceIndex(out.target)) || flag)) {
    out.target = cur.target;
    scale = 1.0f;
    ctl->GetTransitionScale(out.target, scale, flag);
  }

  float carry = 0.0f;
  if (out.target == cur.target) {
    out.subKind = cur.subKind;
    out.targetList = cur.targetList;
    out.carried = cur.carried;
    out.rate = cur.rate;
    carry = cur.startOffset;
    cur.startOffset = -1.0f;
    cur.targetList.Resize(0);
    cur.carried = 0;
    if (cur.subKind == 4 || cur.subKind == 5) cur.subKind = 1;
  }

  if (out.kind == animTRAN_STOP) {
    out.kind = animTRAN_WAIT;
    out.subKind = 1;
  }
  if (cur.kind == animTRAN_INTERRUPT || cur.kind == animTRAN_WAIT) out.kind = cur.kind;

  if (out.kind == animTRAN_WAIT && (out.targetList.Length() > 0 || expected)) {
    bool mismatch = expected ? ListsDiffer(out.targetList, *expected)
                             : out.targetList[0] == source.target;
    if (mismatch) {
      out.changed = 1;
      out.kind = animTRAN_INTERRUPT;
      out.mismatch = 1;
    }
  }

  // A sequence of zero or negative length puts no upper limit on the blend
  // instead of dividing by it.
  const float d = ctl->GetDuration(out.target);
  const bool bounded = d > 0.0f;
  const float ratio = bounded ? scale / d : 0.0f;
  const float x = out.requestedBlend;
  if (x < 0.000001f) {
    out.blendTime = 0.05f;
    out.tailTime = 0.16f;
  } else if (x < 0.01f) {
    out.blendTime = 0.05f;
    out.tailTime = 0.008f;
  } else {
    out.blendTime = std::max(x, (bounded && ratio > 0.4f) || !bounded ? 0.1f : 0.15f);
    if (bounded && out.blendTime > ratio * 0.5f) {
      out.blendTime = ratio * 0.5f;
      out.tailTime = 0.01f;
    }
  }

  if ((out.kind == animTRAN_PROPORTIONAL || out.kind == animTRAN_INVERSE) && source.target.index != -1) {
    const float sd = ctl->GetDuration(source.target);
    if (sd > 0.0f) {
      const float t = ctl->GetPosition(source.target) / sd;
      out.startOffset = (out.kind == animTRAN_PROPORTIONAL ? t : 1.0f - t) * scale;
    }
  }
  out.startOffset = std::max(out.startOffset, carry);
  return true;
}
