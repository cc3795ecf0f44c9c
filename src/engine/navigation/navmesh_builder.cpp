// Building a tiled navigation mesh: each tile is voxelised on its own (with a border so that
// neighbouring tiles meet) into polygons, which are packed as Detour tiles; all tiles go into one
// Detour mesh in a fixed order, so the same triangles always give the same mesh. The cache keeps
// the polygons of the tiles: a mesh from them is packed and assembled by the same code.
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/parallel.h"
#include "engine/navigation/navmesh_data.h"

namespace engine {
namespace {

using nav_detail::kWalkableFlag;

/// Forwards Recast's own warnings and errors to the engine log.
class LogContext final : public rcContext {
 public:
  // The base constructor switches on both logging and timers; only the log is used here, so the
  // timers go off again.
  explicit LogContext(Log& log) : rcContext(true), log_(log) { enableTimer(false); }

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    // Leaves before a string is built; what remains is either an error or a warning.
    if (category == RC_LOG_PROGRESS) return;
    const std::string text = "navigation mesh: " + std::string(msg, static_cast<size_t>(len));
    if (category == RC_LOG_ERROR)
      log_.error(text);
    else
      log_.warning(text);
  }

 private:
  // Must outlive the context. The contexts of all tiles share this log, and they may run on
  // different threads.
  Log& log_;
};

// Recast's objects must go back through their own free functions, not delete. These deleters let
// unique_ptr do that on every early return below.
struct HeightfieldDeleter {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};
using CompactPtr = std::unique_ptr<rcCompactHeightfield, CompactDeleter>;

/// One tile's Detour data until the mesh takes it over.
struct TileData {
  // Allocated by Detour. Null means that the tile packed nothing or that its buffer has been
  // handed on.
  unsigned char* data = nullptr;
  int size = 0;
  int polygons = 0;
  int x = 0, z = 0;
  TileData() = default;
  // The members start from their defaults, so the swap in the assignment leaves the source with a
  // null buffer.
  TileData(TileData&& o) noexcept { *this = std::move(o); }
  TileData& operator=(TileData&& o) noexcept {
    // Swapped, not overwritten: a buffer already held here passes to the source, whose destructor
    // frees it. The other fields are merely copied, so only data tells whether a moved-from tile
    // is empty.
    std::swap(data, o.data);
    size = o.size;
    polygons = o.polygons;
    x = o.x;
    z = o.z;
    return *this;
  }
  // Frees what is still owned; assemble must therefore null data once the mesh holds the buffer.
  ~TileData() { dtFree(data); }
};

/// The input triangles in the form Recast reads.
struct Geometry {
  // Flat x, y, z triples. Since verts points into this vector, a copied Geometry would still read
  // the source's storage, and growing the vector afterwards would leave verts dangling.
  std::vector<float> vertices;
  const float* verts = nullptr;  // vertices.data()
  int vertexCount = 0;
  std::vector<int> tris;
  Bounds bounds;
};

// Tile x, z has the flat index z * tilesX + x. tileWorld is a tile's edge in world units, without
// the border.
struct TileGrid {
  float originX = 0, originZ = 0, tileWorld = 0;
  int tilesX = 0, tilesZ = 0;
};

constexpr double kMaxNavMeshCells = 64.0 * 1024 * 1024;  // an 8192 x 8192 cell area

// On success why comes back empty, replacing whatever it held.
bool validSettings(const NavMeshBuildSettings& s, std::string& why) {
  why = navMeshSettingsProblem(s);
  return why.empty();
}

}  // namespace

