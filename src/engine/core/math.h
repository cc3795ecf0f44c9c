// Math types of the engine: glm vectors and quaternions, a colour, Euler helpers.
// World axes: x right, y up, z forward. Euler angles are degrees, applied z, then x, then y,
// so a positive x (pitch) looks down and a positive y (yaw) turns from +z towards +x.
#pragma once

// Set for every file by the build (see src/engine/CMakeLists.txt), never here: a file that
// included glm before this header would otherwise see other vector types than the rest.
#ifndef GLM_FORCE_XYZW_ONLY
#error "GLM_FORCE_XYZW_ONLY must be defined for every file that includes glm"
#endif
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstring>
#include <type_traits>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// RGBA colour with float channels.
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

/// Whether two values hold the same bits (for a type without padding, or an array of one). For
/// numbers other than NaN, same bits mean the same value; the converse fails only for 0 and -0.
/// What a cache compares when what it keeps must be exactly what it would compute again.
template <class T>
bool sameBits(const T& a, const T& b) {
  static_assert(std::is_trivially_copyable_v<T>);
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline constexpr Vec3 kVecForward{0, 0, 1};
inline constexpr Vec3 kVecUp{0, 1, 0};
inline constexpr Vec3 kVecRight{1, 0, 0};

/// Rotation from Euler angles in degrees (applied z, x, y).
Quat quatFromEuler(const Vec3& degrees);
/// Euler angles in degrees, each in [0, 360), of a rotation (inverse of quatFromEuler).
Vec3 eulerFromQuat(const Quat& q);
/// Rotation by `degrees` about `axis` (normalised inside).
Quat quatAngleAxis(float degrees, const Vec3& axis);
/// Rotation that looks along `forward` with `up` as the up hint.
Quat quatLookRotation(const Vec3& forward, const Vec3& up = kVecUp);
/// Angle in [0, 360).
float wrapDegrees(float degrees);
/// Linear interpolation with t clamped to [0, 1].
float lerpClamped(float a, float b, float t);
/// Spherical interpolation of two points as directions from the origin (lengths interpolated
/// linearly), t clamped to [0, 1].
Vec3 slerpPoints(const Vec3& a, const Vec3& b, float t);
/// Smooth 2D gradient noise in [0, 1] (deterministic).
float perlinNoise(float x, float y);

}  // namespace engine
