/*
 * Keeps encoded navigation tiles under 64-bit keys in a vector that runs from least to most
 * recently used, and mirrors it in one file. The file is read on the first lookup or store; a hit
 * moves to the back, while a store replaces the entry of its key, drops entries from the front
 * until the limits hold and rewrites the whole file. The parser takes a file entirely or not at
 * all. Tiles are opaque bytes here: whether they make a mesh shows when the caller decodes them,
 * and reject is its way to drop them.
 */
#include "engine/navigation/navmesh_cache.h"

#include <DetourNavMesh.h>
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "engine/core/files.h"
#include "engine/core/hash.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

constexpr char kMagic[8] = {'L', 'C', 'N', 'A', 'V', 'M', 'S', 'H'};
// Magic, version at offset 8 and entry count at offset 12, 16 bytes together; the parser uses
// these offsets as plain numbers, so the layout must change in both places.
constexpr size_t kHeaderBytes = sizeof(kMagic) + 4 + 4;
constexpr size_t kEntryHeaderBytes = 8 + 8 + 4;

void putU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void putU64(std::string& out, uint64_t v) {
  putU32(out, static_cast<uint32_t>(v));
  putU32(out, static_cast<uint32_t>(v >> 32));
}
// Checks no bounds, so the caller must know that at + width bytes exist. Going through unsigned
// char keeps a byte such as 0x80 from being sign-extended over the higher ones.
uint64_t getLe(std::string_view bytes, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return v;
}

uint64_t checksum(std::string_view tiles) { return Hash64().bytes(tiles).value(); }

}  // namespace

uint64_t navMeshCacheKey(const MeshData& triangles, const NavMeshBuildSettings& s) {
  Hash64 h;
  h.bytes(kMagic, sizeof(kMagic)).u32(NavMeshCache::kFormatVersion).u32(DT_NAVMESH_VERSION);
  h.f32(s.agentRadius).f32(s.agentHeight).f32(s.agentMaxClimb).f32(s.agentMaxSlope);
  h.f32(s.cellSize).f32(s.cellHeight).u32(static_cast<uint32_t>(s.tileSize));
  // The counts are hashed ahead of the arrays so that the boundary between positions and indices
  // is part of the key. Order matters too: the same triangles listed differently give another key.
  h.u64(triangles.positions.size());
  for (const Vec3& p : triangles.positions) h.f32(p.x).f32(p.y).f32(p.z);
  h.u64(triangles.indices.size());
  for (uint32_t i : triangles.indices) h.u32(i);
  return h.value();
}

std::string navMeshCacheFileBytes(const std::vector<NavMeshCacheEntry>& entries) {
  std::string out(kMagic, sizeof(kMagic));
  putU32(out, NavMeshCache::kFormatVersion);
  putU32(out, static_cast<uint32_t>(entries.size()));
  for (const NavMeshCacheEntry& e : entries) {
    putU64(out, e.key);
    putU64(out, checksum(e.tiles));
    putU32(out, static_cast<uint32_t>(e.tiles.size()));
    out += e.tiles;
  }
  return out;
}

bool parseNavMeshCacheFile(std::string_view bytes, std::vector<NavMeshCacheEntry>& out,
                           std::string& why) {
  out.clear();
  if (bytes.size() < kHeaderBytes ||
      bytes.substr(0, sizeof(kMagic)) != std::string_view(kMagic, 8)) {
    why = "not a navigation cache";
    return false;
  }
  if (const uint64_t version = getLe(bytes, 8, 4); version != NavMeshCache::kFormatVersion) {
    why = fmt::format("format version {}, this build reads {}", version,
                      NavMeshCache::kFormatVersion);
    return false;
  }
  const uint64_t count = getLe(bytes, 12, 4);
  if (count > NavMeshCache::kMaxEntries) {
    why = fmt::format("{} entries, more than {}", count, NavMeshCache::kMaxEntries);
    return false;
  }
  size_t at = kHeaderBytes;
  for (uint64_t i = 0; i < count; ++i) {
    // The offset never exceeds bytes.size(), so the subtraction cannot wrap. With 40 bytes and one
    // entry, 24 remain after the file header and 4 after the entry header, so a tile size of 5 is
    // refused below.
    if (bytes.size() - at < kEntryHeaderBytes) {
      why = "cut short";
      out.clear();
      return false;
    }
    NavMeshCacheEntry e;
    e.key = getLe(bytes, at, 8);
    const uint64_t sum = getLe(bytes, at + 8, 8);
    const uint64_t size = getLe(bytes, at + 16, 4);
    at += kEntryHeaderBytes;
    if (size > bytes.size() - at) {
      why = "cut short";
      out.clear();
      return false;
    }
    e.tiles.assign(bytes.substr(at, static_cast<size_t>(size)));
    at += static_cast<size_t>(size);
    if (checksum(e.tiles) != sum) {
      why = fmt::format("entry {} is damaged (checksum)", i + 1);
      out.clear();
      return false;
    }
    out.push_back(std::move(e));
  }
  if (at != bytes.size()) {
    why = "bytes after the last entry";
    out.clear();
    return false;
  }
  return true;
}

