/*
 * Converts between Euler degrees and quaternions, interpolates, and makes 2D noise, all in
 * functions that keep no state. quatFromEuler and eulerFromQuat share the order y * x * z, so a
 * change to that product must also be made in the matrix terms of the other. perlinNoise hashes
 * its cell corners instead of reading a table, so equal inputs give equal noise.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace engine {

Quat quatFromEuler(const Vec3& d) {
  const Vec3 r = glm::radians(d);
  // glm::angleAxis of +0 is (1, +0, +0, +0) exactly (cos 0 = 1, sin 0 = +0): most turns of a
  // pose are about one axis, and the others need no sine and cosine for the same bits.
  const auto none = [](float a) { return std::bit_cast<uint32_t>(a) == 0; };
  // A turn of -0 has its sign bit set, so it goes through angleAxis and keeps the negative zeros.
  const Quat kNone(1, 0, 0, 0);
  const Quat qx = none(r.x) ? kNone : glm::angleAxis(r.x, kVecRight);
  const Quat qy = none(r.y) ? kNone : glm::angleAxis(r.y, kVecUp);
  const Quat qz = none(r.z) ? kNone : glm::angleAxis(r.z, kVecForward);
  return qy * qx * qz;
}

float wrapDegrees(float degrees) {
  float w = std::fmod(degrees, 360.0f);
  if (w < 0) w += 360.0f;
  // A tiny negative such as -1e-9 rounds to exactly 360 after the addition; this keeps the result
  // below 360.
  if (w >= 360.0f) w = 0.0f;
  return w;
}

Vec3 eulerFromQuat(const Quat& qIn) {
  const Quat q = glm::normalize(qIn);
  // Rotation matrix of qy * qx * qz; row/column terms give the angles back.
  const glm::mat3 m = glm::mat3_cast(q);
  // m[col][row]; element (row 1, col 2) = -sin(x).
  const float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    // Column 2 is (sin y cos x, -sin x, cos y cos x), so cos x cancels in the ratio; near a pitch
    // of 90 degrees it vanishes, hence the other branch.
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: put the whole turn into y.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0.0f;
  }
  return {wrapDegrees(glm::degrees(x)), wrapDegrees(glm::degrees(y)), wrapDegrees(glm::degrees(z))};
}

Quat quatAngleAxis(float degrees, const Vec3& axis) {
  const float len = glm::length(axis);
  if (len < 1e-8f) return Quat(1, 0, 0, 0);
  return glm::angleAxis(glm::radians(degrees), axis / len);
}

Quat quatLookRotation(const Vec3& forwardIn, const Vec3& upHint) {
  if (glm::length(forwardIn) < 1e-8f) return Quat(1, 0, 0, 0);
  const Vec3 f = glm::normalize(forwardIn);
  Vec3 right = glm::cross(upHint, f);
  // A forward parallel to the hint gives a zero cross product; an axis well away from f then
  // replaces the hint.
  if (glm::length(right) < 1e-6f)
    right = glm::cross(std::abs(f.z) < 0.9f ? kVecForward : kVecRight, f);
  right = glm::normalize(right);
  const Vec3 up = glm::cross(f, right);
  glm::mat3 m;
  m[0] = right;
  m[1] = up;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

float lerpClamped(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }

Vec3 slerpPoints(const Vec3& a, const Vec3& b, float tIn) {
  const float t = std::clamp(tIn, 0.0f, 1.0f);
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
  const Vec3 na = a / la, nb = b / lb;
  const float dot = std::clamp(glm::dot(na, nb), -1.0f, 1.0f);
  const float theta = std::acos(dot);
  Vec3 dir;
  // Dividing by a sine near zero would blow up, so nearly equal directions are blended straight.
  if (theta < 1e-5f) {
    dir = glm::normalize(na + (nb - na) * t);
  } else {
    const float s = std::sin(theta);
    dir = na * (std::sin((1 - t) * theta) / s) + nb * (std::sin(t * theta) / s);
  }
  // For (2,0,0) and (0,4,0) at t = 0.5 both weights are 0.707 and the length is 3, giving about
  // (2.12, 2.12, 0).
  return dir * (la + (lb - la) * t);
}

namespace {
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float gradient(int hash, float x, float y) {
  switch (hash & 7) {
    case 0: return x + y;
    case 1: return -x + y;
    case 2: return x - y;
    case 3: return -x - y;
    case 4: return x;
    case 5: return -x;
    case 6: return y;
    default: return -y;
  }
}
int hashCell(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>(h ^ (h >> 16));
}
}  // namespace

// On whole coordinates the offsets and weights are 0, so the result is 0.5.
float perlinNoise(float x, float y) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const float xf = x - static_cast<float>(xi), yf = y - static_cast<float>(yi);
  const float u = fade(xf), v = fade(yf);
  const float n00 = gradient(hashCell(xi, yi), xf, yf);
  const float n10 = gradient(hashCell(xi + 1, yi), xf - 1, yf);
  const float n01 = gradient(hashCell(xi, yi + 1), xf, yf - 1);
  const float n11 = gradient(hashCell(xi + 1, yi + 1), xf - 1, yf - 1);
  const float nx0 = n00 + (n10 - n00) * u;
  const float nx1 = n01 + (n11 - n01) * u;
  return std::clamp(0.5f + 0.5f * (nx0 + (nx1 - nx0) * v), 0.0f, 1.0f);
}

}  // namespace engine
