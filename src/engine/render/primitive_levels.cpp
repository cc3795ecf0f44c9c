// Levels of detail of the round primitives: coarser tessellations of the sphere, capsule and
// cylinder, and the choice among them by size on screen.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/render/render.h"

namespace engine {

namespace {

constexpr int kTypes = 6;

// Level 0 is what primitiveMesh(type) draws (12 segments around); the coarsest levels are for
// parts a few pixels across, like a zombie's eyes in the distance.
constexpr std::array<PrimitiveTessellation, kPrimitiveLevels> kSphereLevels = {
    {{12, 8}, {8, 6}, {6, 4}, {4, 2}}};
constexpr std::array<PrimitiveTessellation, kPrimitiveLevels> kCapsuleLevels = {
    {{12, 4}, {8, 3}, {6, 2}, {4, 1}}};
constexpr std::array<PrimitiveTessellation, kPrimitiveLevels> kCylinderLevels = {
    {{12, 0}, {8, 0}, {6, 0}, {4, 0}}};

bool hasLevels(PrimitiveType type) {
  return type == PrimitiveType::Sphere || type == PrimitiveType::Capsule ||
         type == PrimitiveType::Cylinder;
}

int clampLevel(int level) { return level < 0 ? 0 : std::min(level, kPrimitiveLevels - 1); }

// How far a point lies inside the round surface of the unit primitive (radius 0.5; the
// cylinder's round side only).
float depthInside(PrimitiveType type, const Vec3& p) {
  switch (type) {
    case PrimitiveType::Sphere: return 0.5f - glm::length(p);
    case PrimitiveType::Capsule:
      return 0.5f - glm::length(p - Vec3(0, std::clamp(p.y, -0.5f, 0.5f), 0));
    default: return 0.5f - glm::length(Vec3(p.x, 0, p.z));
  }
}

MeshData makeLevel(PrimitiveType type, int level);

// How far, per unit of radius, the level's outline strays from the round shape, inwards or
// outwards: the farthest corner or edge midpoint of the edges along the round surface (the
// outline runs along such edges, diagonals of the bands included; a cap's centre is not on
// it).
float measureStray(PrimitiveType type, int level) {
  const MeshData m = level == 0 ? primitiveMesh(type) : makeLevel(type, level);
  float farthest = 0;
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      const Vec3 a = m.positions[m.indices[t + static_cast<size_t>(e)]];
      const Vec3 b = m.positions[m.indices[t + static_cast<size_t>((e + 1) % 3)]];
      const float da = std::abs(depthInside(type, a)), db = std::abs(depthInside(type, b));
      if (da > 0.2f || db > 0.2f) continue;
      farthest = std::max({farthest, da, db, std::abs(depthInside(type, 0.5f * (a + b)))});
    }
  return farthest / 0.5f;
}

// A polygon of n sides through a circle covers less than it; the coarser levels are widened
// to cover as much as level 0's outline (12 sides), so that small parts keep their size on
// screen (a zombie's eyes as a four-sided outline would lose a third of their pixels).
float widening(int sides) {
  auto area = [](int n) {
    const float pi = 3.14159265f;
    return static_cast<float>(n) * std::sin(2 * pi / static_cast<float>(n));
  };
  return std::sqrt(area(kSphereLevels[0].segments) / area(sides));
}

}  // namespace

float primitiveLevelStray(PrimitiveType type, int level) {
  if (!hasLevels(type)) return 0;
  static const std::array<std::array<float, kPrimitiveLevels>, kTypes> strays = [] {
    std::array<std::array<float, kPrimitiveLevels>, kTypes> all{};
    for (int type = 0; type < kTypes; ++type)
      for (int l = 0; l < kPrimitiveLevels; ++l)
        if (hasLevels(static_cast<PrimitiveType>(type)))
          all[static_cast<size_t>(type)][static_cast<size_t>(l)] =
              measureStray(static_cast<PrimitiveType>(type), l);
    return all;
  }();
  return strays[static_cast<size_t>(type)][static_cast<size_t>(clampLevel(level))];
}

namespace {

MeshData makeLevel(PrimitiveType type, int level) {
  const PrimitiveTessellation t = primitiveTessellation(type, level);
  // The outline's fewest sides: around, or along the rings (a sphere's rings make half a
  // turn, a capsule's a quarter at each end).
  switch (type) {
    case PrimitiveType::Sphere:
      return makeSphere(0.5f * widening(std::min(t.segments, 2 * t.rings)), t.segments, t.rings);
    case PrimitiveType::Capsule:
      return makeCapsule(0.5f * widening(std::min(t.segments, 4 * t.rings)), 2.0f, t.segments,
                         t.rings);
    case PrimitiveType::Cylinder:
      return makeCylinder(0.5f * widening(t.segments), 2.0f, t.segments);
    default: return {};
  }
}

}  // namespace

PrimitiveTessellation primitiveTessellation(PrimitiveType type, int level) {
  const auto i = static_cast<size_t>(clampLevel(level));
  switch (type) {
    case PrimitiveType::Sphere: return kSphereLevels[i];
    case PrimitiveType::Capsule: return kCapsuleLevels[i];
    case PrimitiveType::Cylinder: return kCylinderLevels[i];
    default: return {};
  }
}

const MeshData& primitiveMesh(PrimitiveType type, int level) {
  if (!hasLevels(type) || clampLevel(level) == 0) return primitiveMesh(type);
  // Level 0 of each comes from primitiveMesh(type) itself, so the two never disagree.
  static const std::array<std::array<MeshData, kPrimitiveLevels>, kTypes> levels = [] {
    std::array<std::array<MeshData, kPrimitiveLevels>, kTypes> all;
    for (int type = 0; type < kTypes; ++type)
      for (int l = 1; l < kPrimitiveLevels; ++l)
        all[static_cast<size_t>(type)][static_cast<size_t>(l)] =
            makeLevel(static_cast<PrimitiveType>(type), l);
    return all;
  }();
  return levels[static_cast<size_t>(type)][static_cast<size_t>(clampLevel(level))];
}

int primitiveLevelFor(PrimitiveType type, float radiusPixels) {
  if (!hasLevels(type) || !std::isfinite(radiusPixels)) return 0;
  for (int level = kPrimitiveLevels - 1; level > 0; --level)
    if (primitiveLevelStray(type, level) * radiusPixels <= kLevelTolerancePixels) return level;
  return 0;
}

float pixelsPerUnit(float depth, float nearClip, float fovDegrees, int screenHeight) {
  const float halfFov = 0.5f * fovDegrees * 3.14159265f / 180.0f;
  const float d = std::max({depth, nearClip, 1e-6f});
  const float t = std::tan(std::clamp(halfFov, 1e-4f, 1.5706f));
  return 0.5f * static_cast<float>(std::max(screenHeight, 0)) / (d * t);
}

}  // namespace engine
