// Navigation meshes kept by the cache: the same mesh and the same agents' walks as a fresh
// build, in memory across rebuilds and through the file across worlds; keys that follow the
// geometry and settings; files and tiles that cannot be used are ignored and rebuilt; limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/navigation/navmesh_cache.h"
#include "engine/navigation/navmesh_data.h"
#include "engine/scene/transform.h"
#include "nav_test_support.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::NavMeshCache;
using engine::Vec3;
using nav_testing::TestBlock;

/// A level in a world of its own: a floor with walls to walk around, a surface, and agents
/// crossing it; `walk` records every agent's position after every frame.
struct Level {
  // Sets the cache's folder and switch before the surface is added, because the surface builds in
  // the first frame and must find the cache configured by then. The constructor runs no frame
  // itself, so a test can still change the surface or the blocks before anything is built.
  explicit Level(const fs::path& folder = {}, bool cacheOn = true) {
    log.clearSinks();
    capture = std::make_unique<engine::LogCapture>(log);
    world = std::make_unique<engine::World>(engine::WorldServices{&log, nullptr, &clock, 99});
    NavMeshCache::of(*world).setFolder(folder);
    NavMeshCache::of(*world).setEnabled(cacheOn);
    block({0, -0.5f, 0}, {60, 1, 60});
    // Five walls stand at x = -20, -10, 0, 10 and 20, with z running from -6 to 6. Each is 6 wide,
    // so gaps of 4 remain between neighbours. With centre y = 1 and height 2 they rest on the
    // floor, whose top is at y = 0.
    for (float x = -20; x <= 20; x += 10) block({x, 1, x * 0.3f}, {6, 2, 1});
    surface = &world->createObject("Environment").addComponent<engine::NavMeshSurface>();
    for (int i = 0; i < 12; ++i) {
      engine::GameObject& o = world->createObject("Walker");
      o.transform().setPosition({-25.0f + 4.0f * static_cast<float>(i), 0, -25});
      agents.push_back(&o.addComponent<engine::NavMeshAgent>());
    }
  }
  // Left to themselves, members go in reverse order of declaration, the world before the capture.
  // This body ends the capture first and the world second. The log and the clock, to which the
  // world holds pointers, are declared ahead of it and so outlive it.
  ~Level() {
    capture.reset();
    world.reset();
  }
  engine::GameObject& block(Vec3 center, Vec3 size) {
    engine::GameObject& o = world->createObject("Block");
    o.transform().setPosition(center);
    o.addComponent<TestBlock>().size = size;
    return o;
  }
  // Sends agent i from x = -25 + 4i to the mirrored x = 25 - 4i on the far side, so the routes
  // cross: agent 0 goes from (-25, -25) to (25, 25). The result is ordered by frame and then by
  // agent, 12 positions a frame, so walk(300) returns 3600. Callers compare whole vectors with ==,
  // so a single differing coordinate fails the test.
  std::vector<Vec3> walk(int frames) {
    world->runFrame(1.0f / 60);  // the surface builds in its start pass
    for (size_t i = 0; i < agents.size(); ++i)
      EXPECT_TRUE(agents[i]->SetDestination({25.0f - 4.0f * static_cast<float>(i), 0, 25}));
    std::vector<Vec3> out;
    for (int f = 0; f < frames; ++f) {
      world->runFrame(1.0f / 60);
      for (const engine::NavMeshAgent* a : agents) out.push_back(a->transform().position());
    }
    return out;
  }
  const NavMeshCache::Figures& figures() { return NavMeshCache::of(*world).figures(); }

  engine::Log log;
  engine::FixedClock clock;
  std::unique_ptr<engine::LogCapture> capture;
  std::unique_ptr<engine::World> world;
  // The surface and the agents belong to the world; these pointers dangle once it is reset.
  engine::NavMeshSurface* surface = nullptr;
  std::vector<engine::NavMeshAgent*> agents;
};

