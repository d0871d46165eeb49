// The Mesh and EdgeSection script classes and the mesh global functions.
#include <new>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_section.h"
#include "engine/resources/desc/mesh/gs_mesh_desc.h"
#include "gs/kvl/gs_kvl_lib.h"
#include "gs/kvl/gs_kvl_lib_mesh.h"
#include "kvl/runtime/kvl_runtime.h"
#include "kvl_game/binding/kvl_game_binding.h"
#include "kvl_game/binding/kvl_game_desc_classes.h"

namespace {

dsWEAK_PTR<kvlCLASS> &MeshClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}
dsWEAK_PTR<kvlCLASS> &SectionClass() {
  static dsWEAK_PTR<kvlCLASS> cls;
  return cls;
}

#define gsKVL_THUNK_ARGS kvlCONTEXT *context, kvlOBJECT *self, int32_t argc, kvlVAL *args, kvlVAL *result
#define gsKVL_MESH(n)                                                                     \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n));                     \
  gsKVL_MESH_HOST *host = self && !self->IsDisposed() ? kvlGetNative<gsKVL_MESH_HOST>(self) : nullptr; \
  if (!host || !host->mesh) return kvlReportNullHost(context, self);                      \
  kvlMESH &mesh = *host->mesh;                                                            \
  kvlClearNativeError();                                                                  \
  (void)args;                                                                             \
  (void)result
#define gsKVL_GLOBAL(n)                                               \
  if (argc != (n)) return context->ReportArgCountMismatch(argc, (n)); \
  kvlClearNativeError();                                              \
  (void)self

bool Done() { return kvlGetNativeError().code != 0; }
int32_t Int(const kvlVAL &v) { return v.GetTag() == kvlVAL_FLOAT ? int32_t(v.GetFloat()) : v.GetInt(); }
float Float(const kvlVAL &v) { return v.GetTag() == kvlVAL_INT ? float(v.GetInt()) : v.GetFloat(); }
bool Bool(const kvlVAL &v) { return v.GetTag() == kvlVAL_BOOL ? v.GetBool() : v.GetInt() != 0; }
kvlOBJ_REF Obj(const kvlVAL &v) { return v.GetTag() == kvlVAL_OBJECT ? kvlObjRefMake(v.GetObject()) : kvlOBJ_REF(); }
m3dV Vec(const kvlVAL &v) {
  m3dV out{0, 0, 0};
  gsKvlReadVector3d(v, out);
  return out;
}
void SetList(kvlVAL *result, const dsARRAY<int32_t> &list) {
  result->SetObjRef(gsKvlMakeIntArray(list.begin(), list.Length()));
}

