// NavMeshSurface: gathers the static geometry of the world and hands the built mesh to the
// navigation system. Also the module's class registration.
#include <fmt/format.h>

#include <algorithm>

#include "engine/content/content_checks.h"
#include "engine/geometry/geometry_source.h"
#include "engine/navigation/navigation.h"
#include "engine/navigation/navmesh_cache.h"
#include "engine/navigation/navmesh_data.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world_internal.h"

namespace engine {

LC_DEFINE_CLASS(NavMeshSurface)

void registerNavigationClasses(ClassRegistry& registry) {
  registry.add<NavMeshSurface>();
  registry.add<NavMeshAgent>();
}

void addNavigationContentChecks(ContentLibrary& library) {
  // Checks the same settings() a build uses, so values that cannot make a mesh are reported
  // against their file without building anything.
  library.addValidator([](ContentLibrary& lib) {
    forEachLoadedComponent<NavMeshSurface>(lib, [&](const std::string& file, GameObject& object,
                                                    NavMeshSurface& surface) {
      if (std::string why = navMeshSettingsProblem(surface.settings()); !why.empty())
        reportField(lib, file, object, "NavMeshSurface", "no navigation mesh can be built: " + why);
    });
  });
}

void NavMeshSurface::describe(ClassBuilder<NavMeshSurface>& b) {
  // Of the values settings() copies, buildThreads is the one not registered here.
  b.field("layers", &NavMeshSurface::layers)
      .field("agentRadius", &NavMeshSurface::agentRadius)
      .positive()
      .atMost(20)
      .field("agentHeight", &NavMeshSurface::agentHeight)
      .positive()
      .atMost(50)
      .field("agentMaxClimb", &NavMeshSurface::agentMaxClimb)
      .range(0, 20)
      .field("agentMaxSlope", &NavMeshSurface::agentMaxSlope)
      .positive()
      .atMost(89)
      .field("cellSize", &NavMeshSurface::cellSize)
      .range(0.01, 10)
      .field("cellHeight", &NavMeshSurface::cellHeight)
      .range(0.01, 10)
      .field("tileSize", &NavMeshSurface::tileSize)
      .range(8, 1024)
      .field("buildOnStart", &NavMeshSurface::buildOnStart);
}

NavMeshBuildSettings NavMeshSurface::settings() const {
  NavMeshBuildSettings s;
  s.agentRadius = agentRadius;
  s.agentHeight = agentHeight;
  s.agentMaxClimb = agentMaxClimb;
  s.agentMaxSlope = agentMaxSlope;
  s.cellSize = cellSize;
  s.cellHeight = cellHeight;
  s.tileSize = tileSize;
  s.buildThreads = buildThreads;
  return s;
}

// started_ is set even when buildOnStart is off; enabling the surface again then builds only if
// Build has been called in the meantime.
void NavMeshSurface::onStart() {
  started_ = true;
  if (buildOnStart) (void)Build();  // a build that gives no mesh is logged
}

void NavMeshSurface::onEnable() {
  // Enabled again after a disable withdrew the mesh (the first build waits for onStart).
  if (started_ && built_) (void)Build();  // as in onStart
}

void NavMeshSurface::onDisable() {
  if (auto* nav = world().findService<NavigationSystem>()) nav->removeMesh(id());
}

bool NavMeshSurface::hasMesh() const {
  const auto* nav = world().findService<NavigationSystem>();
  return nav && nav->hasMeshOf(id());
}

// Appends the world triangles of the active static sources in the surface's layers and returns how
// many sources were taken. The order of the components decides the order of the triangles, and
// with it the cache key. A source with a non-finite position or an invalid mesh is left out whole,
// and the others still count.
size_t NavMeshSurface::gatherGeometry(MeshData& all) const {
  const std::string& name = gameObject().name();
  size_t sources = 0;
  for (Component* c : WorldInternal::liveComponents(world())) {
    if (!c->isActiveAndEnabled() || !layers.contains(c->gameObject().layer())) continue;
    const auto* source = dynamic_cast<const GeometrySource*>(c);
    if (!source || !source->isStaticGeometry()) continue;
    MeshData part;
    source->appendWorldTriangles(part);
    part.normals.clear();  // only positions and indices matter here
    part.uvs.clear();
    const bool finite = std::all_of(part.positions.begin(), part.positions.end(),
                                    [](const Vec3& p) { return nav_detail::finite(p); });
    if (!finite || !part.valid()) {
      world().log().warning("NavMeshSurface on '" + name + "': skipped invalid geometry of '" +
                            c->gameObject().path() + "'");
      continue;
    }
    // Must be read before the insert, while it is still the number of vertices already gathered.
    // After a first part of 8 vertices it is 8, so the next part's indices 0, 1, 2 become 8, 9,
    // 10.
    const auto base = static_cast<uint32_t>(all.positions.size());
    all.positions.insert(all.positions.end(), part.positions.begin(), part.positions.end());
    for (uint32_t i : part.indices) all.indices.push_back(base + i);
    ++sources;
  }
  return sources;
}

// Gathers the geometry anew, so the result equals the key Build uses only while geometry and
// settings stay the same. It is computed even when the cache is off.
uint64_t NavMeshSurface::cacheKey() const {
  MeshData all;
  (void)gatherGeometry(all);
  return navMeshCacheKey(all, settings());
}

// Gathers the triangles, tries the tiles kept for them, and voxelises when there are none or they
// are refused. Past the activity check, a build that gives no mesh also withdraws the surface's
// earlier one; the inactive case returns before anything changes.
bool NavMeshSurface::Build() {
  const std::string name = gameObject().name();
  if (!isActiveAndEnabled()) {
    world().log().warning("NavMeshSurface on '" + name + "': not built while inactive");
    return false;
  }
  // Marks an attempt, not a success: a surface that found no geometry tries again when it is next
  // enabled.
  built_ = true;
  NavigationSystem& nav = NavigationSystem::of(world());
  MeshData all;
  const size_t sources = gatherGeometry(all);
  stats_ = {};
  if (sources == 0 || all.triangleCount() == 0) {
    nav.removeMesh(id());
    world().log().warning("NavMeshSurface on '" + name +
                          "': no static geometry in its layers, no navigation mesh");
    return false;
  }
  Log& log = world().log();
  const NavMeshBuildSettings s = settings();
  NavMeshCache& cache = NavMeshCache::of(world());
  // With the cache off the 0 is not looked up, since find returns before it compares keys.
  const uint64_t key = cache.enabled() ? navMeshCacheKey(all, s) : 0;
  std::unique_ptr<NavMeshData> mesh;
  // This shared pointer keeps the tiles alive while they are read, whatever happens to the cache's
  // own entry.
  if (auto kept = cache.find(key, log)) {
    std::string why;
    mesh = navMeshFromTiles(all, s, *kept, &stats_, why);
    if (!mesh) cache.reject(key, why, log);
  }
  if (!mesh) {
    std::string tiles;
    cache.countBuild();
    // The tiles are asked for only when the cache can take them, and stored only once the mesh
    // exists, so a failed build leaves no entry behind. After a reject, the fresh tiles go in
    // under the same key.
    mesh = buildNavMesh(all, s, log, &stats_, cache.enabled() ? &tiles : nullptr);
    if (mesh && cache.enabled()) cache.store(key, std::move(tiles), log);
  }
  if (!mesh) {
    nav.removeMesh(id());
    return false;
  }
  log.info(
      fmt::format("NavMeshSurface on '{}': {} tiles, {} polygons from {} triangles in "
                  "{:.1f} ms{}",
                  name, stats_.tiles, stats_.polygons, stats_.inputTriangles, stats_.milliseconds,
                  stats_.fromCache ? " (from the cache)" : ""));
  // Ownership passes to the navigation system here, so mesh must not be used after this line.
  nav.setMesh(id(), std::move(mesh));
  return true;
}

}  // namespace engine
