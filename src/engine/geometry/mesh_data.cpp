/*
 * Measures, joins and checks triangle meshes and builds the basic solid and flat shapes. Each
 * shape starts from an empty mesh that helpers extend: one adds flat four-cornered faces, one
 * turns a profile around the y axis, one adds round caps, while the plane writes its grid itself.
 * A helper notes the vertex count before it adds anything and offsets its indices by that, so
 * pieces can follow one another in one mesh. Positions, normals and uvs are pushed together and
 * stay equally long, as the validity check wants.
 */
#include "engine/geometry/mesh_data.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace engine {

Bounds MeshData::bounds() const {
  if (positions.empty()) return {};
  // Starting at the first vertex matters: a default box sits at the origin and would stretch the
  // result to include it.
  Bounds b{positions.front(), positions.front()};
  for (const Vec3& p : positions) b.encapsulate(p);
  return b;
}

void MeshData::append(const MeshData& other, const Mat4& m) {
  const uint32_t base = static_cast<uint32_t>(positions.size());
  // The inverse transpose keeps normals perpendicular to their surface under uneven scale: with x
  // scaled by 2, a (1, 1, 0) normal turns to (0.5, 1, 0) before normalising. The matrix must be
  // invertible.
  const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
  for (size_t i = 0; i < other.positions.size(); ++i) {
    positions.push_back(Vec3(m * Vec4(other.positions[i], 1)));
    // Missing normals become up and missing uvs zero, so each vertex adds one entry to all three
    // arrays.
    normals.push_back(i < other.normals.size() ? glm::normalize(n * other.normals[i]) : kVecUp);
    uvs.push_back(i < other.uvs.size() ? other.uvs[i] : Vec2(0));
  }
  for (uint32_t idx : other.indices) indices.push_back(base + idx);
}

bool MeshData::valid() const {
  if (indices.size() % 3 != 0) return false;
  if (!normals.empty() && normals.size() != positions.size()) return false;
  if (!uvs.empty() && uvs.size() != positions.size()) return false;
  for (uint32_t i : indices)
    if (i >= positions.size()) return false;
  return true;
}

namespace {

void addQuad(MeshData& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal) {
  // a-b-c-d go counter-clockwise seen from the side the normal points to; the triangles
  // a-c-b and a-d-c are then clockwise from that side (the front-face convention).
  const uint32_t base = static_cast<uint32_t>(m.positions.size());
  for (const Vec3& p : {a, b, c, d}) {
    m.positions.push_back(p);
    m.normals.push_back(normal);
  }
  m.uvs.insert(m.uvs.end(), {Vec2(0, 0), Vec2(1, 0), Vec2(1, 1), Vec2(0, 1)});
  m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
}

// Rings of vertices around y, from y0 to y1 with radii r(t); used by sphere, capsule, cylinder.
void addLathe(MeshData& m, int segments, const std::vector<std::pair<float, float>>& profile,
              const std::vector<Vec3>& normalsProfile) {
  const uint32_t base = static_cast<uint32_t>(m.positions.size());
  const int rows = static_cast<int>(profile.size());
  for (int r = 0; r < rows; ++r) {
    // The last column repeats the first position with u = 1 instead of 0, so the texture does not
    // run backwards across the closing strip; 16 segments make 17 vertices per row.
    for (int s = 0; s <= segments; ++s) {
      const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
      const float ca = std::cos(a), sa = std::sin(a);
      const auto [radius, y] = profile[static_cast<size_t>(r)];
      m.positions.push_back({radius * sa, y, radius * ca});
      const Vec3 pn = normalsProfile[static_cast<size_t>(r)];
      // The tiny offset keeps a zero profile normal from being divided by a zero length.
      m.normals.push_back(glm::normalize(Vec3(pn.x * sa, pn.y, pn.x * ca) + Vec3(1e-9f)));
      m.uvs.push_back({static_cast<float>(s) / static_cast<float>(segments),
                       static_cast<float>(r) / static_cast<float>(rows - 1)});
    }
  }
  // A row of radius 0 is a pole: the triangle with two corners on it has no area and is left
  // out (it would cost a software rasteriser as much as a visible one).
  float widest = 0;
  for (const auto& [radius, y] : profile) widest = std::max(widest, std::abs(radius));
  auto isPole = [&](int r) {
    // The test is relative and takes the absolute value because sin(pi) in float is about -8.7e-8,
    // not 0: at radius 0.5 the top row gets -4.4e-8, under the limit of 5e-7.
    return std::abs(profile[static_cast<size_t>(r)].first) <= 1e-6f * widest;
  };
  const uint32_t stride = static_cast<uint32_t>(segments + 1);
  for (int r = 0; r + 1 < rows; ++r)
    for (int s = 0; s < segments; ++s) {
      // i0 and i1 lie on row r, i2 and i3 on the next. The first triangle has its edge on row r,
      // the second on row r + 1, so a pole drops just one of them.
      const uint32_t i0 = base + static_cast<uint32_t>(r) * stride + static_cast<uint32_t>(s);
      const uint32_t i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
      // Clockwise seen from outside.
      if (!isPole(r)) m.indices.insert(m.indices.end(), {i0, i1, i2});
      if (!isPole(r + 1)) m.indices.insert(m.indices.end(), {i1, i3, i2});
    }
}

// Caps get their own rim vertices, because sharing those of the side would blend the two normals
// and lose the hard edge.
void addDisc(MeshData& m, float radius, float y, int segments, bool up) {
  const uint32_t center = static_cast<uint32_t>(m.positions.size());
  const Vec3 n = up ? kVecUp : -kVecUp;
  m.positions.push_back({0, y, 0});
  m.normals.push_back(n);
  m.uvs.push_back({0.5f, 0.5f});
  for (int s = 0; s <= segments; ++s) {
    const float a = glm::two_pi<float>() * static_cast<float>(s) / static_cast<float>(segments);
    m.positions.push_back({radius * std::sin(a), y, radius * std::cos(a)});
    m.normals.push_back(n);
    m.uvs.push_back({0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)});
  }
  for (int s = 0; s < segments; ++s) {
    const uint32_t a = center + 1 + static_cast<uint32_t>(s), b = a + 1;
    // The rim runs from +z towards +x, clockwise seen from above, so a disc facing down needs the
    // reverse order.
    if (up)
      m.indices.insert(m.indices.end(), {center, a, b});
    else
      m.indices.insert(m.indices.end(), {center, b, a});
  }
}

}  // namespace