kvlOBJ_REF MakeMeshObject(kvlMESH *mesh) {
  // The object takes the mesh's reference; without a class the mesh goes.
  kvlOBJ_REF object = gsKvlMakeHosted(MeshClass(), [mesh](kvlCONTEXT *, kvlOBJECT *o) {
    mesh->AddRef();
    new (o->GetHostBlock()) gsKVL_MESH_HOST(mesh);
    o->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
  mesh->Release();
  return object;
}

kvlOBJ_REF MakeSection(const kvlEDGE_SECTION_INFO &info) {
  return gsKvlMakeHosted(SectionClass(), [info](kvlCONTEXT *, kvlOBJECT *o) {
    gsKVL_EDGE_SECTION_HOST *h = new (o->GetHostBlock()) gsKVL_EDGE_SECTION_HOST();
    h->section = info;
    o->ChangeFlags(kvlOBJ_HAS_HOST, true);
    return false;
  });
}

// Mesh members
bool Clone(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(0);
  result->SetObjRef(MakeMeshObject(mesh.MakeClone()));
  return Done();
}
bool GetVertCount(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(0);
  result->SetInt(mesh.GetVertCount());
  return Done();
}
bool GetVertPos(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(1);
  const m3dV p = mesh.GetVertPos(Int(args[0]));
  if (Done()) return true;
  result->SetObjRef(gsKvlMakeVector3d(p));
  return false;
}
bool SetVertPos(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(2);
  mesh.SetVertPos(Int(args[0]), Vec(args[1]));
  return Done();
}
bool PickVert(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(4);
  result->SetInt(mesh.PickVert(Vec(args[0]), Vec(args[1]), Float(args[2]), Float(args[3])));
  return Done();
}
bool PickEdge(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(4);
  result->SetObjRef(MakeSection(mesh.PickEdge(kvlObjRefMake(self), Vec(args[0]), Vec(args[1]), Float(args[2]),
                                              Float(args[3]))));
  return Done();
}
bool PickFace(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(5);
  result->SetInt(mesh.PickFace(Vec(args[0]), Vec(args[1]), Float(args[2]), Bool(args[3]), Float(args[4])));
  return Done();
}
bool SplitEdge(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(1);
  const kvlOBJ_REF sectionObject = Obj(args[0]);
  const gsKVL_EDGE_SECTION_HOST *section =
      !sectionObject.IsDead() && sectionObject->GetClass() == SectionClass().Get()
          ? kvlGetNative<gsKVL_EDGE_SECTION_HOST>(sectionObject)
          : nullptr;
  result->SetInt(section ? mesh.SplitEdge(kvlObjRefMake(self), section->section) : -1);
  return Done();
}
bool RemoveFace(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(1);
  mesh.RemoveFace(Int(args[0]));
  return Done();
}
template <kvlMESH::KIND kKind, int kOp>
bool Selection(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(kOp == 2 ? 0 : 1);
  if (kOp == 0) mesh.Select(kKind, Int(args[0]));
  if (kOp == 1) mesh.Deselect(kKind, Int(args[0]));
  if (kOp == 2) mesh.ClearSelection(kKind);
  return Done();
}
template <int kWhich>
bool IndexList(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(1);
  dsARRAY<int32_t> list;
  const int32_t i = Int(args[0]);
  if (kWhich == 0) mesh.GetEdgeVerts(i, list);
  if (kWhich == 1) mesh.GetVertEdges(i, list);
  if (kWhich == 2) mesh.GetFaceEdges(i, list);
  if (kWhich == 3) mesh.GetFaceVerts(i, list);
  SetList(result, list);
  return Done();
}
bool FindEdge(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(2);
  result->SetInt(mesh.FindEdge(Int(args[0]), Int(args[1])));
  return Done();
}
bool GetFaceNormal(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(1);
  result->SetObjRef(gsKvlMakeVector3d(mesh.GetFaceNormal(Int(args[0]))));
  return Done();
}
bool SetHighlight(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(2);
  osCRITICAL_SECTION_LOCK hold(&mesh.lock);
  mesh.highlighted = Bool(args[0]);
  const kvlOBJ_REF color = Obj(args[1]);
  if (!color.IsDead()) mesh.highlightColor = color;
  return Done();
}
bool ToPs(gsKVL_THUNK_ARGS) {
  gsKVL_MESH(0);
  psSECTION section;
  mesh.ToPs(section);
  const gsKVL_VALUE_HOOKS &hooks = gsKvlValueHooks();
  result->SetObjRef(hooks.makePsSection ? hooks.makePsSection(section) : kvlOBJ_REF());
  return Done();
}

const gsKVL_NATIVE kMeshMembers[] = {
    {0x996d0f52, Clone, 0, gsKVL_SIG_MESH},
    {0x0ff5a625, GetVertCount, 0, "i"},
    {0x9772752c, GetVertPos, 1, gsKVL_SIG_VECTOR_3D ":i"},
    {0x45cdab7d, SetVertPos, 2, "v:i" gsKVL_SIG_VECTOR_3D},
    {0x99bf632c, PickVert, 4, "i:" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "ff"},
    {0xadc9b0d0, PickEdge, 4, "<kvlOBJ<kvlEDGE_SECTION_INFO>=83e49035>" ":" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "ff"},
    {0xeb11ca51, PickFace, 5, "i:" gsKVL_SIG_VECTOR_3D gsKVL_SIG_VECTOR_3D "fbf"},
    {0xf4e3c844, SplitEdge, 1, "i:" "<kvlOBJ<kvlEDGE_SECTION_INFO>=83e49035>"},
    {0xaf945d45, RemoveFace, 1, "v:i"},
    {0x3dd5b010, Selection<kvlMESH::VERTS, 0>, 1, "v:i"},
    {0xa3871595, Selection<kvlMESH::VERTS, 1>, 1, "v:i"},
    {0x8b734cca, Selection<kvlMESH::VERTS, 2>, 0, "v"},
    {0x61d0eb12, Selection<kvlMESH::EDGES, 0>, 1, "v:i"},
    {0x527319d8, Selection<kvlMESH::EDGES, 1>, 1, "v:i"},
    {0xa7868c6b, Selection<kvlMESH::EDGES, 2>, 0, "v"},
    {0x1f3242cd, Selection<kvlMESH::FACES, 0>, 1, "v:i"},
    {0xfafb441d, Selection<kvlMESH::FACES, 1>, 1, "v:i"},
    {0x59b97da9, Selection<kvlMESH::FACES, 2>, 0, "v"},
    {0x41b28996, IndexList<0>, 1, "o:i"},
    {0x1c964ea7, IndexList<0>, 1, gsKVL_SIG_ARRAY ":i"},
    {0x44eb3dee, FindEdge, 2, "i:ii"},
    {0x85e050a1, IndexList<1>, 1, "o:i"},
    {0xd83ffec4, GetFaceNormal, 1, gsKVL_SIG_VECTOR_3D ":i"},
    {0xbbaa5b15, IndexList<2>, 1, gsKVL_SIG_ARRAY ":i"},
    {0x83d07fa2, IndexList<3>, 1, gsKVL_SIG_ARRAY ":i"},
    {0xf2437d39, SetHighlight, 2, "v:b<kvlOBJ<kvlCOLOR>=9be26fb8>"},
    {0xdc2d89d5, ToPs, 0, "<kvlOBJ<kvlPS_SECTION>=ed82b86c>"},
};

// Mesh variables
kvlMESH *MeshOfSelf(kvlCONTEXT *context, kvlOBJECT *self) {
  gsKVL_MESH_HOST *host = self && !self->IsDisposed() ? kvlGetNative<gsKVL_MESH_HOST>(self) : nullptr;
  if (!host || !host->mesh) {
    kvlReportNullHost(context, self);
    return nullptr;
  }
  return host->mesh;
}

template <int kVar>
bool MeshGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  kvlMESH *m = MeshOfSelf(context, self);
  if (!m) return true;
  switch (kVar) {
    case 0: out->SetObjRef(m->mainColor); break;
    case 1: out->SetObjRef(m->selectionColor); break;
    case 2: out->SetFloat(m->userFloat); break;
    case 3: out->SetFloat(m->edgeWidth); break;
    case 4: out->SetBool(m->zTest); break;
    case 5: out->SetBool(m->showInSelectiveMode); break;
    case 6: out->SetBool(m->boundsFlag); break;
    case 7: out->SetObjRef(m->boundsPadding); break;
    case 8: out->SetInt(m->userValue); break;
    default: out->SetString(m->name.CStr()); break;
  }
  return false;
}

template <int kVar>
bool MeshSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  kvlMESH *m = MeshOfSelf(context, self);
  if (!m) return true;
  osCRITICAL_SECTION_LOCK hold(&m->lock);  // the drawing reads these
  switch (kVar) {
    case 0: m->mainColor = Obj(*value); break;
    case 1: m->selectionColor = Obj(*value); break;
    case 2: m->userFloat = Float(*value); break;
    case 3: m->edgeWidth = Float(*value); break;
    case 4: m->zTest = Bool(*value); break;
    case 5: m->showInSelectiveMode = Bool(*value); break;
    case 6: m->boundsFlag = Bool(*value); break;
    case 7: m->boundsPadding = Obj(*value); break;
    case 8: m->userValue = Int(*value); break;
    default: m->name = value->GetTag() == kvlVAL_STRING ? value->GetString() : dsSTRING(); break;
  }
  return false;
}

