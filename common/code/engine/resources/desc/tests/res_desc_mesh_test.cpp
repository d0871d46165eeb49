// Script meshes in their three forms, and editable polygon meshes: face
// loops, ear clipping, face ranges in a shared index buffer, invalid faces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/ap/ps/ps_array.h"
#include "common/ap/ps/ps_section.h"
#include "common/ap/ps/ps_value.h"
#include "common/ap/streams/ap_mem_stream.h"
#include "common/ap/streams/ap_stream_typed.h"
#include "common/ds/ds_json.h"
#include "engine/resources/desc/mesh/gs_mesh_desc.h"
#include "engine/resources/desc/mesh/gs_poly_mesh.h"

namespace {

dsJSON Parse(const char *text) { return dsJSON::Parse(text, nullptr); }

std::vector<uint8_t> Write(const dsDESC &d) {
  apMEM_STREAM s;
  s.Create(0, apSTREAM_WRITE);
  d.WriteBin(s);
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

// Little-endian words and floats, as the binary layout lists them.
struct BYTES {
  std::vector<uint8_t> b;
  BYTES &U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  BYTES &F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return U32(v);
  }
};

TEST(ScriptMesh, BinaryLayoutAndRoundTrip) {
  Mesh m;
  m.vertices.Add(gsMESH_VERTEX{{1, 2, 3}});
  m.vertices.Add(gsMESH_VERTEX{{4, 5, 6}});
  m.edges.Add(gsPOLY_EDGE{0, 1});
  m.texture = "t";
  BYTES want;
  want.U32(0x5ECF3A75u).U32(2);
  want.U32(0x08AF3915u).F32(1).F32(2).F32(3).U32(0x08AF3915u).F32(4).F32(5).F32(6);
  want.U32(1).U32(0x9FCC69F9u).U32(0).U32(1);
  want.U32(0).U32(0).U32(1);
  want.b.push_back('t');
  std::vector<uint8_t> got = Write(m);
  EXPECT_EQ(got, want.b);

  Mesh back;
  back.faces.Resize(3, gsMESH_FACE());  // replaced by the count read
  apMEM_STREAM r(got.data(), static_cast<int32_t>(got.size()), apSTREAM_READ);
  ASSERT_TRUE(back.ReadBin(r));
  ASSERT_EQ(back.vertices.Length(), 2);
  EXPECT_EQ(back.vertices[1].pos.z, 6.0f);
  ASSERT_EQ(back.edges.Length(), 1);
  EXPECT_EQ(back.edges[0].v2, 1);
  EXPECT_EQ(back.faces.Length(), 0);
  EXPECT_STREQ(back.texture.CStr(), "t");

  // A damaged element tag stops the read with the elements before it kept.
  std::vector<uint8_t> bad = got;
  bad[4 + 4 + 16] ^= 0xFF;  // the second vertex's tag
  Mesh partial;
  apMEM_STREAM rb(bad.data(), static_cast<int32_t>(bad.size()), apSTREAM_READ);
  EXPECT_FALSE(partial.ReadBin(rb));
  ASSERT_EQ(partial.vertices.Length(), 2);
  EXPECT_EQ(partial.vertices[0].pos.x, 1.0f);
  // A count the stream cannot hold is refused before the list grows.
  BYTES huge;
  huge.U32(0x5ECF3A75u).U32(0x40000000u);
  Mesh h;
  apMEM_STREAM rh(huge.b.data(), static_cast<int32_t>(huge.b.size()), apSTREAM_READ);
  EXPECT_FALSE(h.ReadBin(rh));
  EXPECT_EQ(h.vertices.Length(), 0);
}

TEST(ScriptMesh, TextForms) {
  Mesh m;
  m.LoadJson(Parse("{\"edges\": [{\"v1\": 3}], \"faces\": [null, {\"e2\": 4, \"uv3\": null}], \"texture\": \"rock\"}"));
  ASSERT_EQ(m.edges.Length(), 1);
  EXPECT_EQ(m.edges[0].v1, 3);
  EXPECT_EQ(m.edges[0].v2, -1);
  ASSERT_EQ(m.faces.Length(), 2);
  EXPECT_EQ(m.faces[0].e1, -1);
  EXPECT_EQ(m.faces[0].uv3, -1);
  EXPECT_EQ(m.faces[1].e2, 4);
  EXPECT_EQ(m.faces[1].uv3, -1);
  EXPECT_STREQ(m.texture.CStr(), "rock");
  m.LoadJson(Parse("{\"edges\": 5}"));  // not an array: unchanged
  EXPECT_EQ(m.edges.Length(), 1);

  m.vertices.Add(gsMESH_VERTEX{{1, 0, 0}});
  dsJSON json;
  m.SaveJson(json);
  dsJSON_ITERATOR it(json);
  EXPECT_STREQ(it.KeyCStr(), "__type");
  EXPECT_EQ(json.Get("__type").GetString(), "Mesh");
  it.Next();
  EXPECT_STREQ(it.KeyCStr(), "vertices");
  Mesh fromJson;
  fromJson.LoadJson(json);
  EXPECT_EQ(fromJson.vertices[0].pos.x, 1.0f);
  EXPECT_EQ(fromJson.faces[1].e2, 4);

  // ps: an array sets the list, a section appends one element per entry.
  psSECTION ps;
  m.SavePs(ps);
  Mesh fromPs;
  fromPs.LoadPs(ps);
  ASSERT_EQ(fromPs.faces.Length(), 2);
  EXPECT_EQ(fromPs.faces[1].e2, 4);
  EXPECT_STREQ(fromPs.texture.CStr(), "rock");

  auto vertex = [](float x) {
    psSECTION s;
    s.Create();
    s.SetKeyValue("pos", psMakeVec3Value(m3dV{x, 0, 0}));
    return psVALUE::FromSection(s);
  };
  psSECTION list;
  list.Create();
  list.SetKeyValue("a", vertex(7), psSTORE_APPEND);
  list.SetKeyValue("b", vertex(8), psSTORE_APPEND);
  list.SetKeyValue("c", vertex(9), psSTORE_APPEND);
  psSECTION bySection;
  bySection.Create();
  bySection.SetKeyValue("vertices", psVALUE::FromSection(list));
  fromPs.LoadPs(bySection);
  ASSERT_EQ(fromPs.vertices.Length(), 4);
  EXPECT_EQ(fromPs.vertices[3].pos.x, 9.0f);
  psARRAY array;
  array.Create();
  for (float x : {1.0f, 2.0f, 3.0f}) array.Append(vertex(x));
  psSECTION byArray;
  byArray.Create();
  byArray.SetKeyValue("vertices", psVALUE::FromArray(array));
  fromPs.LoadPs(byArray);
  ASSERT_EQ(fromPs.vertices.Length(), 3);
  EXPECT_EQ(fromPs.vertices[2].pos.x, 3.0f);

  Mesh self;
  self.vertices.Add(gsMESH_VERTEX{{1, 1, 1}});
  dsDescCopyOf<Mesh>(&self, &self);
  EXPECT_EQ(self.vertices.Length(), 1);
}

TEST(ScriptMesh, PolygonFaceForms) {
  gsPOLY_FACE f;
  f.edges.Add(4);
  f.edges.Add(2);
  apMEM_STREAM w;
  w.Create(0, apSTREAM_WRITE);
  gsWriteBin(f, w);
  ASSERT_EQ(w.GetSize(), 16);
  gsPOLY_FACE back;
  apMEM_STREAM r(w.GetBuffer(), 16, apSTREAM_READ);
  ASSERT_TRUE(gsReadBin(back, r));
  ASSERT_EQ(back.edges.Length(), 2);
  EXPECT_EQ(back.edges[0], 4);
  apMEM_STREAM wrong(w.GetBuffer() + 4, 12, apSTREAM_READ);  // starts at the count, not the tag
  EXPECT_FALSE(gsReadBin(back, wrong));
  EXPECT_EQ(back.edges.Length(), 2);

  gsLoadJson(back, Parse("{\"edges\": 3}"));
  EXPECT_EQ(back.edges.Length(), 2);
  gsLoadJson(back, Parse("{\"edges\": [7, 8, 9]}"));
  ASSERT_EQ(back.edges.Length(), 3);
  EXPECT_EQ(back.edges[2], 9);
}

// ---------------------------------------------------------------------------
// Polygon meshes
// ---------------------------------------------------------------------------

struct POLY {
  dsARRAY<m3dV> positions;
  dsARRAY<gsPOLY_EDGE> edges;
  dsARRAY<gsPOLY_FACE> faces;
  gsPOLY_MESH mesh{positions, edges, faces};

