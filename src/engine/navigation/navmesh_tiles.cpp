// The tiles of a navigation mesh as bytes, for the cache: written as the builder left them and
// read back with every count, index and range checked, since the cache file lives outside the
// program. Detour trusts the arrays it packs and queries, so what passes here must be safe for
// both: vertices and neighbours in range, height detail inside its polygon's share, finite
// numbers near the tile.
#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/navigation/navmesh_data.h"

namespace engine {

namespace {

using nav_detail::kMaxVertsPerPoly;
constexpr uint16_t kNoIndex = 0xffff;
constexpr uint32_t kMaxTiles = 65536;  // the builder's own limit on the grid
// Detail vertices may lie this far outside their tile's box (they never do in a real build);
// beyond it Detour's bounding-volume tree would convert out-of-range numbers.
constexpr float kDetailSlack = 1.0f;

// The unsigned integer that carries a value's bits.
template <class T>
struct BitsOf {
  using type = std::make_unsigned_t<T>;
};
template <>
struct BitsOf<float> {
  using type = uint32_t;
};

template <class T>
void put(std::string& out, T v) {
  using U = typename BitsOf<T>::type;
  const U bits = std::bit_cast<U>(v);
  for (size_t i = 0; i < sizeof(U); ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

template <class T>
void putArray(std::string& out, const std::vector<T>& values) {
  for (T v : values) put(out, v);
}

/// Reads little-endian values, refusing to read past the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  template <class T>
  bool get(T& v) {
    using U = typename BitsOf<T>::type;
    if (bytes_.size() - at_ < sizeof(U)) return false;
    U bits = 0;
    for (size_t i = 0; i < sizeof(U); ++i)
      bits = static_cast<U>(
          bits | (static_cast<U>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i)));
    at_ += sizeof(U);
    v = std::bit_cast<T>(bits);
    return true;
  }
  /// `count` values; false (nothing allocated) when the bytes left cannot hold them.
  template <class T>
  bool getArray(std::vector<T>& out, uint64_t count) {
    if (count > (bytes_.size() - at_) / sizeof(T)) return false;
    out.resize(static_cast<size_t>(count));
    for (T& v : out) (void)get(v);
    return true;
  }
  size_t left() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

bool finiteBox(const float* lo, const float* hi) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(lo[i]) || !std::isfinite(hi[i]) || lo[i] > hi[i]) return false;
  return true;
}

/// Vertex count of polygon `p` (its vertices before the first 0xffff), or 0 when its vertex or
/// neighbour entries are not ones Detour can take.
int checkedPolygon(const NavTileMesh& t, size_t p, size_t vertexCount) {
  const uint16_t* poly = &t.polys[p * 2 * kMaxVertsPerPoly];
  int n = 0;
  while (n < kMaxVertsPerPoly && poly[n] != kNoIndex) {
    if (poly[n] >= vertexCount) return 0;
    ++n;
  }
  for (int j = n; j < kMaxVertsPerPoly; ++j)
    if (poly[j] != kNoIndex) return 0;  // vertices after the end
  if (n < 3) return 0;
  for (int j = 0; j < n; ++j) {
    const uint16_t nei = poly[kMaxVertsPerPoly + j];
    const bool inside = nei < t.polygonCount();
    const bool border = nei == kNoIndex || (nei >= 0x8000 && nei <= 0x8003);
    if (!inside && !border) return 0;
  }
  return n;
}

/// The height detail of every polygon: its vertices and triangles inside the arrays, triangle
/// corners among the polygon's own vertices and its detail vertices.
bool checkDetail(const NavTileMesh& t, const std::vector<int>& polygonVertices, std::string& why) {
  const uint64_t detailVertices = t.detailVerts.size() / 3;
  const uint64_t detailTriangles = t.detailTris.size() / 4;
  uint64_t uniqueVertices = 0;
  for (size_t p = 0; p < t.polygonCount(); ++p) {
    const uint32_t* d = &t.detailMeshes[4 * p];
    const uint64_t firstVertex = d[0], vertices = d[1], firstTriangle = d[2], triangles = d[3];
    const auto own = static_cast<uint64_t>(polygonVertices[p]);
    if (vertices < own || vertices - own > 255 || firstVertex + vertices > detailVertices ||
        triangles > 255 || firstTriangle + triangles > detailTriangles) {
      why = fmt::format("polygon {} has height detail outside the arrays", p);
      return false;
    }
    uniqueVertices += vertices - own;
    for (uint64_t k = firstTriangle; k < firstTriangle + triangles; ++k)
      for (int c = 0; c < 3; ++c)
        if (t.detailTris[static_cast<size_t>(4 * k) + static_cast<size_t>(c)] >= vertices) {
          why = fmt::format("polygon {} has a detail triangle past its vertices", p);
          return false;
        }
  }
  if (uniqueVertices > 0xffff) {
    why = "too many detail vertices";
    return false;
  }
  for (size_t i = 0; i < t.detailVerts.size(); ++i) {
    const float v = t.detailVerts[i];
    const size_t axis = i % 3;
    if (!std::isfinite(v) || v < t.bmin[axis] - kDetailSlack || v > t.bmax[axis] + kDetailSlack) {
      why = "a detail vertex lies outside its tile";
      return false;
    }
  }
  return true;
}

bool readTile(Reader& r, NavTileMesh& t, std::string& why) {
  uint32_t vertices = 0, polygons = 0, nvp = 0, detailVertices = 0, detailTriangles = 0;
  bool ok = r.get(t.x) && r.get(t.z);
  for (int i = 0; i < 3 && ok; ++i) ok = r.get(t.bmin[i]);
  for (int i = 0; i < 3 && ok; ++i) ok = r.get(t.bmax[i]);
  ok = ok && r.get(vertices) && r.get(polygons) && r.get(nvp);
  if (!ok) {
    why = "cut short";
    return false;
  }
  if (nvp != kMaxVertsPerPoly || vertices < 3 || vertices >= 0xffff || polygons == 0 ||
      polygons > 0xffff || t.x < 0 || t.z < 0 || !finiteBox(t.bmin, t.bmax)) {
    why = fmt::format("tile {},{} has impossible counts or bounds", t.x, t.z);
    return false;
  }
  ok = r.getArray(t.verts, 3ull * vertices) &&
       r.getArray(t.polys, 2ull * kMaxVertsPerPoly * polygons) && r.getArray(t.flags, polygons) &&
       r.getArray(t.areas, polygons) && r.getArray(t.detailMeshes, 4ull * polygons) &&
       r.get(detailVertices) && r.getArray(t.detailVerts, 3ull * detailVertices) &&
       r.get(detailTriangles) && r.getArray(t.detailTris, 4ull * detailTriangles);
  if (!ok) {
    why = "cut short";
    return false;
  }
  std::vector<int> polygonVertices(polygons);
  for (size_t p = 0; p < polygons; ++p) {
    polygonVertices[p] = checkedPolygon(t, p, vertices);
    if (polygonVertices[p] == 0) {
      why = fmt::format("tile {},{}: polygon {} has vertices or neighbours out of range", t.x, t.z,
                        p);
      return false;
    }
  }
  if (!checkDetail(t, polygonVertices, why)) {
    why = fmt::format("tile {},{}: {}", t.x, t.z, why);
    return false;
  }
  return true;
}

}  // namespace