// Reports the first problem found, or an empty string when the settings can be used. The isfinite
// tests are needed because NaN fails every comparison and would slip past checks such as "< 0".
// The ratios come last, when both cell sizes are known to be above 0: an agentHeight of 2 with a
// cellHeight of 0.001 gives 2000 and is refused.
std::string navMeshSettingsProblem(const NavMeshBuildSettings& s) {
  std::string why;
  const auto positive = [](float v) { return std::isfinite(v) && v > 0; };
  if (!positive(s.cellSize) || !positive(s.cellHeight))
    why = "cellSize and cellHeight must be above 0";
  else if (!positive(s.agentHeight) || !std::isfinite(s.agentRadius) || s.agentRadius < 0 ||
           !std::isfinite(s.agentMaxClimb) || s.agentMaxClimb < 0)
    why = "agentHeight must be above 0 and agentRadius, agentMaxClimb at least 0";
  else if (!std::isfinite(s.agentMaxSlope) || s.agentMaxSlope <= 0 || s.agentMaxSlope >= 90)
    why = "agentMaxSlope must be between 0 and 90 degrees";
  else if (s.tileSize < 8 || s.tileSize > 1024)
    why = "tileSize must be between 8 and 1024 cells";
  else if (s.buildThreads < 0 || s.buildThreads > 64)
    why = "buildThreads must be between 0 and 64";
  else if (s.agentHeight / s.cellHeight > 1000 || s.agentRadius / s.cellSize > 200)
    why = "the agent is too large for the cell size";
  return why;
}

namespace {

// These constants shape every mesh: a change to them (or to the voxelisation) must raise
// NavMeshCache::kFormatVersion, or meshes kept by older builds would be taken for new ones.
rcConfig baseConfig(const NavMeshBuildSettings& s) {
  rcConfig c{};
  c.cs = s.cellSize;
  c.ch = s.cellHeight;
  c.walkableSlopeAngle = s.agentMaxSlope;
  // Rounding goes against the agent, so the mesh never promises more room than there is: height
  // and radius go up, climb goes down. With cells 0.2 high, a height of 2.1 becomes 11 cells and a
  // climb of 0.5 becomes 2.
  c.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  c.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / s.cellHeight));
  c.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  // A world length turned into cells: a cellSize of 0.25 gives 48.
  c.maxEdgeLen = static_cast<int>(12.0f / s.cellSize);
  c.maxSimplificationError = 1.3f;
  // These areas are counts of cells: isolated regions under 64 cells are dropped, and regions
  // under 400 are merged into a neighbour where possible.
  c.minRegionArea = 8 * 8;
  c.mergeRegionArea = 20 * 20;
  c.maxVertsPerPoly = nav_detail::kMaxVertsPerPoly;
  c.tileSize = s.tileSize;
  c.borderSize = c.walkableRadius + 3;  // voxels beyond the tile so that tiles meet cleanly
  // With a tileSize of 64 and a walkableRadius of 2 the border is 5, so the grid is 74 cells each
  // way.
  c.width = c.height = c.tileSize + 2 * c.borderSize;
  c.detailSampleDist = s.cellSize * 6;
  c.detailSampleMaxError = s.cellHeight;
  return c;
}

/// Triangle indices (into geometry.tris / 3) touching each tile, border included.
std::vector<std::vector<int>> bucketTriangles(const Geometry& g, const TileGrid& grid,
                                              float border) {
  // One bucket per tile, row by row, the same order in which buildTiles numbers its slots.
  std::vector<std::vector<int>> buckets(static_cast<size_t>(grid.tilesX) * grid.tilesZ);
  const int count = static_cast<int>(g.tris.size() / 3);
  for (int t = 0; t < count; ++t) {
    float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
    for (int k = 0; k < 3; ++k) {
      // tris holds vertex numbers and verts three floats per vertex, hence both factors of 3.
      // Height (v[1]) is ignored, as a tile spans the full height of the geometry.
      const float* v = &g.verts[3 * g.tris[3 * t + k]];
      minX = std::min(minX, v[0]);
      maxX = std::max(maxX, v[0]);
      minZ = std::min(minZ, v[2]);
      maxZ = std::max(maxZ, v[2]);
    }
    const auto cell = [&](float w, float origin, int n) {
      // The clamp catches triangles whose border reaches outside the grid and points exactly on
      // the far edge: with 3 tiles of 10 units, position 30 gives cell 3 and is put in tile 2.
      return std::clamp(static_cast<int>(std::floor((w - origin) / grid.tileWorld)), 0, n - 1);
    };
    // Widening the triangle by the border has the same effect as widening each tile. With tiles of
    // 10 and a border of 1, a triangle from 10.5 to 12 goes to tiles 0 and 1.
    const int x0 = cell(minX - border, grid.originX, grid.tilesX);
    const int x1 = cell(maxX + border, grid.originX, grid.tilesX);
    const int z0 = cell(minZ - border, grid.originZ, grid.tilesZ);
    const int z1 = cell(maxZ + border, grid.originZ, grid.tilesZ);
    // The test uses the triangle's bounding box, so a slanted triangle may also land in tiles it
    // misses; rasterising clips it there. Triangles are added in input order, which keeps the
    // result repeatable.
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) buckets[static_cast<size_t>(z) * grid.tilesX + x].push_back(t);
  }
  return buckets;
}