// Every face has its own four corners, 24 in all, since a corner shared by three faces could hold
// just one normal.
MeshData makeBox(const Vec3& size) {
  MeshData m;
  const Vec3 h = size * 0.5f;
  addQuad(m, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, -h.y, h.z}, {0, 0, 1});
  addQuad(m, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, -h.y, -h.z},
          {0, 0, -1});
  addQuad(m, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {h.x, -h.y, -h.z}, {1, 0, 0});
  addQuad(m, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}, {-h.x, -h.y, h.z},
          {-1, 0, 0});
  addQuad(m, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, {0, 1, 0});
  addQuad(m, {-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z},
          {0, -1, 0});
  return m;
}

MeshData makeSphere(float radius, int segments, int rings) {
  MeshData m;
  std::vector<std::pair<float, float>> profile;
  std::vector<Vec3> normals;
  for (int r = 0; r <= rings; ++r) {
    const float t = glm::pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
    // From the bottom pole (t = 0) to the top.
    profile.emplace_back(radius * std::sin(t), -radius * std::cos(t));
    normals.emplace_back(std::sin(t), -std::cos(t), 0);
  }
  addLathe(m, segments, profile, normals);
  return m;
}

MeshData makeCapsule(float radius, float height, int segments, int rings) {
  MeshData m;
  // Half the straight part: height 2 and radius 0.5 give 0.5. A height below twice the radius
  // gives 0, leaving a sphere taller than asked.
  const float half = std::max(0.0f, height * 0.5f - radius);
  std::vector<std::pair<float, float>> profile;
  std::vector<Vec3> normals;
  for (int r = 0; r <= rings; ++r) {  // bottom hemisphere
    const float t = glm::half_pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
    profile.emplace_back(radius * std::sin(t), -half - radius * std::cos(t));
    normals.emplace_back(std::sin(t), -std::cos(t), 0);
  }
  // The widest row is written again at +half; the band between the two copies is the straight
  // side.
  for (int r = 0; r <= rings; ++r) {  // top hemisphere
    const float t = glm::half_pi<float>() +
                    glm::half_pi<float>() * static_cast<float>(r) / static_cast<float>(rings);
    profile.emplace_back(radius * std::sin(t), half - radius * std::cos(t));
    normals.emplace_back(std::sin(t), -std::cos(t), 0);
  }
  addLathe(m, segments, profile, normals);
  return m;
}

MeshData makeCylinder(float radius, float height, int segments) {
  MeshData m;
  const float h = height * 0.5f;
  addLathe(m, segments, {{radius, -h}, {radius, h}}, {{1, 0, 0}, {1, 0, 0}});
  addDisc(m, radius, h, segments, true);
  addDisc(m, radius, -h, segments, false);
  return m;
}

MeshData makePlane(float size, int divisions) {
  MeshData m;
  // Guards the divisions below against zero; 10 divisions make 11 x 11 vertices and 200 triangles.
  divisions = std::max(1, divisions);
  const float step = size / static_cast<float>(divisions), h = size * 0.5f;
  for (int z = 0; z <= divisions; ++z)
    for (int x = 0; x <= divisions; ++x) {
      m.positions.push_back(
          {-h + static_cast<float>(x) * step, 0, -h + static_cast<float>(z) * step});
      m.normals.push_back(kVecUp);
      m.uvs.push_back({static_cast<float>(x) / static_cast<float>(divisions),
                       static_cast<float>(z) / static_cast<float>(divisions)});
    }
  const uint32_t stride = static_cast<uint32_t>(divisions + 1);
  for (uint32_t z = 0; z < static_cast<uint32_t>(divisions); ++z)
    for (uint32_t x = 0; x < static_cast<uint32_t>(divisions); ++x) {
      const uint32_t i0 = z * stride + x, i1 = i0 + 1, i2 = i0 + stride, i3 = i2 + 1;
      m.indices.insert(m.indices.end(), {i0, i2, i1, i1, i2, i3});
    }
  return m;
}

MeshData makeQuad(float size) {
  MeshData m;
  const float h = size * 0.5f;
  // Seen along +z the first corner is bottom right, which the default uvs would give (0, 0); the
  // array is replaced whole, as it holds just these four.
  addQuad(m, {h, -h, 0}, {h, h, 0}, {-h, h, 0}, {-h, -h, 0}, {0, 0, -1});
  // UVs so that the picture reads left to right from the camera's side.
  m.uvs = {Vec2(1, 0), Vec2(1, 1), Vec2(0, 1), Vec2(0, 0)};
  return m;
}

MeshData makePrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Box: return makeBox();
    case PrimitiveType::Sphere: return makeSphere();
    case PrimitiveType::Capsule: return makeCapsule();
    case PrimitiveType::Cylinder: return makeCylinder();
    case PrimitiveType::Plane: return makePlane();
    case PrimitiveType::Quad: return makeQuad();
  }
  // A value outside the enum, from a cast integer for instance, gives a box.
  return makeBox();
}

}  // namespace engine
