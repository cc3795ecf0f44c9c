// Inside the navigation module only: the built mesh and the Detour objects' owners.
#pragma once

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace engine {

namespace nav_detail {

/// Polygon flag of everything walkable; the query filters need a flag to include a polygon.
inline constexpr unsigned short kWalkableFlag = 1;
/// Most vertices of a polygon of the built meshes (Detour's own limit).
inline constexpr int kMaxVertsPerPoly = 6;
static_assert(kMaxVertsPerPoly <= DT_VERTS_PER_POLYGON);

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

/// True when `p` lies inside ground polygon `ref` of `mesh` seen from above (not on its border):
/// then moving a corridor whose end is `p` in that polygon onto `p` again changes nothing.
inline bool insidePolygon(const dtNavMesh& mesh, dtPolyRef ref, const float* p) {
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (dtStatusFailed(mesh.getTileAndPolyByRef(ref, &tile, &poly)) ||
      poly->getType() != DT_POLYTYPE_GROUND)
    return false;
  float verts[3 * DT_VERTS_PER_POLYGON];
  for (int i = 0; i < poly->vertCount; ++i)
    dtVcopy(&verts[3 * i], &tile->verts[3 * poly->verts[i]]);
  return dtPointInPolygon(p, verts, poly->vertCount);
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

/// One tile of a mesh as the voxelisation leaves it (polygons and their height detail), before
/// Detour packs it: what the cache keeps, so that a kept tile is packed exactly as a fresh one.
struct NavTileMesh {
  int32_t x = 0, z = 0;  // in the grid of tiles
  float bmin[3]{}, bmax[3]{};
  std::vector<uint16_t> verts;  // 3 per vertex, in cells from bmin
  // 2 x kMaxVertsPerPoly per polygon: its vertices (0xffff after the last), then the neighbour
  // across each edge (a polygon index, 0x8000 | side for a tile border, 0xffff for none).
  std::vector<uint16_t> polys;
  std::vector<uint16_t> flags;         // per polygon
  std::vector<uint8_t> areas;          // per polygon
  std::vector<uint32_t> detailMeshes;  // per polygon: first vertex, vertices, first triangle, count
  std::vector<float> detailVerts;      // 3 per vertex
  std::vector<uint8_t> detailTris;     // per triangle: 3 indices into the polygon's vertices, flags
  size_t polygonCount() const { return areas.size(); }
};

/// The tiles as bytes (the cache's payload): counts, then the arrays, little-endian.
[[nodiscard]] std::string encodeNavTiles(const std::vector<NavTileMesh>& tiles);
/// Reads encodeNavTiles' bytes back; false with `why` unless every count fits the bytes and
/// every index, range and number is one that packing and Detour's queries can take safely.
[[nodiscard]] bool decodeNavTiles(std::string_view bytes, std::vector<NavTileMesh>& out,
                                  std::string& why);

/// Builds a tiled navigation mesh from world-space triangles; nullptr (error logged) when the
/// settings or the geometry cannot make one. With `encodedTiles`, also hands out the tiles for
/// the cache (encodeNavTiles).
[[nodiscard]] std::unique_ptr<NavMeshData> buildNavMesh(const MeshData& triangles,
                                                        const NavMeshBuildSettings& settings,
                                                        Log& log, NavMeshBuildStats* stats,
                                                        std::string* encodedTiles = nullptr);
/// The mesh buildNavMesh makes of the same triangles and settings, from the tiles it encoded
/// then (no voxelisation); nullptr with `why` when they cannot be read or do not fit the
/// triangles' grid of tiles.
[[nodiscard]] std::unique_ptr<NavMeshData> navMeshFromTiles(const MeshData& triangles,
                                                            const NavMeshBuildSettings& settings,
                                                            std::string_view encodedTiles,
                                                            NavMeshBuildStats* stats,
                                                            std::string& why);

}  // namespace engine
