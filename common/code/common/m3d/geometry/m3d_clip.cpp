// Polygon and segment clipping (Sutherland-Hodgman passes and Cohen-Sutherland
// segment clipping) against lines, convex polygons, rectangles, planes and
// heights.
#include "common/m3d/geometry/m3d_clip.h"

#include <cmath>

#include "common/m3d/geometry/m3d_geom_inl.h"

using namespace m3dg;

namespace {

// Appends to a polygon record without ever writing past its twenty slots;
// an overflow is remembered and the clip reports that nothing usable is left.
template <typename P, typename T>
struct Appender {
  P &out;
  bool overflow = false;
  explicit Appender(P &o) : out(o) { out.count = 0; }
  void Add(const T &v) {
    if (out.count >= m3dPOLYGON_MAX_VERTS) {
      overflow = true;
      return;
    }
    out.verts[out.count++] = v;
  }
};

// Crossing of the line p0p1 with the line q0q1, taken on q0q1.
m3dV2 CrossLines(const m3dV2 &p0, const m3dV2 &p1, const m3dV2 &q0, const m3dV2 &q1) {
  float dAx = p1.x - p0.x, dAy = p1.y - p0.y, dBx = q1.x - q0.x, dBy = q1.y - q0.y;
  float h = Cross2(dBx, dBy, dAx, dAy);
  float u = Cross2(p0.x - q0.x, p0.y - q0.y, dAx, dAy) / h;
  return m3dV2{q0.x + u * dBx, q0.y + u * dBy};
}

enum Class { kIn, kOut, kOn };

void RectBounds(const m3dPOLYGON2D &rect, float &xmin, float &xmax, float &ymin, float &ymax) {
  const m3dV2 &a = rect.verts[0], &b = rect.verts[2];
  xmin = std::fmin(a.x, b.x);
  xmax = std::fmax(a.x, b.x);
  ymin = std::fmin(a.y, b.y);
  ymax = std::fmax(a.y, b.y);
}

}  // namespace

// ---------------------------------------------------------------------------
// 2D polygons
// ---------------------------------------------------------------------------

int m3dClipPolygon2DByEdge(const m3dPOLYGON2D &subject, const m3dV2 &a, const m3dV2 &b, m3dPOLYGON2D &out) {
  int n = m3dPolygonCount(subject.count);
  float ex = b.x - a.x, ey = b.y - a.y;
  Class cls[m3dPOLYGON_MAX_VERTS];
  bool anyIn = false, anyOut = false;
  for (int i = 0; i < n; ++i) {
    float c = Cross2(ex, ey, subject.verts[i].x - a.x, subject.verts[i].y - a.y);
    cls[i] = c < -1e-6f ? kIn : (c > 1e-6f ? kOut : kOn);
    anyIn |= cls[i] == kIn;
    anyOut |= cls[i] == kOut;
  }
  if (!anyIn) {
    out.count = 0;
    return m3dCLIP_OUTSIDE;
  }
  if (!anyOut) {
    out = subject;
    out.count = n;
    return m3dCLIP_UNCUT;
  }
  const m3dV2 *v = subject.verts;
  Appender<m3dPOLYGON2D, m3dV2> app(out);
  if (cls[0] != kOut) app.Add(v[0]);
  for (int k = 1; k < n; ++k) {
    int p = k - 1;
    if (cls[k] == kIn && cls[p] == kOut) {
      app.Add(CrossLines(v[p], v[k], a, b));
      app.Add(v[k]);
    } else if (cls[k] == kOn) {
      app.Add(v[k]);
    } else if (cls[k] == kIn) {
      app.Add(v[k]);
    } else if (cls[k] == kOut && cls[p] == kIn) {
      app.Add(CrossLines(v[p], v[k], a, b));
    }
  }
  if (cls[0] != kOut) {
    if (cls[0] == kIn && cls[n - 1] == kOut) app.Add(CrossLines(v[n - 1], v[0], a, b));
  } else if (cls[n - 1] == kIn) {
    app.Add(CrossLines(v[n - 1], v[0], a, b));
  }
  if (app.overflow) {
    out.count = 0;
    return m3dCLIP_OUTSIDE;
  }
  return m3dCLIP_CUT;
}

