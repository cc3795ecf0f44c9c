// Fuzzes the navigation cache file of the data folder. An input that starts like a cache file
// goes through the file's reader (parseNavMeshCacheFile) and each entry's tiles on to the tiles'
// decoder; any other input is taken as the tiles of one kept mesh. Tiles that decode are packed
// and assembled by Detour over a test level's grid (as NavMeshSurface does with kept tiles),
// then walked by agents and queried for a few frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/navigation/navigation.h"
#include "engine/navigation/navmesh_cache.h"
#include "engine/navigation/navmesh_data.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace {

// A 400 m slab with a wall: large enough that the tiles of the game's environments fit its grid.
engine::MeshData levelGeometry() {
  engine::MeshData level = engine::makeBox({400, 1, 400});
  for (engine::Vec3& p : level.positions) p.y -= 0.5f;
  level.append(engine::makeBox({20, 2, 1}), glm::translate(engine::Mat4(1), engine::Vec3(0, 1, 0)));
  return level;
}

void walk(std::unique_ptr<engine::NavMeshData> mesh) {
  engine::Log log;
  log.clearSinks();
  engine::World world(engine::WorldServices{&log});
  engine::NavigationSystem& nav = engine::NavigationSystem::of(world);
  engine::GameObject& owner = world.createObject("Environment");
  engine::NavMeshSurface& surface = owner.addComponent<engine::NavMeshSurface>();
  surface.buildOnStart = false;
  nav.setMesh(surface.id(), std::move(mesh));
  std::vector<engine::Vec3> corners;
  (void)nav.calculatePath({-150, 0, -150}, {150, 0, 150}, corners);
  engine::NavMeshHit hit;
  (void)nav.raycast({-10, 0, -5}, {10, 0, 5}, hit);
  engine::Vec3 on;
  (void)nav.samplePosition({3, 0, 3}, 5, on);
  for (int i = 0; i < 4; ++i) {
    engine::GameObject& o = world.createObject("Walker");
    o.transform().setPosition({-30.0f + 20.0f * static_cast<float>(i), 0, -20});
    auto& agent = o.addComponent<engine::NavMeshAgent>();
    (void)agent.SetDestination({30.0f - 20.0f * static_cast<float>(i), 0, 20});
  }
  for (int f = 0; f < 10; ++f) world.runFrame(1.0f / 30);
}

void tryTiles(std::string_view tiles) {
  static const engine::MeshData level = levelGeometry();  // never changed after it is made
  std::string why;
  engine::NavMeshBuildStats stats;
  if (auto mesh =
          engine::navMeshFromTiles(level, engine::NavMeshBuildSettings{}, tiles, &stats, why))
    walk(std::move(mesh));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.starts_with("LCNAVMSH")) {
    tryTiles(bytes);
    return 0;
  }
  std::vector<engine::NavMeshCacheEntry> entries;
  std::string why;
  if (engine::parseNavMeshCacheFile(bytes, entries, why))
    for (const engine::NavMeshCacheEntry& e : entries) tryTiles(e.tiles);
  return 0;
}
