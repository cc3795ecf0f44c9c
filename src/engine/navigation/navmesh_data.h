// Inside the navigation module only: the built mesh and the Detour objects' owners.
#pragma once

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <memory>

#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace engine {

namespace nav_detail {

/// Polygon flag of everything walkable; the query filters need a flag to include a polygon.
inline constexpr unsigned short kWalkableFlag = 1;

struct MeshDeleter {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryDeleter {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdDeleter {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
using MeshPtr = std::unique_ptr<dtNavMesh, MeshDeleter>;
using QueryPtr = std::unique_ptr<dtNavMeshQuery, QueryDeleter>;
using CrowdPtr = std::unique_ptr<dtCrowd, CrowdDeleter>;

inline const float* ptr(const Vec3& v) { return &v.x; }
inline Vec3 vec(const float* p) { return {p[0], p[1], p[2]}; }
inline bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace nav_detail

/// A built navigation mesh: Detour tiles plus what it was built with.
class NavMeshData {
 public:
  NavMeshData(nav_detail::MeshPtr mesh, const NavMeshBuildSettings& settings, Bounds bounds)
      : mesh_(std::move(mesh)), settings_(settings), bounds_(bounds) {}
  dtNavMesh* detour() const { return mesh_.get(); }
  const NavMeshBuildSettings& settings() const { return settings_; }
  const Bounds& bounds() const { return bounds_; }

 private:
  nav_detail::MeshPtr mesh_;
  NavMeshBuildSettings settings_;
  Bounds bounds_;
};

/// Builds a tiled navigation mesh from world-space triangles; nullptr (error logged) when the
/// settings or the geometry cannot make one.
[[nodiscard]] std::unique_ptr<NavMeshData> buildNavMesh(const MeshData& triangles,
                                                        const NavMeshBuildSettings& settings,
                                                        Log& log, NavMeshBuildStats* stats);

}  // namespace engine