/// Voxelises the tile's triangles into a compact heightfield with the walkable area eroded by
/// the agent radius; nullptr when nothing is walkable there.
CompactPtr voxelise(rcContext& ctx, const rcConfig& cfg, const Geometry& g,
                    const std::vector<int>& triangles) {
  std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
  if (!solid ||
      !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return nullptr;
  std::vector<int> tris;
  tris.reserve(triangles.size() * 3);
  // Only the indices are gathered per tile. They still refer to the shared vertex array, which is
  // why the full vertexCount is passed below.
  for (int t : triangles) tris.insert(tris.end(), &g.tris[3 * t], &g.tris[3 * t] + 3);
  const int nt = static_cast<int>(triangles.size());
  std::vector<unsigned char> areas(triangles.size(), 0);
  // Areas start at 0, which is unwalkable, and only triangles within the slope limit are marked.
  // Steeper ones are still rasterised, so they act as obstacles.
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.verts, g.vertexCount, tris.data(), nt,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, g.verts, g.vertexCount, tris.data(), areas.data(), nt, *solid,
                            cfg.walkableClimb))
    return nullptr;
  // The order matters: this filter can make low obstacles walkable again, while the next two only
  // take walkable spans away. Running it last could restore spans beside a ledge or under a low
  // ceiling.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  CompactPtr chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
    return nullptr;
  // An empty tile is an ordinary result, so nothing is logged for it here.
  if (chf->spanCount == 0) return nullptr;
  // Pulls the walkable area back from walls and edges by the agent's radius, so the agent can
  // later be treated as a point. It must come before the regions, which are formed from what is
  // left.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return nullptr;
  // rcBuildRegions reads these distances, so they must be computed first.
  if (!rcBuildDistanceField(&ctx, *chf)) return nullptr;
  // The border cells are set apart here, so that polygons end at the tile's edge although the
  // voxels go beyond it.
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return nullptr;
  return chf;
}

/// Polygons and height detail of a voxelised tile; false when it has none.
bool meshTile(rcContext& ctx, const rcConfig& cfg, rcCompactHeightfield& chf, NavTileMesh& out) {
  std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
    return false;
  // Happens when every region was too small to keep; the tile then counts as empty.
  if (cset->nconts == 0) return false;
  std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return false;
  std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, chf, cfg.detailSampleDist,
                                       cfg.detailSampleMaxError, *dmesh))
    return false;
  // Vertex numbers are 16 bits wide with 0xffff reserved as "none", which limits the vertex count.
  // Detail meshes are matched to polygons by index, so the two counts must agree.
  if (pmesh->npolys == 0 || pmesh->nverts >= 0xffff || pmesh->nvp != nav_detail::kMaxVertsPerPoly ||
      dmesh->nmeshes != pmesh->npolys)
    return false;
  // Widens each count before multiplying, so the products are computed as size_t.
  const auto n = [](int v) { return static_cast<size_t>(v); };
  out.verts.assign(pmesh->verts, pmesh->verts + 3 * n(pmesh->nverts));
  // Each polygon takes 2 * nvp entries: its vertex numbers first, then as many for its edges'
  // neighbours.
  out.polys.assign(pmesh->polys, pmesh->polys + 2 * n(pmesh->nvp) * n(pmesh->npolys));
  out.areas.resize(n(pmesh->npolys));
  out.flags.resize(n(pmesh->npolys));
  for (size_t i = 0; i < out.areas.size(); ++i) {
    out.areas[i] = 0;
    // Walkability moves from Recast's area id into a Detour flag, and the area id becomes 0. A
    // polygon with flag 0 matches no include flags of a query filter, so no path crosses it.
    out.flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;
  }
  rcVcopy(out.bmin, pmesh->bmin);
  rcVcopy(out.bmax, pmesh->bmax);
  // Four numbers per polygon: where its detail vertices start and how many there are, then the
  // same for its triangles.
  out.detailMeshes.assign(dmesh->meshes, dmesh->meshes + 4 * n(dmesh->nmeshes));
  out.detailVerts.assign(dmesh->verts, dmesh->verts + 3 * n(dmesh->nverts));
  out.detailTris.assign(dmesh->tris, dmesh->tris + 4 * n(dmesh->ntris));
  return true;
}

