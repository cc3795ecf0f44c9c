// GeometrySource: something with solid world-space geometry (the static colliders), which the
// navigation mesh builder and other tools gather without depending on who provides it.
#pragma once

#include "engine/geometry/mesh_data.h"

namespace engine {

class GeometrySource {
 public:
  virtual ~GeometrySource() = default;
  /// Appends this source's triangles in world space (normals may be left empty).
  virtual void appendWorldTriangles(MeshData& out) const = 0;
  /// True for geometry that does not move (no dynamic body): only that is baked into meshes.
  virtual bool isStaticGeometry() const = 0;
};

}  // namespace engine
