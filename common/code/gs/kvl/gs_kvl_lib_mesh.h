// The editable mesh scripts build, pick and edit at run time, its script
// classes (Mesh, EdgeSection), the primitive builders, the export to a
// property-sheet section and the debug drawing of every live mesh.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/ap/threads/ap_sync.h"
#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "common/m3d/m3d_matrix.h"
#include "engine/resources/desc/mesh/gs_mesh_records.h"
#include "kvl_game/binding/kvl_game_desc_holder.h"
#include "kvl/runtime/kvl_object.h"

class kvlCLASS;
class Mesh;
class dsDESC;
class psSECTION;

/*
  kvlEDGE_SECTION_INFO: a point on an edge of a mesh: the mesh's script
  object, the edge and the position along it from its first vertex (0..1).
*/
struct kvlEDGE_SECTION_INFO {
  kvlOBJ_REF mesh;
  int32_t index = -1;
  float pos = 0.0f;
};

/*
  kvlMESH: an indexed triangle mesh in local space placed in the world by a
  held transform. Faces name three edges forming a closed triangle; corner k
  is where edge k starts in the cycle e1 -> e2 -> e3. Structural changes and
  the draw-list build hold the mesh's (re-entrant) lock; queries and picks
  read without it on the script thread.
*/
class kvlMESH {
public:
  kvlMESH();
  ~kvlMESH();
  kvlMESH(const kvlMESH &) = delete;
  kvlMESH &operator=(const kvlMESH &) = delete;

  void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  int32_t AddVert(const m3dV &position);
  int32_t AddEdge(int32_t v1, int32_t v2);
  int32_t AddFace(int32_t e1, int32_t e2, int32_t e3, int32_t uv1 = -1, int32_t uv2 = -1, int32_t uv3 = -1);
  int32_t AddUv(float u, float v);
  int32_t GetVertCount() const { return vertices.Length(); }
  int32_t GetEdgeCount() const { return edges.Length(); }
  int32_t GetFaceCount() const { return faces.Length(); }
  int32_t GetUvCount() const { return uvs.Length(); }

  // World positions; a wrong index is reported (logged and raised).
  m3dV GetVertPos(int32_t index) const;
  void SetVertPos(int32_t index, const m3dV &world);
  int32_t FindEdge(int32_t va, int32_t vb) const;
  // Index lists; empty for an index out of range.
  void GetEdgeVerts(int32_t edge, dsARRAY<int32_t> &out) const;
  void GetVertEdges(int32_t vertex, dsARRAY<int32_t> &out) const;
  void GetFaceEdges(int32_t face, dsARRAY<int32_t> &out) const;
  void GetFaceVerts(int32_t face, dsARRAY<int32_t> &out) const;
  m3dV GetFaceNormal(int32_t face) const;
  // The three corners of a closed face (local space); false otherwise.
  bool GetFaceCorners(int32_t face, int32_t corners[3]) const;

  // Selections: sorted, no duplicates, only indices in range.
  enum KIND { VERTS, EDGES, FACES };
  void Select(KIND kind, int32_t index);
  void Deselect(KIND kind, int32_t index);
  void ClearSelection(KIND kind);
  const dsARRAY<int32_t> &Selection(KIND kind) const { return selected[kind]; }

  int32_t PickVert(const m3dV &origin, const m3dV &dir, float distance, float radius) const;
  // owner: the mesh's own script object, recorded in the result.
  kvlEDGE_SECTION_INFO PickEdge(const kvlOBJ_REF &owner, const m3dV &origin, const m3dV &dir, float length,
                                float radius) const;
  int32_t PickFace(const m3dV &origin, const m3dV &dir, float length, bool cullBack, float tolerance) const;

  // owner: this mesh's script object; the section must name it.
  int32_t SplitEdge(const kvlOBJ_REF &owner, const kvlEDGE_SECTION_INFO &section);
  void RemoveFace(int32_t face);
  void RemoveEdge(int32_t edge);

  // The world matrix (identity without a transform) and the held transform.
  const m3dMATRIX &GetWorld() const { return world; }
  void SetTransform(const char *name, const m3dMATRIX &matrix);
  bool HasTransform() const { return hasTransform; }
  const dsSTRING &GetTransformName() const { return transformName; }

  // A copy for Clone: edge colour, userFloat, vertices, edges and faces; named
  // name + "_clone", its transform bearing that name at this mesh's world.
  kvlMESH *MakeClone() const;
  // The export section: the four element lists, the texture and the colour.
  void ToPs(psSECTION &out) const;
  // Takes a "Mesh" description's four lists and texture name under the lock;
  // selections keep only the indices still in range.
  void ApplyDesc(const Mesh &desc);