/// A tile's polygons packed as Detour tile data.
bool packTile(const NavTileMesh& t, const NavMeshBuildSettings& s, TileData& out) {
  // Zeroed, so optional inputs not set below, such as off-mesh connections, count as absent. The
  // pointers borrow from t, which must stay alive until the data is created.
  dtNavMeshCreateParams p{};
  p.verts = t.verts.data();
  p.vertCount = static_cast<int>(t.verts.size() / 3);
  p.polys = t.polys.data();
  p.polyAreas = t.areas.data();
  p.polyFlags = t.flags.data();
  p.polyCount = static_cast<int>(t.polygonCount());
  p.nvp = nav_detail::kMaxVertsPerPoly;
  p.detailMeshes = t.detailMeshes.data();
  p.detailVerts = t.detailVerts.data();
  p.detailVertsCount = static_cast<int>(t.detailVerts.size() / 3);
  p.detailTris = t.detailTris.data();
  p.detailTriCount = static_cast<int>(t.detailTris.size() / 4);
  // World units here, unlike the cell counts of the same names in rcConfig.
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentMaxClimb;
  p.tileX = t.x;
  // Detour calls the second grid axis y; here it is the world's z.
  p.tileY = t.z;
  rcVcopy(p.bmin, t.bmin);
  rcVcopy(p.bmax, t.bmax);
  p.cs = s.cellSize;
  p.ch = s.cellHeight;
  p.buildBvTree = true;
  out.x = t.x;
  out.z = t.z;
  // On failure data stays null, and buildTiles leaves out such a tile.
  if (!dtCreateNavMeshData(&p, &out.data, &out.size)) return false;
  out.polygons = p.polyCount;
  return true;
}

/// One tile's polygons; false when nothing is walkable there.
bool buildTile(rcContext& ctx, const Geometry& g, const TileGrid& grid, const rcConfig& base,
               const NavMeshBuildSettings& s, const std::vector<int>& bucket, int x, int z,
               NavTileMesh& tile) {
  tile.x = x;
  tile.z = z;
  if (bucket.empty()) return false;
  const float border = static_cast<float>(base.borderSize) * base.cs;
  // A copy for each tile, since base is shared by the worker threads.
  rcConfig cfg = base;
  // The box is the tile plus its border: with origin 0, tiles of 10 and a border of 1, tile 2
  // spans 19 to 31.
  cfg.bmin[0] = grid.originX + static_cast<float>(x) * grid.tileWorld - border;
  cfg.bmin[1] = g.bounds.min.y;
  cfg.bmin[2] = grid.originZ + static_cast<float>(z) * grid.tileWorld - border;
  cfg.bmax[0] = grid.originX + static_cast<float>(x + 1) * grid.tileWorld + border;
  // Leaves room for an agent standing on the highest surface.
  cfg.bmax[1] = g.bounds.max.y + s.agentHeight;
  cfg.bmax[2] = grid.originZ + static_cast<float>(z + 1) * grid.tileWorld + border;
  CompactPtr chf = voxelise(ctx, cfg, g, bucket);
  return chf && meshTile(ctx, cfg, *chf, tile);
}

/// A built tile: its polygons (for the cache) and its Detour data.
struct BuiltTile {
  NavTileMesh mesh;
  TileData data;
};