int m3dClipPolygon2DByConvex(const m3dPOLYGON2D &subject, const m3dPOLYGON2D &clip, m3dPOLYGON2D &out) {
  int m = m3dPolygonCount(clip.count);
  m3dPOLYGON2D cur = subject, next;
  int result = m3dCLIP_UNCUT;
  for (int k = 0; k < m; ++k) {
    result = m3dClipPolygon2DByEdge(cur, clip.verts[k], clip.verts[(k + 1) % m], next);
    if (result == m3dCLIP_OUTSIDE) {
      out.count = 0;
      return m3dCLIP_OUTSIDE;
    }
    cur = next;
  }
  out = cur;
  if (!m3dPolygon2DRemoveDuplicates(out)) return m3dCLIP_OUTSIDE;
  return result;
}

bool m3dClipPolygon2DToRectSides(const m3dPOLYGON2D &subject, const m3dPOLYGON2D &rect, m3dPOLYGON2D &out,
                                 int sideFlags, int sideCount, bool *cut) {
  (void)sideCount;  // the flags say it all; the count is kept for callers that pass it
  float xmin, xmax, ymin, ymax;
  RectBounds(rect, xmin, xmax, ymin, ymax);
  bool anyCut = false;
  m3dPOLYGON2D cur = subject, next;
  cur.count = m3dPolygonCount(cur.count);
  static const int kOrder[4] = {1, 8, 4, 2};
  for (int side : kOrder) {
    if (!(sideFlags & side)) continue;
    // Signed distance to the side, positive on the kept side.
    auto keep = [&](const m3dV2 &v) {
      switch (side) {
        case 1: return v.x - xmin;
        case 8: return v.y - ymin;
        case 4: return xmax - v.x;
        default: return ymax - v.y;
      }
    };
    Appender<m3dPOLYGON2D, m3dV2> app(next);
    auto add = [&](const m3dV2 &v) {
      if (next.count > 0) {
        const m3dV2 &l = next.verts[next.count - 1];
        if (std::fabs(l.x - v.x) < 1e-12f && std::fabs(l.y - v.y) < 1e-12f) return;
      }
      app.Add(v);
    };
    int n = cur.count;
    for (int k = 0; k < n; ++k) {
      const m3dV2 &a = cur.verts[k], &b = cur.verts[(k + 1) % n];
      float da = keep(a), db = keep(b);
      if (da >= 0.0f) add(a);
      if ((da >= 0.0f) != (db >= 0.0f)) {
        float t = da / (da - db);
        m3dV2 x{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        // The crossing lies exactly on the side line.
        if (side == 1) x.x = xmin;
        if (side == 4) x.x = xmax;
        if (side == 8) x.y = ymin;
        if (side == 2) x.y = ymax;
        add(x);
        anyCut = true;
      }
    }
    if (app.overflow || next.count < 3) {
      out.count = 0;
      if (cut) *cut = anyCut;
      return false;
    }
    cur = next;
  }
  if (cur.count > 0) {
    const m3dV2 &f = cur.verts[0], &l = cur.verts[cur.count - 1];
    if (cur.count > 1 && std::fabs(f.x - l.x) < 1e-12f && std::fabs(f.y - l.y) < 1e-12f) --cur.count;
  }
  if (cut) *cut = anyCut;
  if (cur.count < 3) {
    out.count = 0;
    return false;
  }
  out = cur;
  return true;
}

int m3dClipPolygon2DToRect(const m3dPOLYGON2D &subject, const m3dPOLYGON2D &rect, m3dPOLYGON2D &out) {
  float xmin, xmax, ymin, ymax;
  RectBounds(rect, xmin, xmax, ymin, ymax);
  int n = m3dPolygonCount(subject.count);
  int flags = 0;
  for (int i = 0; i < n; ++i) {
    const m3dV2 &v = subject.verts[i];
    if (v.x < xmin) flags |= 1;
    if (v.x > xmax) flags |= 4;
    if (v.y < ymin) flags |= 8;
    if (v.y > ymax) flags |= 2;
  }
  if (!flags) {
    out = subject;
    out.count = n;
    return m3dCLIP_UNCUT;
  }
  int sides = ((flags & 1) != 0) + ((flags & 2) != 0) + ((flags & 4) != 0) + ((flags & 8) != 0);
  bool cut = false;
  if (!m3dClipPolygon2DToRectSides(subject, rect, out, flags, sides, &cut)) return m3dCLIP_OUTSIDE;
  return cut ? m3dCLIP_CUT : m3dCLIP_UNCUT;
}

int m3dClipTriangle2DToRect(const m3dV2 tri[3], const m3dPOLYGON2D &rect, m3dPOLYGON2D &out) {
  m3dPOLYGON2D poly;
  poly.count = 3;
  for (int i = 0; i < 3; ++i) poly.verts[i] = tri[i];
  return m3dClipPolygon2DToRect(poly, rect, out);
}

// ---------------------------------------------------------------------------
// 2D segments
// ---------------------------------------------------------------------------

namespace {

int OutCode(float x, float y, float xmin, float xmax, float ymin, float ymax) {
  int c = 0;
  if (x < xmin) c |= 1;
  if (y < ymin) c |= 8;
  if (x > xmax) c |= 4;
  if (y > ymax) c |= 2;
  return c;
}

// Moves point a (with depth za when persp) towards b onto the first side its
// code names, in the order left, bottom, right, top.
template <bool kPersp>
void MoveToSide(float &ax, float &ay, float *az, float bx, float by, float bz, int code, float xmin, float xmax,
                float ymin, float ymax) {
  float t;
  if (code & 1)
    t = (xmin - ax) / (bx - ax);
  else if (code & 8)
    t = (ymin - ay) / (by - ay);
  else if (code & 4)
    t = (xmax - ax) / (bx - ax);
  else
    t = (ymax - ay) / (by - ay);
  float nx = ax + (bx - ax) * t, ny = ay + (by - ay) * t;
  if (code & 1)
    nx = xmin;
  else if (code & 8)
    ny = ymin;
  else if (code & 4)
    nx = xmax;
  else
    ny = ymax;
  if constexpr (kPersp) {
    float z1 = *az;
    *az = 1.0f / (1.0f / z1 + (1.0f / bz - 1.0f / z1) * t);
  } else {
    (void)az;
    (void)bz;
  }
  ax = nx;
  ay = ny;
}

template <bool kPersp>
int ClipSegmentRect(float &px, float &py, float *pz, float &qx, float &qy, float *qz, const m3dPOLYGON2D &rect) {
  float xmin, xmax, ymin, ymax;
  RectBounds(rect, xmin, xmax, ymin, ymax);
  int cp = OutCode(px, py, xmin, xmax, ymin, ymax), cq = OutCode(qx, qy, xmin, xmax, ymin, ymax);
  if (!cp && !cq) return m3dCLIP_UNCUT;
  // Each move clears at least one side bit, so a handful of rounds always
  // suffices; the bound only guards against non-finite input.
  for (int round = 0; round < 8; ++round) {
    if (cp & cq) return m3dCLIP_OUTSIDE;
    if (cp) {
      MoveToSide<kPersp>(px, py, pz, qx, qy, qz ? *qz : 0.0f, cp, xmin, xmax, ymin, ymax);
      cp = OutCode(px, py, xmin, xmax, ymin, ymax);
      if (cp & cq) return m3dCLIP_OUTSIDE;
    }
    if (cq) {
      MoveToSide<kPersp>(qx, qy, qz, px, py, pz ? *pz : 0.0f, cq, xmin, xmax, ymin, ymax);
      cq = OutCode(qx, qy, xmin, xmax, ymin, ymax);
    }
    if (!cp && !cq) return m3dCLIP_CUT;
  }
  return m3dCLIP_OUTSIDE;
}

}  // namespace

int m3dClipSegment2DToRect(const m3dV2 &p, const m3dV2 &q, const m3dPOLYGON2D &rect, m3dV2 &outP, m3dV2 &outQ) {
  m3dV2 a = p, b = q;
  int r = ClipSegmentRect<false>(a.x, a.y, nullptr, b.x, b.y, nullptr, rect);
  outP = a;
  outQ = b;
  return r;
}

int m3dClipSegment2DToRectPersp(const m3dV &p, const m3dV &q, const m3dPOLYGON2D &rect, m3dV &outP, m3dV &outQ) {
  m3dV a = p, b = q;
  int r = ClipSegmentRect<true>(a.x, a.y, &a.z, b.x, b.y, &b.z, rect);
  outP = a;
  outQ = b;
  return r;
}

// ---------------------------------------------------------------------------
// 3D polygons
// ---------------------------------------------------------------------------

int m3dClipPolygon3DByPlane(const m3dPOLYGON3D &subject, const m3dV *planePoint, const m3dV &n, m3dPOLYGON3D &out) {
  int cnt = m3dPolygonCount(subject.count);
  m3dV shift = planePoint ? *planePoint : V(0, 0, 0);
  m3dV v[m3dPOLYGON_MAX_VERTS];
  float d[m3dPOLYGON_MAX_VERTS];
  for (int i = 0; i < cnt; ++i) {
    v[i] = Sub(subject.verts[i], shift);
    d[i] = Dot(n, v[i]);
  }
  m3dPOLYGON3D res;
  Appender<m3dPOLYGON3D, m3dV> app(res);
  bool cut = false;
  for (int k = 0; k < cnt; ++k) {
    int k1 = (k + 1) % cnt;
    float dk = d[k], dk1 = d[k1];
    float f = dk / (dk - dk1);
    if (dk >= 0.0f) {
      app.Add(v[k]);
      if (dk1 < 0.0f) {
        cut = true;
        // A leaving point a hair from the kept vertex would duplicate it.
        if (f > 1e-4f) app.Add(Add(Mul(v[k], 1.0f - f), Mul(v[k1], f)));
      }
    } else if (dk1 >= 0.0f) {
      cut = true;
      if (f < 0.9999f) app.Add(Add(Mul(v[k], 1.0f - f), Mul(v[k1], f)));
    }
  }
  if (app.overflow || res.count < 3) {
    out.count = 0;
    return m3dCLIP_OUTSIDE;
  }
  for (int i = 0; i < res.count; ++i) res.verts[i] = Add(res.verts[i], shift);
  out = res;
  return cut ? m3dCLIP_CUT : m3dCLIP_UNCUT;
}

static int ClipAtZ(const m3dPOLYGON3D &subject, float h, bool above, m3dPOLYGON3D &out) {
  int cnt = m3dPolygonCount(subject.count);
  if (cnt == 0) {
    out.count = 0;
    return m3dCLIP_OUTSIDE;
  }
  auto kept = [&](const m3dV &p) { return above ? p.z >= h : p.z <= h; };
  m3dPOLYGON3D res;
  Appender<m3dPOLYGON3D, m3dV> app(res);
  auto add = [&](const m3dV &p) {
    if (res.count > 0) {
      const m3dV &l = res.verts[res.count - 1];
      if (!(std::fabs(l.x - p.x) >= 1e-6f || std::fabs(l.y - p.y) >= 1e-6f || std::fabs(l.z - p.z) >= 1e-6f))
        return;
    }
    app.Add(p);
  };
  bool cut = false;
  for (int k = 0; k < cnt; ++k) {
    const m3dV &a = subject.verts[k], &b = subject.verts[(k + 1) % cnt];
    bool ka = kept(a), kb = kept(b);
    if (ka) add(a);
    if (ka != kb) {
      float t = (h - a.z) / (b.z - a.z);
      add(V(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, h));
      cut = true;
    }
  }
  if (app.overflow || res.count < 3) {
    out.count = 0;
    return m3dCLIP_OUTSIDE;
  }
  out = res;
  return cut ? m3dCLIP_CUT : m3dCLIP_UNCUT;
}

int m3dClipPolygon3DAboveZ(const m3dPOLYGON3D &subject, float h, m3dPOLYGON3D &out) {
  return ClipAtZ(subject, h, true, out);
}

int m3dClipPolygon3DBelowZ(const m3dPOLYGON3D &subject, float h, m3dPOLYGON3D &out) {
  return ClipAtZ(subject, h, false, out);
}

int m3dClipSegmentToZRange(m3dV &p, m3dV &q, float a, float b) {
  m3dV &L = p.z <= q.z ? p : q;
  m3dV &H = p.z <= q.z ? q : p;
  bool cut = false;
  if (L.z < a) {
    if (H.z < a) return m3dCLIP_OUTSIDE;
    float t = (a - L.z) / (H.z - L.z);
    L = V(L.x + (H.x - L.x) * t, L.y + (H.y - L.y) * t, a);
    cut = true;
  }
  if (H.z <= b) return cut ? m3dCLIP_CUT : m3dCLIP_UNCUT;
  if (L.z > b) return m3dCLIP_OUTSIDE;
  float t = (b - H.z) / (L.z - H.z);
  H = V(H.x + (L.x - H.x) * t, H.y + (L.y - H.y) * t, b);
  return m3dCLIP_CUT;
}