const struct {
  uint32_t hash;
  kvlNATIVE_GETTER get;
  kvlNATIVE_SETTER set;
} kMeshVars[] = {
    {0xf47ec1b2, MeshGet<0>, MeshSet<0>}, {0x87950be4, MeshGet<1>, MeshSet<1>}, {0x03da0b5d, MeshGet<2>, MeshSet<2>},
    {0x47281b4a, MeshGet<3>, MeshSet<3>}, {0xd00831fb, MeshGet<4>, MeshSet<4>}, {0x30cd8094, MeshGet<5>, MeshSet<5>},
    {0xb2beedb1, MeshGet<6>, MeshSet<6>}, {0x32d85379, MeshGet<7>, MeshSet<7>}, {0x04c33ba0, MeshGet<8>, MeshSet<8>},
    {0xc3634219, MeshGet<9>, MeshSet<9>},
};

// EdgeSection
gsKVL_EDGE_SECTION_HOST *SectionOf(kvlOBJECT *self) {
  return self && !self->IsDisposed() ? kvlGetNative<gsKVL_EDGE_SECTION_HOST>(self) : nullptr;
}
bool SectionValid(const kvlEDGE_SECTION_INFO &s) { return !s.mesh.IsDead() && s.index >= 0; }

bool SectionIsValid(gsKVL_THUNK_ARGS) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  gsKVL_EDGE_SECTION_HOST *h = SectionOf(self);
  if (!h) return kvlReportNullHost(context, self);
  (void)args;
  result->SetBool(SectionValid(h->section));
  return false;
}
bool SectionGetPos(gsKVL_THUNK_ARGS) {
  if (argc != 0) return context->ReportArgCountMismatch(argc, 0);
  gsKVL_EDGE_SECTION_HOST *h = SectionOf(self);
  if (!h) return kvlReportNullHost(context, self);
  (void)args;
  m3dV p{0, 0, 0};
  kvlMESH *mesh = SectionValid(h->section) ? gsKvlMeshOf(h->section.mesh) : nullptr;
  if (mesh && h->section.index < mesh->GetEdgeCount()) {
    const gsPOLY_EDGE &e = mesh->edges[h->section.index];
    if (e.v1 >= 0 && e.v1 < mesh->GetVertCount() && e.v2 >= 0 && e.v2 < mesh->GetVertCount()) {
      const m3dV &a = mesh->vertices[e.v1].pos, &b = mesh->vertices[e.v2].pos;
      p = mesh->GetWorld().TransformPoint(a + (b - a) * h->section.pos);
    }
  }
  result->SetObjRef(gsKvlMakeVector3d(p));
  return false;
}
template <int kVar>
bool SectionGet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *out) {
  gsKVL_EDGE_SECTION_HOST *h = SectionOf(self);
  if (!h) return kvlReportNullHost(context, self);
  if (kVar == 0) out->SetObjRef(h->section.mesh);
  if (kVar == 1) out->SetInt(h->section.index);
  if (kVar == 2) out->SetFloat(h->section.pos);
  return false;
}
template <int kVar>
bool SectionSet(kvlCONTEXT *context, kvlOBJECT *self, int32_t, kvlVAL *value) {
  gsKVL_EDGE_SECTION_HOST *h = SectionOf(self);
  if (!h) return kvlReportNullHost(context, self);
  if (kVar == 0) h->section.mesh = Obj(*value);
  if (kVar == 1) h->section.index = Int(*value);
  if (kVar == 2) h->section.pos = Float(*value);
  return false;
}

