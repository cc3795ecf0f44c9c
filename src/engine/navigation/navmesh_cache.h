// The navigation meshes a world has built, kept so that a level on the same geometry does not
// voxelise it again: in memory for the rest of the run, and in a file of the data folder for the
// runs after it. A mesh is found by a key made of the geometry's triangles, the settings that
// shape the mesh and the format's version, so a change to any of them builds afresh; a mesh from
// the cache is packed by the same code as a fresh one and is the same mesh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/geometry/mesh_data.h"
#include "engine/navigation/navigation.h"

namespace engine {

class World;

/// The key of the mesh built from `triangles` with `settings` (the thread count aside, which
/// does not change the mesh).
uint64_t navMeshCacheKey(const MeshData& triangles, const NavMeshBuildSettings& settings);

/// One kept mesh: its key and its tiles as bytes.
struct NavMeshCacheEntry {
  uint64_t key = 0;
  std::string tiles;
};

/// The bytes of a cache file holding `entries`, in order.
std::string navMeshCacheFileBytes(const std::vector<NavMeshCacheEntry>& entries);
/// The entries of a cache file's bytes; false with `why` when they are not a whole cache file of
/// this version (each entry's checksum is checked; the tiles are read when used).
[[nodiscard]] bool parseNavMeshCacheFile(std::string_view bytes,
                                         std::vector<NavMeshCacheEntry>& out, std::string& why);

/// Per world (NavMeshCache::of): used by NavMeshSurface::Build.
class NavMeshCache {
 public:
  static constexpr uint32_t kFormatVersion = 1;
  static constexpr const char* kFileName = "navmesh-cache.bin";
  static constexpr size_t kMaxEntries = 16;                  // the oldest go first
  static constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;  // all entries together

  /// Figures of the world's builds.
  struct Figures {
    int memoryHits = 0;  // meshes packed from tiles kept in memory
    int fileHits = 0;    // ... from tiles read from the file
    int builds = 0;      // meshes voxelised (not found, or the cache off)
    int filesWritten = 0;
    int rejected = 0;  // kept tiles found unusable, and files ignored
  };

  static NavMeshCache& of(World& world);

  /// The folder of the cache file; empty (the default) keeps meshes in memory only. Read on the
  /// first lookup after it is set.
  void setFolder(std::filesystem::path folder);
  std::filesystem::path filePath() const;
  /// Off: every build voxelises and nothing is kept or read (benchmarks of the build itself).
  void setEnabled(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  const Figures& figures() const { return figures_; }
  size_t entryCount() const { return entries_.size(); }

  /// Takes the entries of a cache file's bytes as if the folder's file held them (tests,
  /// fuzzing); false with `why` (nothing taken) when they are not a cache file.
  [[nodiscard]] bool loadFileBytes(std::string_view bytes, std::string& why);

  // ---- used by NavMeshSurface ------------------------------------------------------------------
  /// The tiles kept under `key`, or nullptr; reads the folder's file on first use (a file that
  /// cannot be used is ignored with one warning and replaced on the next store).
  std::shared_ptr<const std::string> find(uint64_t key, Log& log);
  /// Keeps freshly built tiles and writes the file (a failed write is logged once per world).
  void store(uint64_t key, std::string tiles, Log& log);
  /// Drops tiles that proved unusable (`why`, logged once each).
  void reject(uint64_t key, const std::string& why, Log& log);
  void countBuild() { ++figures_.builds; }

 private:
  struct Entry {
    uint64_t key;
    std::shared_ptr<const std::string> tiles;
    bool fromFile;
  };
  void readFile(Log& log);
  void trim();

  std::filesystem::path folder_;
  bool enabled_ = true;
  bool fileRead_ = false;
  bool writeFailed_ = false;
  std::vector<Entry> entries_;  // least recently used first
  Figures figures_;
};

}  // namespace engine