class NavCache : public ::testing::Test {
 protected:
  fs::path file() const { return folder / NavMeshCache::kFileName; }
  // A failed read comes back as an empty string and its reason is dropped, so a test that needs
  // real content must first assert that the result is not empty.
  std::string fileBytes() const {
    std::string why;
    return engine::readFileBytes(file(), 1 << 26, why).value_or("");
  }
  void writeFile(const std::string& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a level created afterwards can open the file.
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Must stay declared before the folder, whose initializer reads its path.
  testing_support::TempFolder scratch{"navcache"};
  const fs::path folder = scratch.path();
};

TEST_F(NavCache, KeptTilesGiveTheSameMeshAsAFreshBuild) {
  engine::MeshData level = engine::makeBox({100, 1, 100});
  for (float x = -40; x <= 40; x += 20)
    level.append(engine::makeBox({4, 2, 4}), glm::translate(engine::Mat4(1), Vec3(x, 1, -x)));
  engine::Log log;
  const engine::NavMeshBuildSettings settings;
  std::string tiles;
  engine::NavMeshBuildStats fresh, kept;
  // Besides the mesh, the build hands out its encoded tiles, the input from which the next call
  // packs a second mesh without building the tiles again.
  const auto built = engine::buildNavMesh(level, settings, log, &fresh, &tiles);
  std::string why;
  const auto packed = engine::navMeshFromTiles(level, settings, tiles, &kept, why);
  ASSERT_TRUE(built && packed) << why;
  EXPECT_FALSE(fresh.fromCache);
  EXPECT_TRUE(kept.fromCache);
  EXPECT_EQ(kept.tiles, fresh.tiles);
  EXPECT_EQ(kept.polygons, fresh.polygons);
  const dtNavMesh& a = *built->detour();
  const dtNavMesh& b = *packed->detour();
  // getMaxTiles is the capacity, not the number of tiles in use, so the loop also visits empty
  // slots. Those have a data size of 0 and no data to compare.
  ASSERT_EQ(a.getMaxTiles(), b.getMaxTiles());
  int compared = 0;
  for (int i = 0; i < a.getMaxTiles(); ++i) {
    const dtMeshTile* ta = a.getTile(i);
    const dtMeshTile* tb = b.getTile(i);
    // An assertion rather than an expectation: memcmp below reads that many bytes from both tiles,
    // so differing sizes must end the test first.
    ASSERT_EQ(ta->dataSize, tb->dataSize) << i;
    if (ta->dataSize == 0) continue;
    ++compared;
    EXPECT_EQ(std::memcmp(ta->data, tb->data, static_cast<size_t>(ta->dataSize)), 0) << i;
  }
  // Shows that the loop really compared every built tile and did not pass by skipping slots.
  EXPECT_EQ(compared, fresh.tiles);
  // Encoding what was decoded gives the same bytes.
  std::vector<engine::NavTileMesh> decoded;
  ASSERT_TRUE(engine::decodeNavTiles(tiles, decoded, why)) << why;
  EXPECT_EQ(engine::encodeNavTiles(decoded), tiles);
  // Tiles of another geometry do not fit this one's grid.
  const engine::MeshData small = engine::makeBox({20, 1, 20});
  EXPECT_EQ(engine::navMeshFromTiles(small, settings, tiles, &kept, why), nullptr);
  EXPECT_NE(why.find("outside"), std::string::npos) << why;
}

TEST_F(NavCache, AgentsWalkTheSameWithAFreshACachedAndAFileMesh) {
  Level fresh({}, false);
  const std::vector<Vec3> expected = fresh.walk(300);
  EXPECT_FALSE(fresh.surface->lastBuild().fromCache);
  EXPECT_EQ(fresh.figures().builds, 1);
  EXPECT_EQ(NavMeshCache::of(*fresh.world).entryCount(), 0u) << "off: nothing kept";

  Level first(folder);  // builds and writes the file
  EXPECT_EQ(first.walk(300), expected);
  EXPECT_EQ(first.figures().builds, 1);
  EXPECT_EQ(first.figures().filesWritten, 1);
  ASSERT_TRUE(fs::exists(file()));
  // In memory: the surface withdrawn and enabled again packs the kept tiles.
  first.surface->setEnabled(false);
  // Enabling builds at once, with no frame in between, so the figures can be checked directly
  // afterwards.
  first.surface->setEnabled(true);
  EXPECT_TRUE(first.surface->lastBuild().fromCache);
  EXPECT_EQ(first.figures().memoryHits, 1);

  // The first level is still alive, but each cache belongs to its world. This one starts with
  // nothing in memory and shares only the folder with the first, so its mesh must come from the
  // file.
  Level second(folder);  // another run: the file
  EXPECT_EQ(second.walk(300), expected);
  EXPECT_TRUE(second.surface->lastBuild().fromCache);
  EXPECT_EQ(second.figures().fileHits, 1);
  EXPECT_EQ(second.figures().builds, 0);
  EXPECT_TRUE(second.capture->containsFragment("(from the cache)"));
}

TEST_F(NavCache, TheKeyFollowsTheGeometryAndTheSettingsButNotTheThreads) {
  Level level;
  engine::NavMeshSurface& s = *level.surface;
  // Taken before any frame has run: the key is computed from the present geometry and settings and
  // needs no earlier build.
  const uint64_t key = s.cacheKey();
  s.buildThreads = 3;
  EXPECT_EQ(s.cacheKey(), key);
  s.cellSize = 0.3f;
  EXPECT_NE(s.cacheKey(), key);
  // Going back to the starting value brings back the same key, so the key depends on the values
  // alone and not on how often they were changed.
  s.cellSize = 0.25f;
  EXPECT_EQ(s.cacheKey(), key);
  s.agentRadius = 0.6f;
  EXPECT_NE(s.cacheKey(), key);
  // The radius is restored before the block is added; otherwise the next inequality would hold
  // because of the radius and prove nothing about the geometry.
  s.agentRadius = 0.5f;
  engine::GameObject& extra = level.block({10, 1, 10}, {1, 1, 1});
  EXPECT_NE(s.cacheKey(), key);
  extra.transform().setPosition({10, 1, 10.001f});
  const uint64_t moved = s.cacheKey();
  EXPECT_NE(moved, key);
  level.world->destroyNow(extra);
  EXPECT_EQ(s.cacheKey(), key);
  // A geometry that changed between builds is built afresh, then kept too.
  level.world->runFrame(1.0f / 60);
  level.block({10, 1, 10}, {1, 1, 1});
  // The frame above made the first build, without the extra block, and this is the second. Both
  // counts are therefore 2, with one entry for each geometry.
  ASSERT_TRUE(s.Build());
  EXPECT_FALSE(s.lastBuild().fromCache);
  EXPECT_EQ(level.figures().builds, 2);
  EXPECT_EQ(NavMeshCache::of(*level.world).entryCount(), 2u);
}

// One way to damage a cache file. The function receives the bytes of a good file and returns the
// damaged ones, and the last field is a fragment the resulting warning must contain. Being a plain
// function pointer, it accepts only lambdas without captures.
struct BadFile {
  const char* name;
  std::string (*spoil)(std::string good);
  const char* logged;
};

class NavCacheFiles : public NavCache, public ::testing::WithParamInterface<BadFile> {};

// A cache file that cannot be used: one warning, a fresh build with the same walk, and the
// file written whole again.
TEST_P(NavCacheFiles, AreIgnoredOnceAndReplaced) {
  std::vector<Vec3> expected;
  {
    // Scoped so that this world and its cache are gone before the file is overwritten and read
    // again.
    Level first(folder);
    expected = first.walk(120);
  }
  const std::string good = fileBytes();
  ASSERT_FALSE(good.empty());
  writeFile(GetParam().spoil(good));
  Level second(folder);
  EXPECT_EQ(second.walk(120), expected);
  EXPECT_FALSE(second.surface->lastBuild().fromCache);
  EXPECT_EQ(second.figures().builds, 1);
  EXPECT_EQ(second.figures().rejected, 1);
  EXPECT_EQ(second.capture->count(engine::LogLevel::Warning), 1);
  EXPECT_TRUE(second.capture->containsFragment(GetParam().logged)) << GetParam().name;
  // Comparing all the bytes also requires that building the same level twice writes an identical
  // file.
  EXPECT_EQ(fileBytes(), good) << "written again, whole";
}

// XOR with a nonzero value changes the byte whatever it held, so the damage can't cancel out by
// chance. The offset must lie inside the string. Offsets 0, 8 and 12 in the cases below hit the
// magic, the version and the entry count.
std::string flip(std::string s, size_t at) {
  s[at] = static_cast<char>(s[at] ^ 0x5a);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NavCacheFiles,
    ::testing::Values(
        BadFile{"empty", [](std::string) { return std::string(); }, "not a navigation cache"},
        BadFile{"other bytes", [](std::string) { return std::string(200, 'x'); },
                "not a navigation cache"},
        BadFile{"magic", [](std::string s) { return flip(s, 0); }, "not a navigation cache"},
        BadFile{"version", [](std::string s) { return flip(s, 8); }, "format version"},
        BadFile{"entry count", [](std::string s) { return flip(s, 12); }, "entries, more than"},
        BadFile{"header cut", [](std::string s) { return s.substr(0, 20); }, "cut short"},
        BadFile{"tiles cut", [](std::string s) { return s.substr(0, s.size() / 2); }, "cut short"},
        BadFile{"one byte short", [](std::string s) { return s.substr(0, s.size() - 1); },
                "cut short"},
        BadFile{"a tile byte", [](std::string s) { return flip(s, s.size() / 2); }, "checksum"},
        BadFile{"trailing bytes", [](std::string s) { return s + "x"; }, "bytes after"},
        // A whole file whose tiles are nonsense: its envelope is sound, the tiles are not.
        BadFile{"tiles",
                [](std::string s) {
                  std::vector<engine::NavMeshCacheEntry> entries;
                  std::string why;
                  // If the good file fails to parse, the empty result is logged as "not a
                  // navigation cache" instead of the expected text, so the case fails visibly.
                  if (!engine::parseNavMeshCacheFile(s, entries, why)) return std::string();
                  entries[0].tiles = std::string(4, '\x01') + std::string(300, '\x07');
                  // Writing the file anew around the changed tiles gets it past the envelope's
                  // checks, including the checksum, so the refusal has to come from decoding the
                  // tiles.
                  return engine::navMeshCacheFileBytes(entries);
                },
                "cannot be used"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest allows only letters, digits and underscores in parameterized names, so "a tile
      // byte" becomes "a_tile_byte".
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST_F(NavCache, HoldsAtMostItsEntriesNewestKept) {
  engine::Log log;
  log.clearSinks();
  engine::World world(engine::WorldServices{&log});
  NavMeshCache& cache = NavMeshCache::of(world);
  cache.setFolder(folder);
  // Three entries more than the limit push out keys 1, 2 and 3, which leaves 4 as the oldest one
  // kept.
  for (uint64_t k = 1; k <= NavMeshCache::kMaxEntries + 3; ++k)
    cache.store(k, std::string(100, static_cast<char>(k)), log);
  EXPECT_EQ(cache.entryCount(), NavMeshCache::kMaxEntries);
  EXPECT_EQ(cache.find(1, log), nullptr);
  EXPECT_EQ(cache.find(3, log), nullptr);
  ASSERT_NE(cache.find(4, log), nullptr);  // now the most recently used
  // The cache is full, so this evicts the least recently used entry. The lookup just above renewed
  // key 4, so key 5 has to go.
  cache.store(100, std::string(100, 'n'), log);
  EXPECT_NE(cache.find(4, log), nullptr) << "used, so kept over older ones";
  EXPECT_EQ(cache.find(5, log), nullptr);
  // Tiles larger than the whole file may be are not kept.
  cache.store(200, std::string(NavMeshCache::kMaxFileBytes + 1, 'b'), log);
  EXPECT_EQ(cache.find(200, log), nullptr);
  std::vector<engine::NavMeshCacheEntry> entries;
  std::string why;
  ASSERT_TRUE(engine::parseNavMeshCacheFile(fileBytes(), entries, why)) << why;
  EXPECT_EQ(entries.size(), NavMeshCache::kMaxEntries);
  // Key 4 was looked up after 100 was stored, yet 100 is still last in the file: a lookup changes
  // the order in memory without writing it out. The refused key 200 left no trace either.
  EXPECT_EQ(entries.back().key, 100u) << "as last written";
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.key == 5; }),
            0);
}

// Every way the tiles' arrays can point past themselves is refused before Detour sees them.
TEST_F(NavCache, DecodingRefusesTilesThatDoNotHoldTogether) {
  engine::MeshData geometry = engine::makeBox({60, 1, 60});
  std::string tiles;
  engine::Log log;
  ASSERT_TRUE(engine::buildNavMesh(geometry, {}, log, nullptr, &tiles));
  std::vector<engine::NavTileMesh> good;
  std::string why;
  ASSERT_TRUE(engine::decodeNavTiles(tiles, good, why)) << why;
  // The "order" and "twice" cases below touch the second tile.
  ASSERT_GE(good.size(), 2u);
  struct Spoil {
    const char* name;
    void (*apply)(std::vector<engine::NavTileMesh>&);
  };
  // Each case breaks one rule in an otherwise good set of tiles. A polygon has six vertex slots
  // followed by six neighbour slots, so index 6 is its first neighbour, and 0xffff marks an unused
  // vertex slot. "border side" names side 4 where a tile has only 0 to 3, and "vertex after the
  // end" fills slot 5 behind the empty slot 2. The detail cases move a range or a corner past the
  // end of its array, or make a height vertex absurd.
  const Spoil spoils[] = {
      {"vertex index", [](auto& t) { t[0].polys[0] = static_cast<uint16_t>(t[0].verts.size()); }},
      {"neighbour", [](auto& t) { t[0].polys[6] = static_cast<uint16_t>(t[0].areas.size()); }},
      {"border side", [](auto& t) { t[0].polys[6] = 0x8004; }},
      {"two vertices", [](auto& t) { t[0].polys[2] = 0xffff; }},
      {"vertex after the end",
       [](auto& t) {
         t[0].polys[2] = 0xffff;
         t[0].polys[5] = 0;
       }},
      {"detail vertices", [](auto& t) { t[0].detailMeshes[1] += 1000; }},
      {"detail triangles",
       [](auto& t) { t[0].detailMeshes[2] = static_cast<uint32_t>(t[0].detailTris.size() / 4); }},
      {"detail corner", [](auto& t) { t[0].detailTris[0] = 200; }},
      {"detail far away", [](auto& t) { t[0].detailVerts[0] = 1e30f; }},
      {"detail not a number", [](auto& t) { t[0].detailVerts[1] = std::nanf(""); }},
      {"bounds", [](auto& t) { t[0].bmax[0] = t[0].bmin[0] - 1; }},
      {"order", [](auto& t) { std::swap(t[0], t[1]); }},
      {"twice", [](auto& t) { t[1] = t[0]; }},
      {"negative tile", [](auto& t) { t[0].x = -1; }},
  };
  for (const Spoil& s : spoils) {
    // A new copy for each case, so that faults don't add up and hide which check refused the
    // tiles.
    std::vector<engine::NavTileMesh> bad = good;
    s.apply(bad);
    std::vector<engine::NavTileMesh> out;
    EXPECT_FALSE(engine::decodeNavTiles(engine::encodeNavTiles(bad), out, why)) << s.name;
    EXPECT_TRUE(out.empty()) << s.name;
  }
  // Every shorter prefix fails, none reads past its end (the sanitizer build checks that).
  std::vector<engine::NavTileMesh> out;
  // Starts with the empty input. Seven shares no factor with 2, 4 or 8, so the cuts fall at every
  // alignment within a field.
  for (size_t n = 0; n < tiles.size(); n += 7)
    EXPECT_FALSE(engine::decodeNavTiles(std::string_view(tiles).substr(0, n), out, why)) << n;
  // A tile count far beyond the bytes allocates nothing for it.
  std::string huge = tiles;
  huge[2] = '\x7f';
  EXPECT_FALSE(engine::decodeNavTiles(huge, out, why));
  EXPECT_EQ(why, "the tile count does not fit the bytes");
}

}  // namespace