// Globals
kvlOBJ_REF BuildMesh(const kvlVAL &name, const kvlVAL &position, float halfSize, bool box) {
  kvlMESH *mesh = new kvlMESH;
  mesh->name = name.GetTag() == kvlVAL_STRING ? name.GetString() : dsSTRING();
  // A null position places the mesh at the origin.
  m3dMATRIX at;
  at.SetTranslationMatrix(Vec(position));
  mesh->SetTransform(mesh->name.CStr(), at);
  if (box)
    gsKvlMeshMakeBox(*mesh, halfSize);
  else
    gsKvlMeshMakePlane(*mesh, halfSize);
  return MakeMeshObject(mesh);
}
template <bool kBox>
bool CreateMesh(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(3);
  result->SetObjRef(BuildMesh(args[0], args[1], Float(args[2]), kBox));
  return Done();
}
bool SetMeshDrawMode(gsKVL_THUNK_ARGS) {
  gsKVL_GLOBAL(1);
  (void)result;
  gsKvlSetMeshDrawMode(Int(args[0]));
  return Done();
}

const gsKVL_NATIVE kGlobals[] = {
    {0x21137bb1, CreateMesh<true>, 3, gsKVL_SIG_MESH ":s" gsKVL_SIG_VECTOR_3D "f"},
    {0x2f306156, CreateMesh<false>, 3, gsKVL_SIG_MESH ":s" gsKVL_SIG_VECTOR_3D "f"},
    {0xc432fb00, SetMeshDrawMode, 1, "v:i"},
};

