// Mesh: the description of a small textured polygon mesh that scripts
// create, fill, save and load.
#pragma once

#include <cstdint>

#include "common/ds/ds_array.h"
#include "common/ds/ds_string.h"
#include "engine/resources/desc/core/ds_desc.h"
#include "engine/resources/desc/mesh/gs_mesh_records.h"

/*
  Mesh: vertex positions, edges between vertices, triangles naming three
  edges and three texture coordinates, the texture coordinates and a texture
  name. Indices are stored as given; nothing checks them against the lists
  they name (the script natives and the polygon mesh do).

  Scripts see it as a kind of "object", the script-bound description base;
  that base's own part (script class and module, the bound values) is not in
  this module yet, so the forms here hold the mesh's own fields only.
*/
class Mesh : public dsDESC {
public:
  static constexpr uint32_t TypeTag = 0x5ECF3A75u;

  const char *GetTypeName() const override { return "Mesh"; }
  bool IsKindOf(const char *name) const override;
  void WriteBin(apSTREAM &stream) const override;
  // False on a wrong tag of the record or of any element: the elements read
  // up to there are kept.
  bool ReadBin(apSTREAM &stream) override;
  void LoadPs(const psSECTION &section) override;
  void SavePs(psSECTION &out) const override;
  void LoadJson(const dsJSON &value) override;
  void SaveJson(dsJSON &value) const override;

  dsARRAY<gsMESH_VERTEX> vertices;
  dsARRAY<gsPOLY_EDGE> edges;
  dsARRAY<gsMESH_FACE> faces;
  dsARRAY<gsMESH_UV> uvs;
  dsSTRING texture;  // loaded by name when the mesh is drawn
};