  osCRITICAL_SECTION lock;
  kvlOBJ_REF mainColor, selectionColor, highlightColor, boundsPadding;
  float edgeWidth = 3.0f;
  float userFloat = 0.1f;
  bool highlighted = false;
  bool zTest = true;
  bool showInSelectiveMode = false;
  bool boundsFlag = false;
  int32_t userValue = -1;
  dsARRAY<gsMESH_VERTEX> vertices;
  dsARRAY<gsPOLY_EDGE> edges;
  dsARRAY<gsMESH_FACE> faces;
  dsARRAY<gsMESH_UV> uvs;
  dsSTRING texture;  // the mesh-data resource's texture name
  dsSTRING name{"kvlMESH"};

private:
  bool EdgeHas(int32_t edge, int32_t vertex) const;
  int32_t SharedVert(int32_t ea, int32_t eb) const;
  void SplitFace(int32_t face, int32_t slot, int32_t splitEdge, int32_t ea, int32_t eb, int32_t newVert,
                 float pos);
  m3dMATRIX Inverse() const;

  std::atomic<int32_t> refs{1};
  dsARRAY<int32_t> selected[3];
  m3dMATRIX world;
  bool hasTransform = false;
  dsSTRING transformName;
};

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

// One face corner of the draw list: world position, packed colour, uv.
struct gsKVL_MESH_VERTEX {
  m3dV pos;
  uint32_t color;
  float u, v;
};
static_assert(sizeof(gsKVL_MESH_VERTEX) == 24, "mesh draw vertices are 24 bytes");

/*
  The draw list of one mesh, built under its lock. Face corners are indexed
  with 16-bit indices while they fit; a mesh of more corners gets 32-bit
  indices instead (wideIndices) rather than wrapping.
*/
struct gsKVL_MESH_DRAW_LIST {
  dsARRAY<gsKVL_MESH_VERTEX> faceVertices;
  dsARRAY<uint16_t> indices16;
  dsARRAY<uint32_t> indices32;
  bool wideIndices = false;
  dsARRAY<m3dV> selectedFaces;  // three corners each
  dsARRAY<m3dV> wireframe;      // two end points per edge
  dsARRAY<m3dV> selectedEdges;
  dsARRAY<m3dV> selectedVerts;
};
void gsKvlMeshBuildDrawList(kvlMESH &mesh, gsKVL_MESH_DRAW_LIST &out);

// What draws the lists (the render frame's debug drawing installs one).
struct gsKVL_MESH_DRAWER {
  virtual ~gsKVL_MESH_DRAWER() = default;
  virtual void DrawMesh(const kvlMESH &mesh, const gsKVL_MESH_DRAW_LIST &list) = 0;
};
// The global draw mode: 0 nothing, 1 every mesh, others the meshes flagged
// showInSelectiveMode.
void gsKvlSetMeshDrawMode(int32_t mode);
int32_t gsKvlMeshDrawMode();
// The per-frame debug-draw callback: walks the live meshes under the list's
// lock (meshes join and leave it from the script thread meanwhile).
void gsKvlMeshDrawAll(gsKVL_MESH_DRAWER &drawer);
int32_t gsKvlLiveMeshCount();

// Builders: a named mesh at a position with the primitive's topology.
void gsKvlMeshMakePlane(kvlMESH &mesh, float halfSize);
void gsKvlMeshMakeBox(kvlMESH &mesh, float halfSize);

// ---------------------------------------------------------------------------
// Script classes
// ---------------------------------------------------------------------------

constexpr uint32_t gsKVL_MESH_CLASS_HASH = 0x2a6e0aba;          // "Mesh"
constexpr uint32_t gsKVL_EDGE_SECTION_CLASS_HASH = 0x83e49035;  // EdgeSection

// The native part of a Mesh object: one count on the mesh, and the "Mesh"
// description applied to it last (the binding layer attaches it).
class gsKVL_MESH_HOST : public kvlNATIVE_HOST, public kvlDESC_HOLDER {
public:
  explicit gsKVL_MESH_HOST(kvlMESH *m) : mesh(m) {}
  ~gsKVL_MESH_HOST() override;
  // Applies a "Mesh" description (another kind is held but changes nothing).
  void AttachDescRef(dsDESC *desc) override;
  kvlMESH *mesh;
  dsDESC *desc = nullptr;
};
class gsKVL_EDGE_SECTION_HOST : public kvlNATIVE_HOST {
public:
  kvlEDGE_SECTION_INFO section;
};

// The EdgeSection binder (its script name is not kept; the class binds by
// its hash when loaded).
void gsKvlEdgeSectionBind(kvlCLASS &cls);
// The mesh of a live Mesh object; null otherwise.
kvlMESH *gsKvlMeshOf(const kvlOBJ_REF &object);

bool gsKvlLibMeshInit();
void gsKvlLibMeshDone();
