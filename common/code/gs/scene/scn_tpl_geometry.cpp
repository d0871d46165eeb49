// Depth-first walks over a template's object tree and the geometry queries
// built on them. Template data comes from files: every link is checked.
#include "gs/scene/scn_tpl_geometry.h"

#include <cmath>

#include "common/ap/log/ap_log.h"

const scnPART *scnTPL::MeshOf(const scnTPL_OBJ &obj) const {
  if (!obj.geometry) return nullptr;
  int32_t m = obj.geometry->meshIndex;
  if (!meshes || m < 0 || m >= meshCount) {
    if (m >= 0) apLOG(apLOG_LEVEL_ERROR, "scene", "Template mesh %d lies outside the mesh table (%d)", m, meshCount);
    return nullptr;
  }
  return &meshes[m];
}

namespace {
bool BadLink(int32_t from, int32_t to) {
  apLOG(apLOG_LEVEL_ERROR, "scene", "Template object %d links to %d, outside the object table", from, to);
  return false;
}
}  // namespace

bool scnTplWalkOrder(const scnTPL &tpl, dsARRAY<int32_t> &order) {
  order.Clear();
  const int32_t root = tpl.rootIndex;
  if (!tpl.Object(root)) return root < 0;
  order.Add(root);
  int32_t cur = root;
  for (;;) {
    if (order.Length() > tpl.objectCount) {
      apLOG(apLOG_LEVEL_ERROR, "scene", "Template object links form a loop");
      return false;
    }
    const scnTPL_OBJ &o = tpl.objects[cur];
    if (o.firstChild >= 0) {
      if (!tpl.Object(o.firstChild)) return BadLink(cur, o.firstChild);
      cur = o.firstChild;
      order.Add(cur);
      continue;
    }
    // Climb to the nearest ancestor below the root with a sibling left.
    bool moved = false;
    while (cur != root) {
      const scnTPL_OBJ &c = tpl.objects[cur];
      const scnTPL_OBJ *parent = tpl.Object(c.parent);
      if (!parent) return BadLink(cur, c.parent);
      if (c.nextSibling >= 0 && c.nextSibling != parent->firstChild) {
        if (!tpl.Object(c.nextSibling)) return BadLink(cur, c.nextSibling);
        cur = c.nextSibling;
        order.Add(cur);
        moved = true;
        break;
      }
      cur = c.parent;
    }
    if (!moved) return true;
  }
}

void scnTplComputeRootMatrices(const scnTPL &tpl, dsARRAY<m3dMATRIX> &out) {
  if (out.Length() < tpl.objectCount) out.Resize(tpl.objectCount);
  dsARRAY<int32_t> order;
  scnTplWalkOrder(tpl, order);
  for (int32_t i : order) {
    const scnTPL_OBJ &o = tpl.objects[i];
    m3dMATRIX local = (o.flags & scnTPL_OBJ_NO_MATRIX) ? m3dIdentityMatrix() : o.local;
    // Parents come before their children in the walk, so their entries are ready.
    if (i != tpl.rootIndex && tpl.Object(o.parent)) m3dMatrixMul(local, out[o.parent], out[i]);
    else out[i] = local;
  }
}

void scnTplGetGeometryRadius(const scnTPL &tpl, const scnTPL_SCALE &scale, float &radius) {
  dsARRAY<int32_t> order;
  scnTplWalkOrder(tpl, order);
  const scnTPL_OBJ *last = nullptr;
  for (int32_t i : order)
    if (tpl.objects[i].geometry) last = &tpl.objects[i];
  const scnPART *mesh = last ? tpl.MeshOf(*last) : nullptr;
  if (!mesh) return;

  float r = 0.0f;
  for (int32_t v = 0; mesh->streams && v < mesh->vertexCount; ++v) {
    m3dV p;
    if (!scnReadPosition(*mesh->streams, *mesh, v, p)) break;  // no position stream, or data ends
    r = std::fmax(r, std::sqrt(p.x * p.x + p.y * p.y));
  }
  radius = r * scale.base * std::fmax(scale.x, std::fmax(scale.y, scale.z));
}

void scnTplCollectGeometry(const scnTPL &tpl, scnMESH_COLLECTOR &collector) {
  dsARRAY<m3dMATRIX> matrices;
  scnTplComputeRootMatrices(tpl, matrices);
  dsARRAY<int32_t> order;
  scnTplWalkOrder(tpl, order);
  for (int32_t i : order)
    if (tpl.objects[i].geometry) collector.Collect(tpl, i, matrices);
}