NavMeshCache& NavMeshCache::of(World& world) { return world.service<NavMeshCache>(); }

void NavMeshCache::setFolder(std::filesystem::path folder) {
  folder_ = std::move(folder);
  fileRead_ = false;
}

std::filesystem::path NavMeshCache::filePath() const {
  return folder_.empty() ? std::filesystem::path() : folder_ / kFileName;
}

bool NavMeshCache::loadFileBytes(std::string_view bytes, std::string& why) {
  std::vector<NavMeshCacheEntry> parsed;
  if (!parseNavMeshCacheFile(bytes, parsed, why)) return false;
  entries_.clear();
  for (NavMeshCacheEntry& e : parsed) {
    // A key that occurs twice in the file ends up here once, with the later tiles.
    std::erase_if(entries_, [&](const Entry& kept) { return kept.key == e.key; });
    entries_.push_back({e.key, std::make_shared<const std::string>(std::move(e.tiles)), true});
  }
  fileRead_ = true;
  return true;
}

void NavMeshCache::readFile(Log& log) {
  // Set before any attempt, so that a missing or unusable file is not tried again on each lookup;
  // setFolder clears it.
  fileRead_ = true;
  if (folder_.empty()) return;
  const std::filesystem::path path = filePath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;  // the first run
  std::string why;
  // The bound is the largest file store can write: 16 MiB of tiles, 16 header bytes and 16 entry
  // headers of 20 bytes, 16,777,552 in all.
  const auto bytes =
      readFileBytes(path, kMaxFileBytes + kHeaderBytes + kMaxEntries * kEntryHeaderBytes, why);
  if (bytes && loadFileBytes(*bytes, why)) return;
  ++figures_.rejected;
  log.warning(
      fmt::format("navigation cache {} ignored ({}); meshes are built again", path.string(), why));
}

std::shared_ptr<const std::string> NavMeshCache::find(uint64_t key, Log& log) {
  if (!enabled_) return nullptr;
  if (!fileRead_) readFile(log);
  const auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) return nullptr;
  // Copied out first because erase invalidates the iterator. Clearing fromFile makes a mesh count
  // as a file hit once and as a memory hit afterwards.
  Entry e = *it;
  entries_.erase(it);
  ++(e.fromFile ? figures_.fileHits : figures_.memoryHits);
  e.fromFile = false;
  entries_.push_back(e);
  return e.tiles;
}

// store refuses tiles above kMaxFileBytes, so the entry it has just put at the back survives: even
// with everything ahead of it dropped, the total is within the limit.
void NavMeshCache::trim() {
  size_t total = 0;
  for (const Entry& e : entries_) total += e.tiles->size();
  while (!entries_.empty() && (entries_.size() > kMaxEntries || total > kMaxFileBytes)) {
    total -= entries_.front().tiles->size();
    entries_.erase(entries_.begin());
  }
}

void NavMeshCache::store(uint64_t key, std::string tiles, Log& log) {
  if (!enabled_ || tiles.size() > kMaxFileBytes) return;
  if (!fileRead_) readFile(log);  // so that the file keeps what it held
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
  entries_.push_back({key, std::make_shared<const std::string>(std::move(tiles)), false});
  trim();
  if (folder_.empty()) return;
  std::vector<NavMeshCacheEntry> all;
  for (const Entry& e : entries_) all.push_back({e.key, *e.tiles});
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  std::string why;
  if (writeFileAtomically(filePath(), navMeshCacheFileBytes(all), why)) {
    ++figures_.filesWritten;
  } else if (!writeFailed_) {
    writeFailed_ = true;
    log.warning(fmt::format("navigation cache {} not written ({}); meshes stay in memory",
                            filePath().string(), why));
  }
}

void NavMeshCache::reject(uint64_t key, const std::string& why, Log& log) {
  // Only memory changes here; the file keeps the entry until the next store rewrites it.
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
  ++figures_.rejected;
  log.warning(
      fmt::format("navigation cache: the mesh kept for this geometry cannot be used ({}); "
                  "it is built again",
                  why));
}

}  // namespace engine
