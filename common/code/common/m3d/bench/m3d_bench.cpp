// Matrix product, quaternion slerp and bulk point transforms of the math
// library against GLM and Eigen in the same run. Each case works through a
// small array so the loop, not one cached value, is measured.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "common/m3d/m3d_matrix.h"
#include "common/m3d/m3d_quat.h"

namespace {

constexpr int kCount = 256;
constexpr int kPoints = 4096;

float Val(int i, int j) { return 0.001f * static_cast<float>((i * 31 + j * 17) % 97) - 0.05f + (i % 4 == j ? 1.0f : 0.0f); }

// ---------------------------------------------------------------------------
// Matrix product
// ---------------------------------------------------------------------------
void BM_MatMul_m3d(benchmark::State &state) {
  std::vector<m3dMATRIX> a(kCount), b(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i)
    for (int j = 0; j < 16; ++j) {
      a[i].Data()[j] = Val(i, j);
      b[i].Data()[j] = Val(i + 7, j);
    }
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) m3dMatrixMul(a[i], b[i], out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatMul_m3d);

void BM_MatMul_glm(benchmark::State &state) {
  std::vector<glm::mat4> a(kCount), b(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i)
    for (int j = 0; j < 16; ++j) {
      a[i][j / 4][j % 4] = Val(i, j);
      b[i][j / 4][j % 4] = Val(i + 7, j);
    }
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i] = a[i] * b[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatMul_glm);

void BM_MatMul_eigen(benchmark::State &state) {
  std::vector<Eigen::Matrix4f> a(kCount), b(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i)
    for (int j = 0; j < 16; ++j) {
      a[i](j / 4, j % 4) = Val(i, j);
      b[i](j / 4, j % 4) = Val(i + 7, j);
    }
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i].noalias() = a[i] * b[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_MatMul_eigen);

// ---------------------------------------------------------------------------
// Quaternion slerp
// ---------------------------------------------------------------------------
void MakeQuats(std::vector<m3dQUAT> &q0, std::vector<m3dQUAT> &q1) {
  q0.resize(kCount);
  q1.resize(kCount);
  for (int i = 0; i < kCount; ++i) {
    m3dQUAT::FromAxisAngleDeg(q0[i], 10.0f + i * 0.5f, m3dNormalized({1, 0.5f * (i % 3), 0.2f}));
    m3dQUAT::FromAxisAngleDeg(q1[i], -40.0f + i * 0.3f, m3dNormalized({0.1f, 1, 0.3f * (i % 5)}));
  }
}

void BM_Slerp_m3d(benchmark::State &state) {
  std::vector<m3dQUAT> q0, q1, out(kCount);
  MakeQuats(q0, q1);
  float t = 0.3f;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) m3dQUAT::Slerp(q0[i], q1[i], t, out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Slerp_m3d);

void BM_Slerp_glm(benchmark::State &state) {
  std::vector<m3dQUAT> q0, q1;
  MakeQuats(q0, q1);
  std::vector<glm::quat> a(kCount), b(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i) {
    a[i] = glm::quat(q0[i].w, q0[i].x, q0[i].y, q0[i].z);
    b[i] = glm::quat(q1[i].w, q1[i].x, q1[i].y, q1[i].z);
  }
  float t = 0.3f;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i] = glm::slerp(a[i], b[i], t);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Slerp_glm);

void BM_Slerp_eigen(benchmark::State &state) {
  std::vector<m3dQUAT> q0, q1;
  MakeQuats(q0, q1);
  std::vector<Eigen::Quaternionf> a(kCount), b(kCount), out(kCount);
  for (int i = 0; i < kCount; ++i) {
    a[i] = Eigen::Quaternionf(q0[i].w, q0[i].x, q0[i].y, q0[i].z);
    b[i] = Eigen::Quaternionf(q1[i].w, q1[i].x, q1[i].y, q1[i].z);
  }
  float t = 0.3f;
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i] = a[i].slerp(t, b[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Slerp_eigen);

// ---------------------------------------------------------------------------
// Transforming points (with translation)
// ---------------------------------------------------------------------------
void BM_TransformPoints_m3d(benchmark::State &state) {
  std::vector<m3dV> in(kPoints), out(kPoints);
  for (int i = 0; i < kPoints; ++i) in[i] = {Val(i, 0), Val(i, 1), Val(i, 2)};
  m3dMATRIX m;
  m.SetRotationEulerDeg(10, 20, 30);
  m.Translate(1, 2, 3, 2);
  for (auto _ : state) {
    m.TransformPoints(kPoints, in.data(), 12, out.data(), 12);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints_m3d);

void BM_TransformPoints_glm(benchmark::State &state) {
  std::vector<glm::vec3> in(kPoints), out(kPoints);
  for (int i = 0; i < kPoints; ++i) in[i] = {Val(i, 0), Val(i, 1), Val(i, 2)};
  glm::mat4 m(1.0f);
  m = glm::translate(m, glm::vec3(1, 2, 3));
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[i] = glm::vec3(m * glm::vec4(in[i], 1.0f));
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints_glm);

void BM_TransformPoints_eigen(benchmark::State &state) {
  std::vector<Eigen::Vector3f> in(kPoints), out(kPoints);
  for (int i = 0; i < kPoints; ++i) in[i] = {Val(i, 0), Val(i, 1), Val(i, 2)};
  Eigen::Affine3f m = Eigen::Translation3f(1, 2, 3) * Eigen::AngleAxisf(0.3f, Eigen::Vector3f::UnitY());
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) out[i] = m * in[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TransformPoints_eigen);

}  // namespace