/// Builds every tile, spread over worker threads: tiles are independent, and they come back in
/// grid order whatever the number of threads, so the mesh is the same on every machine.
/// Tiles with nothing walkable are left out.
std::vector<BuiltTile> buildTiles(const Geometry& g, const TileGrid& grid, const rcConfig& base,
                                  const NavMeshBuildSettings& s, Log& log) {
  // Must be the same border as in buildTile, or triangles reaching into a tile's border would be
  // missing from its bucket.
  const auto buckets = bucketTriangles(g, grid, static_cast<float>(base.borderSize) * base.cs);
  // One slot per tile, made beforehand: each worker writes only its own slot, so no lock is needed
  // and the order does not depend on which thread finishes first.
  std::vector<BuiltTile> slots(buckets.size());
  const size_t threads = std::max<size_t>(1, workerThreads(s.buildThreads));
  forEachIndex(slots.size(), threads, [&](size_t i) {
    LogContext ctx(log);
    // Turns the flat index back into grid coordinates: with 4 tiles per row, index 6 is x 2, z 1.
    const int x = static_cast<int>(i % static_cast<size_t>(grid.tilesX));
    const int z = static_cast<int>(i / static_cast<size_t>(grid.tilesX));
    BuiltTile& t = slots[i];
    // A tile that packs nothing stays empty.
    if (buildTile(ctx, g, grid, base, s, buckets[i], x, z, t.mesh))
      (void)packTile(t.mesh, s, t.data);
  });
  std::vector<BuiltTile> tiles;
  // Checking the packed data covers both kinds of empty tile: nothing walkable, and nothing
  // packed.
  for (BuiltTile& t : slots)
    if (t.data.data) tiles.push_back(std::move(t));
  return tiles;
}

// When this returns false, g may be partly filled and must not be used.
bool readGeometry(const MeshData& triangles, Geometry& g, std::string& why) {
  if (!triangles.valid() || triangles.triangleCount() == 0) {
    why = "no valid triangles";
    return false;
  }
  // Keeps 3 * index within an int, as the coordinate lookups need.
  if (triangles.positions.size() > static_cast<size_t>(INT32_MAX / 3)) {
    why = "too many vertices";
    return false;
  }
  g.vertices.reserve(triangles.positions.size() * 3);
  for (const Vec3& p : triangles.positions) {
    // A NaN or infinity would spoil the bounds and, in bucketTriangles, the conversion to a tile
    // number.
    if (!nav_detail::finite(p)) {
      why = "a vertex is not a finite number";
      return false;
    }
    g.vertices.insert(g.vertices.end(), {p.x, p.y, p.z});
  }
  // Taken only now that the vector is full, as its storage must not move afterwards.
  g.verts = g.vertices.data();
  g.vertexCount = static_cast<int>(triangles.positions.size());
  g.tris.assign(triangles.indices.begin(), triangles.indices.end());
  g.bounds = triangles.bounds();
  return true;
}

/// Detour mesh of the given tiles, with as many bits for polygons as the fullest tile needs.
nav_detail::MeshPtr assemble(const TileGrid& grid, float originY, std::vector<TileData>& tiles,
                             std::string& why) {
  int maxPolys = 1;
  for (const TileData& t : tiles) maxPolys = std::max(maxPolys, t.polygons);
  // Smallest b for which 2^b is at least v: 1 gives 0, 5 gives 3 and 8 gives 3.
  const auto bits = [](unsigned v) {
    unsigned b = 0;
    while ((1u << b) < v) ++b;
    return b;
  };
  const unsigned tileBits = bits(static_cast<unsigned>(std::max<size_t>(1, tiles.size())));
  const unsigned polyBits = bits(static_cast<unsigned>(maxPolys));
  // A 32-bit polygon reference holds a salt, a tile number and a polygon number, and Detour wants
  // at least 10 bits of salt. So 1000 tiles take 10 bits and leave 12, enough for 4096 polygons in
  // a tile.
  if (tileBits + polyBits > 22) {
    why = fmt::format(
        "{} tiles of up to {} polygons do not fit in polygon references; "
        "raise tileSize or cellSize",
        tiles.size(), maxPolys);
    return nullptr;
  }
  nav_detail::MeshPtr mesh(dtAllocNavMesh());
  dtNavMeshParams params{};
  // Must be the corner from which buildTile laid out the tile boxes, because Detour finds a tile
  // from a position by counting from here.
  params.orig[0] = grid.originX;
  params.orig[1] = originY;
  params.orig[2] = grid.originZ;
  params.tileWidth = params.tileHeight = grid.tileWorld;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  if (!mesh || dtStatusFailed(mesh->init(&params))) {
    why = "the mesh could not be set up";
    return nullptr;
  }
  for (TileData& t : tiles) {
    // With DT_TILE_FREE_DATA the mesh frees the buffer, but only once it has accepted the tile. A
    // refused tile still belongs to t, so its destructor frees it; clearing the pointer below
    // prevents a second free.
    if (dtStatusFailed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
      why = fmt::format("tile {},{} was refused", t.x, t.z);
      return nullptr;
    }
    t.data = nullptr;  // owned by the mesh now
  }
  return mesh;
}