std::string encodeNavTiles(const std::vector<NavTileMesh>& tiles) {
  std::string out;
  put(out, static_cast<uint32_t>(tiles.size()));
  for (const NavTileMesh& t : tiles) {
    put(out, t.x);
    put(out, t.z);
    for (float v : t.bmin) put(out, v);
    for (float v : t.bmax) put(out, v);
    put(out, static_cast<uint32_t>(t.verts.size() / 3));
    put(out, static_cast<uint32_t>(t.polygonCount()));
    put(out, static_cast<uint32_t>(kMaxVertsPerPoly));
    putArray(out, t.verts);
    putArray(out, t.polys);
    putArray(out, t.flags);
    putArray(out, t.areas);
    putArray(out, t.detailMeshes);
    put(out, static_cast<uint32_t>(t.detailVerts.size() / 3));
    putArray(out, t.detailVerts);
    put(out, static_cast<uint32_t>(t.detailTris.size() / 4));
    putArray(out, t.detailTris);
  }
  return out;
}

bool decodeNavTiles(std::string_view bytes, std::vector<NavTileMesh>& out, std::string& why) {
  out.clear();
  Reader r(bytes);
  uint32_t count = 0;
  // The smallest tile takes far more than 64 bytes: a count the bytes cannot hold is refused
  // before anything is allocated for it.
  if (!r.get(count) || count > kMaxTiles || count > r.left() / 64) {
    why = "the tile count does not fit the bytes";
    return false;
  }
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!readTile(r, out[i], why)) {
      out.clear();
      return false;
    }
    // Grid order, each tile once, as the builder adds them to the mesh.
    if (i > 0 &&
        (out[i].z < out[i - 1].z || (out[i].z == out[i - 1].z && out[i].x <= out[i - 1].x))) {
      why = "the tiles are not in grid order";
      out.clear();
      return false;
    }
  }
  if (r.left() != 0) {
    why = "bytes after the last tile";
    out.clear();
    return false;
  }
  return true;
}

}  // namespace engine