void BindMesh(kvlCLASS &cls) {
  MeshClass().Set(&cls);
  cls.SetNativeHooks(
      [](kvlCONTEXT *, kvlOBJECT *o) {
        new (o->GetHostBlock()) gsKVL_MESH_HOST(new kvlMESH);
        o->ChangeFlags(kvlOBJ_HAS_HOST, true);
        return false;
      },
      []() { return uint32_t(sizeof(gsKVL_MESH_HOST)); }, []() { return uint32_t(8); });
  cls.SetCreateHook(kvlGameObjectCreated);
  gsKvlBindMembers(cls, kMeshMembers, int32_t(std::size(kMeshMembers)));
  for (const auto &v : kMeshVars) cls.BindVar(v.hash, v.get, v.set, 1, nullptr);
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

}  // namespace

void gsKvlEdgeSectionBind(kvlCLASS &cls) {
  SectionClass().Set(&cls);
  kvlGameSetHostHooks<gsKVL_EDGE_SECTION_HOST>(cls);
  const gsKVL_NATIVE members[] = {{0x52ddb65f, SectionIsValid, 0, "b"},
                                   {0x69550509, SectionGetPos, 0, gsKVL_SIG_VECTOR_3D}};
  gsKvlBindMembers(cls, members, 2);
  cls.BindVar(0x433944d4, SectionGet<0>, SectionSet<0>, 1, nullptr);
  cls.BindVar(0x79d62cbc, SectionGet<1>, SectionSet<1>, 1, nullptr);
  cls.BindVar(0x09f9c688, SectionGet<2>, SectionSet<2>, 1, nullptr);
  cls.CheckUnboundNatives();  // what the script declares and no table binds
}

gsKVL_MESH_HOST::~gsKVL_MESH_HOST() {
  if (desc) desc->Release();
  if (mesh) mesh->Release();
}

void gsKVL_MESH_HOST::AttachDescRef(dsDESC *newDesc) {
  if (desc) desc->Release();
  desc = newDesc;
  if (desc && mesh && desc->IsKindOf("Mesh")) mesh->ApplyDesc(static_cast<const Mesh &>(*desc));
}

kvlMESH *gsKvlMeshOf(const kvlOBJ_REF &object) {
  if (object.IsDead() || object->GetClass() != MeshClass().Get()) return nullptr;
  gsKVL_MESH_HOST *host = kvlGetNative<gsKVL_MESH_HOST>(object);
  return host ? host->mesh : nullptr;
}

bool gsKvlLibMeshInit() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return false;
  // Meshes can be described as data: the ".kvo" library knows the class
  // (a second start-up keeps the first record).
  kvlGameDeclareDescClass(resGetKvoDescLibrary(), "Mesh", "object", dsDescFactoryOf<Mesh>, dsDescCopyOf<Mesh>);
  system->AddClassLoadedCallback(gsKVL_MESH_CLASS_HASH, BindMesh);
  system->AddClassLoadedCallback(gsKVL_EDGE_SECTION_CLASS_HASH, gsKvlEdgeSectionBind);
  gsKvlBindGlobals(kGlobals, int32_t(std::size(kGlobals)));
  return true;
}

void gsKvlLibMeshDone() {
  kvlSYSTEM *system = kvlGetSystem();
  if (!system) return;
  gsKvlUnbindGlobals(kGlobals, int32_t(std::size(kGlobals)));
  system->RemoveClassLoadedCallback(gsKVL_MESH_CLASS_HASH);
  system->RemoveClassLoadedCallback(gsKVL_EDGE_SECTION_CLASS_HASH);
  MeshClass().Reset();
  SectionClass().Reset();
}