/// What a build and a mesh from kept tiles share: checked settings and geometry, and the grid
/// of tiles over the geometry.
struct Plan {
  Geometry g;
  TileGrid grid;
  rcConfig base{};
};

bool plan(const MeshData& triangles, const NavMeshBuildSettings& settings, Plan& out,
          std::string& why) {
  // The settings are checked first, because the steps below divide by the cell size.
  if (!validSettings(settings, why) || !readGeometry(triangles, out.g, why)) return false;
  const Geometry& g = out.g;
  out.base = baseConfig(settings);
  TileGrid& grid = out.grid;
  // The grid starts at the geometry's lowest corner, so a change of that corner shifts every tile.
  grid.originX = g.bounds.min.x;
  grid.originZ = g.bounds.min.z;
  grid.tileWorld = static_cast<float>(settings.tileSize) * settings.cellSize;
  const Vec3 size = g.bounds.size();
  // The small minimum gives geometry without width one tile instead of none. Widths round up: 25
  // units with tiles of 10 need 3. Doubles hold even huge counts until the limit below is checked.
  const double tilesX = std::ceil(std::max(size.x, 1e-3f) / grid.tileWorld);
  const double tilesZ = std::ceil(std::max(size.z, 1e-3f) / grid.tileWorld);
  if (tilesX * tilesZ > 65536.0) {
    why = fmt::format(
        "the geometry spans {:.0f} x {:.0f} m, too many tiles of {:.1f} m; raise tileSize or "
        "cellSize",
        size.x, size.z, grid.tileWorld);
    return false;
  }
  // The voxel grid of the whole area bounds the build's time and memory; settings that pass
  // the checks above can still ask for billions of cells on a large map.
  const double cells =
      (std::max(size.x, 1e-3f) / settings.cellSize) * (std::max(size.z, 1e-3f) / settings.cellSize);
  // Small cells can pass the tile limit and fail here: 1000 x 1000 units with cells of 0.1 and a
  // tileSize of 64 make 157 x 157 tiles, but 100 million cells.
  if (cells > kMaxNavMeshCells) {
    why = fmt::format(
        "the geometry spans {:.0f} x {:.0f} m, more than {:.0f} cells of {} m; raise cellSize",
        size.x, size.z, kMaxNavMeshCells, settings.cellSize);
    return false;
  }
  // Converted only after the limits, so both counts and their product fit an int.
  grid.tilesX = static_cast<int>(tilesX);
  grid.tilesZ = static_cast<int>(tilesZ);
  return true;
}

/// A kept tile's box lies within the area the grid voxelises (a metre of slack), so that
/// packing it converts only numbers in range.
bool insideGrid(const Plan& p, const NavMeshBuildSettings& s, const NavTileMesh& t) {
  // The tile border plus the metre of slack, applied to height as well.
  const float margin = static_cast<float>(p.base.borderSize) * p.base.cs + 1.0f;
  const float lo[3] = {p.grid.originX - margin, p.g.bounds.min.y - margin, p.grid.originZ - margin};
  const float hi[3] = {
      p.grid.originX + static_cast<float>(p.grid.tilesX) * p.grid.tileWorld + margin,
      p.g.bounds.max.y + s.agentHeight + margin,
      p.grid.originZ + static_cast<float>(p.grid.tilesZ) * p.grid.tileWorld + margin};
  for (int i = 0; i < 3; ++i)
    if (t.bmin[i] < lo[i] || t.bmax[i] > hi[i]) return false;
  return true;
}

// Uses the steady clock, so a change of the system time cannot distort the figure.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

