// Mesh geometry shared by physics, navigation and rendering: triangle lists and primitives.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {

/// Axis-aligned box.
struct Bounds {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 size() const { return max - min; }
  Vec3 extents() const { return size() * 0.5f; }
  bool contains(const Vec3& p) const {
    return p.x >= min.x && p.y >= min.y && p.z >= min.z && p.x <= max.x && p.y <= max.y &&
           p.z <= max.z;
  }
  void encapsulate(const Vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
  }
};

/// Indexed triangles, front faces clockwise as seen from outside (x right, y up, z away from the
/// viewer), with per-vertex normals and texture coordinates.
struct MeshData {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;

  size_t triangleCount() const { return indices.size() / 3; }
  Bounds bounds() const;
  /// Appends `other` transformed by `m` (normals by its rotation part).
  void append(const MeshData& other, const Mat4& m);
  /// True when sizes agree and every index points at a vertex.
  bool valid() const;
};

enum class PrimitiveType : int32_t {
  Box = 0,
  Sphere = 1,
  Capsule = 2,
  Cylinder = 3,
  Plane = 4,
  Quad = 5
};

/// Box of `size` centred on the origin.
MeshData makeBox(const Vec3& size = {1, 1, 1});
/// Sphere of `radius` with `segments` around and `rings` from pole to pole.
MeshData makeSphere(float radius = 0.5f, int segments = 16, int rings = 10);
/// Capsule along y: total `height` (end to end) and `radius`.
MeshData makeCapsule(float radius = 0.5f, float height = 2.0f, int segments = 16, int rings = 8);
/// Cylinder along y of `height` and `radius`, capped.
MeshData makeCylinder(float radius = 0.5f, float height = 2.0f, int segments = 16);
/// Flat square in the x-z plane facing up, `size` wide, split in `divisions` per side.
MeshData makePlane(float size = 10.0f, int divisions = 10);
/// Unit square in the x-y plane facing -z (towards a camera looking along +z).
MeshData makeQuad(float size = 1.0f);
/// The primitive with its usual default size (box 1, sphere radius 0.5, capsule and cylinder
/// height 2 radius 0.5, plane 10 x 10, quad 1 x 1).
MeshData makePrimitive(PrimitiveType type);

}  // namespace engine