  int32_t Vertex(float x, float y) {
    positions.Add(m3dV{x, y, 0});
    return positions.Length() - 1;
  }
  int32_t Edge(int32_t a, int32_t b) {
    edges.Add(gsPOLY_EDGE{a, b});
    return edges.Length() - 1;
  }
  // A face over the loop of vertices, its edges made in loop order.
  int32_t Face(std::initializer_list<int32_t> loop) {
    std::vector<int32_t> v(loop);
    gsPOLY_FACE f;
    for (size_t i = 0; i < v.size(); ++i) f.edges.Add(Edge(v[i], v[(i + 1) % v.size()]));
    faces.Add(f);
    return faces.Length() - 1;
  }
};

float TriangleArea(const dsARRAY<m3dV> &p, const int32_t *t) {
  return 0.5f * m3dLength(m3dCross(p[t[1]] - p[t[0]], p[t[2]] - p[t[0]]));
}

TEST(PolyMesh, TrianglesSquaresAndConcaveFaces) {
  POLY p;
  int32_t a = p.Vertex(0, 0), b = p.Vertex(1, 0), c = p.Vertex(0, 1);
  p.Face({a, b, c});
  int32_t s0 = p.Vertex(2, 0), s1 = p.Vertex(3, 0), s2 = p.Vertex(3, 1), s3 = p.Vertex(2, 1);
  p.Face({s0, s1, s2, s3});
  // An L: six corners, one of them reflex.
  int32_t l[6] = {p.Vertex(0, 2), p.Vertex(2, 2), p.Vertex(2, 3), p.Vertex(1, 3), p.Vertex(1, 4), p.Vertex(0, 4)};
  p.Face({l[0], l[1], l[2], l[3], l[4], l[5]});

  dsARRAY<int32_t> indices;
  dsARRAY<gsFACE_RANGE> ranges;
  dsARRAY<int32_t> invalid;
  p.mesh.TriangulateAll(indices, &ranges, &invalid);
  EXPECT_TRUE(invalid.IsEmpty());
  ASSERT_EQ(indices.Length(), 3 + 6 + 12);
  // The triangle face (a, b, c) gives the one triangle (a, c, b).
  EXPECT_EQ(indices[0], a);
  EXPECT_EQ(indices[1], c);
  EXPECT_EQ(indices[2], b);
  EXPECT_EQ(ranges[1].first, 3);
  EXPECT_EQ(ranges[1].count, 6);
  EXPECT_EQ(ranges[2].count, 12);
  // Every triangle winds against its face (the face normal here is -z), and
  // the L's triangles cover exactly its area of 3.
  float area = 0;
  for (int32_t t = 0; t < 4; ++t) {
    const int32_t *tri = indices.Begin() + ranges[2].first + 3 * t;
    m3dV n = m3dCross(p.positions[tri[1]] - p.positions[tri[0]], p.positions[tri[2]] - p.positions[tri[0]]);
    EXPECT_LT(n.z, 0.0f);
    area += TriangleArea(p.positions, tri);
  }
  EXPECT_NEAR(area, 3.0f, 1e-5f);
  m3dV normal = p.mesh.GetFaceNormal(1);
  EXPECT_NEAR(normal.z, -1.0f, 1e-6f);
  m3dV centre = p.mesh.GetFaceCentroid(1);
  EXPECT_NEAR(centre.x, 2.5f, 1e-6f);
  EXPECT_NEAR(centre.y, 0.5f, 1e-6f);
}

TEST(PolyMesh, BrokenFacesAreInvalidAndOwnNoIndices) {
  POLY p;
  int32_t v[5];
  for (int32_t i = 0; i < 5; ++i) v[i] = p.Vertex(static_cast<float>(i % 2), static_cast<float>(i / 2));
  // second edge does not touch the first
  p.faces.Add(gsPOLY_FACE());
  p.faces.Back().edges.Add(p.Edge(v[0], v[1]));
  p.faces.Back().edges.Add(p.Edge(v[2], v[3]));
  p.faces.Back().edges.Add(p.Edge(v[3], v[0]));
  // a loop that repeats a vertex, one that does not close, an edge that
  // names no vertex, four collinear corners
  int32_t repeat = p.Face({v[0], v[1], v[3], v[1]});
  p.faces.Add(gsPOLY_FACE());
  for (int32_t e : {p.Edge(v[0], v[1]), p.Edge(v[1], v[3]), p.Edge(v[3], v[2])}) p.faces.Back().edges.Add(e);
  p.faces.Add(gsPOLY_FACE());
  for (int32_t e : {p.Edge(v[0], v[1]), p.Edge(v[1], 99), p.Edge(99, v[0])}) p.faces.Back().edges.Add(e);
  int32_t line[4] = {p.Vertex(10, 0), p.Vertex(11, 0), p.Vertex(12, 0), p.Vertex(13, 0)};
  int32_t collinear = p.Face({line[0], line[1], line[2], line[3]});
  EXPECT_EQ(repeat, 1);

  dsARRAY<int32_t> indices;
  dsARRAY<gsFACE_RANGE> ranges;
  dsARRAY<int32_t> invalid;
  p.mesh.TriangulateAll(indices, &ranges, &invalid);
  EXPECT_TRUE(indices.IsEmpty());
  ASSERT_EQ(invalid.Length(), 5);
  for (int32_t f = 0; f < 5; ++f) {
    EXPECT_EQ(invalid[f], f);
    EXPECT_EQ(ranges[f].count, 0);
  }
  m3dV zero = p.mesh.GetFaceNormal(collinear);
  EXPECT_LT(m3dLengthSq(zero), 1e-12f);
  // Without ranges a failure leaves the buffer as it was.
  dsARRAY<int32_t> plain;
  EXPECT_FALSE(p.mesh.TriangulateFace(collinear, plain, nullptr, nullptr));
  EXPECT_TRUE(plain.IsEmpty());
}

TEST(PolyMesh, EditsKeepRangesAndInvalidFacesInStep) {
  POLY p;
  int32_t q[4] = {p.Vertex(0, 0), p.Vertex(1, 0), p.Vertex(1, 1), p.Vertex(0, 1)};
  p.Face({q[0], q[1], q[2], q[3]});
  int32_t t[3] = {p.Vertex(5, 0), p.Vertex(6, 0), p.Vertex(5, 1)};
  p.Face({t[0], t[1], t[2]});
  // A face that is collinear until its vertex 2 moves off the line.
  int32_t m[4] = {p.Vertex(10, 0), p.Vertex(11, 0), p.Vertex(12, 0), p.Vertex(13, 0)};
  p.Face({m[0], m[1], m[2], m[3]});

  dsARRAY<int32_t> indices;
  dsARRAY<gsFACE_RANGE> ranges;
  dsARRAY<int32_t> invalid;
  p.mesh.TriangulateAll(indices, &ranges, &invalid);
  ASSERT_EQ(invalid.Length(), 1);
  EXPECT_EQ(ranges[1].first, 6);

  // Moving an unrelated vertex retries nothing.
  dsARRAY<int32_t> moved;
  moved.Add(q[0]);
  p.mesh.RetryFacesOfVertices(moved, indices, ranges, invalid);
  EXPECT_EQ(invalid.Length(), 1);
  p.positions[m[2]].y = 1.0f;
  moved[0] = m[2];
  p.mesh.RetryFacesOfVertices(moved, indices, ranges, invalid);
  EXPECT_TRUE(invalid.IsEmpty());
  EXPECT_EQ(ranges[2].first, 9);
  EXPECT_EQ(ranges[2].count, 6);
  EXPECT_EQ(indices.Length(), 15);

  // Retriangulating a face in place keeps its range.
  EXPECT_TRUE(p.mesh.RetriangulateFace(0, indices, ranges, invalid));
  EXPECT_EQ(ranges[0].first, 0);
  EXPECT_EQ(indices.Length(), 15);

  // Removing the first face's triangles moves every later range down.
  gsPOLY_MESH::RemoveFaceTriangles(0, indices, ranges);
  EXPECT_EQ(ranges[0].count, 0);
  EXPECT_EQ(ranges[1].first, 0);
  EXPECT_EQ(ranges[2].first, 3);
  EXPECT_EQ(indices.Length(), 9);
  EXPECT_EQ(indices[0], t[0]);

  dsARRAY<int32_t> selected;
  selected.Add(0);
  selected.Add(2);
  gsPOLY_MESH::RemoveFace(1, indices, ranges, &selected);
  EXPECT_EQ(ranges.Length(), 2);
  EXPECT_EQ(ranges[1].first, 0);
  ASSERT_EQ(selected.Length(), 2);
  EXPECT_EQ(selected[1], 1);

  EXPECT_EQ(p.mesh.FindEdge(q[1], q[0]), 0);
  EXPECT_EQ(p.mesh.FindEdge(q[0], q[2]), -1);
  dsARRAY<int32_t> faceSet;
  dsARRAY<int32_t> vertexSet;
  vertexSet.Add(t[1]);
  vertexSet.Add(m[0]);
  p.mesh.FacesOfVertices(vertexSet, faceSet);
  ASSERT_EQ(faceSet.Length(), 2);
  EXPECT_EQ(faceSet[0], 1);
  EXPECT_EQ(faceSet[1], 2);
  dsARRAY<int32_t> edgeSet;
  edgeSet.Add(0);
  p.mesh.FacesOfEdges(edgeSet, faceSet);
  EXPECT_EQ(faceSet.Length(), 3);
}

TEST(PolyMesh, RemapAfterDeletion) {
  dsARRAY<int32_t> values;
  values.Add(5);
  values.Add(9);
  dsARRAY<int32_t> removed;
  gsRemapIndices(values, removed);
  EXPECT_EQ(values[0], 5);
  removed.Add(2);
  removed.Add(7);
  gsRemapIndices(values, removed);
  EXPECT_EQ(values[0], 4);
  EXPECT_EQ(values[1], 7);
}

}  // namespace