// Returns null after logging the reason. stats, if given, is filled on failure too, while
// encodedTiles is written only when a mesh was made.
std::unique_ptr<NavMeshData> buildNavMesh(const MeshData& triangles,
                                          const NavMeshBuildSettings& settings, Log& log,
                                          NavMeshBuildStats* stats, std::string* encodedTiles) {
  const auto start = std::chrono::steady_clock::now();
  NavMeshBuildStats figures;
  figures.inputTriangles = triangles.triangleCount();
  std::string why;
  Plan p;
  if (!plan(triangles, settings, p, why)) {
    log.error("navigation mesh not built: " + why);
    if (stats) *stats = figures;
    return nullptr;
  }
  std::vector<BuiltTile> built = buildTiles(p.g, p.grid, p.base, settings, log);
  std::vector<TileData> tiles;
  for (BuiltTile& t : built) {
    figures.polygons += t.data.polygons;
    // Only the Detour data moves out; the polygons stay in built for the encoding below.
    tiles.push_back(std::move(t.data));
  }
  figures.tiles = static_cast<int>(tiles.size());
  nav_detail::MeshPtr mesh;
  if (tiles.empty())
    why = "no walkable area in the geometry";
  else
    mesh = assemble(p.grid, p.g.bounds.min.y, tiles, why);
  // Comes after assemble, so tiles that could not form a mesh are never encoded. The polygons are
  // moved, as built is not needed again.
  if (mesh && encodedTiles) {
    std::vector<NavTileMesh> meshes;
    meshes.reserve(built.size());
    for (BuiltTile& t : built) meshes.push_back(std::move(t.mesh));
    *encodedTiles = encodeNavTiles(meshes);
  }
  figures.milliseconds = millisecondsSince(start);
  // Written before the mesh is checked, so a failed build still reports its tiles and time.
  if (stats) *stats = figures;
  if (!mesh) {
    log.error("navigation mesh not built: " + why);
    return nullptr;
  }
  return std::make_unique<NavMeshData>(std::move(mesh), settings, p.g.bounds);
}

// Skips the voxelising but still needs the triangles, from which plan derives the grid and bounds.
// Unlike buildNavMesh it logs nothing itself: a failure is a null result with the reason in why.
std::unique_ptr<NavMeshData> navMeshFromTiles(const MeshData& triangles,
                                              const NavMeshBuildSettings& settings,
                                              std::string_view encodedTiles,
                                              NavMeshBuildStats* stats, std::string& why) {
  const auto start = std::chrono::steady_clock::now();
  NavMeshBuildStats figures;
  figures.inputTriangles = triangles.triangleCount();
  figures.fromCache = true;
  // Written early so that each failure below still leaves the triangle count and fromCache; the
  // full figures replace it at the end.
  if (stats) *stats = figures;
  Plan p;
  std::vector<NavTileMesh> meshes;
  // Decoding runs only if the plan succeeded, so why keeps the first problem.
  if (!plan(triangles, settings, p, why) || !decodeNavTiles(encodedTiles, meshes, why))
    return nullptr;
  if (meshes.empty()) {
    why = "no tiles";
    return nullptr;
  }
  // Sized beforehand so that each tile is packed in place, in the order in which it was kept.
  std::vector<TileData> tiles(meshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) {
    const NavTileMesh& m = meshes[i];
    // Tile numbers start at 0, so in a grid 3 tiles wide an x of 3 is already outside.
    if (m.x >= p.grid.tilesX || m.z >= p.grid.tilesZ || !insideGrid(p, settings, m)) {
      why = fmt::format("tile {},{} lies outside the {} x {} tiles of the geometry", m.x, m.z,
                        p.grid.tilesX, p.grid.tilesZ);
      return nullptr;
    }
    // A failure here ends the whole load, whereas buildTiles just leaves the tile out: only tiles
    // that had packed were encoded.
    if (!packTile(m, settings, tiles[i])) {
      why = fmt::format("tile {},{} cannot be packed", m.x, m.z);
      return nullptr;
    }
    figures.polygons += tiles[i].polygons;
  }
  figures.tiles = static_cast<int>(tiles.size());
  // The tiles' buffers pass to the mesh here; on any earlier return the vector frees them.
  nav_detail::MeshPtr mesh = assemble(p.grid, p.g.bounds.min.y, tiles, why);
  if (!mesh) return nullptr;
  figures.milliseconds = millisecondsSince(start);
  if (stats) *stats = figures;
  return std::make_unique<NavMeshData>(std::move(mesh), settings, p.g.bounds);
}

}  // namespace engine
