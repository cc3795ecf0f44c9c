// Render components and assets: descriptions for content, materials, meshes, cameras, lights,
// lines, sprites and the render environment. Nothing here needs a GL context.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/content/content_path.h"
#include "engine/geometry/primitive_names.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"

// Describes the render components and assets to the reflection system and works out what they need
// on the CPU: mesh lists, camera matrices, line strips, sky colours and fog. Scene components
// enter a list in their world's Renderer when enabled and leave it when disabled. A Mesh builds
// its geometry on the first read and keeps it until invalidate(), and a MeshFilter chooses between
// such an asset and a shared primitive. RenderEnvironment components compete for one set of
// RenderSettings per world, and refresh() copies the winner's values there.
LC_ENUM_NAMES(engine::ShaderKind, {"Lit", 0}, {"Unlit", 1}, {"Transparent", 2},
              {"UnlitTransparent", 3}, {"UnlitTextured", 4})
LC_ENUM_NAMES(engine::MeshShape, {"Triangles", 0}, {"Box", 1}, {"Sphere", 2}, {"Capsule", 3},
              {"Cylinder", 4}, {"Plane", 5}, {"Quad", 6})
LC_ENUM_NAMES(engine::CameraClearFlags, {"Skybox", 1}, {"SolidColor", 2}, {"Depth", 3},
              {"Nothing", 4})
LC_ENUM_NAMES(engine::LightType, {"Directional", 0}, {"Point", 1})
LC_ENUM_NAMES(engine::FogMode, {"Linear", 1}, {"Exponential", 2})

namespace engine {

LC_DEFINE_CLASS(Mesh)
LC_DEFINE_CLASS(MeshFilter)
LC_DEFINE_CLASS(MeshRenderer)
LC_DEFINE_CLASS(Camera)
LC_DEFINE_CLASS(Light)
LC_DEFINE_CLASS(LineRenderer)
LC_DEFINE_CLASS(SpriteRenderer)
LC_DEFINE_CLASS(Skybox)
LC_DEFINE_CLASS(RenderEnvironment)

void registerRenderClasses(ClassRegistry& r) {
  r.add<Camera>();
  r.add<MeshFilter>();
  r.add<MeshRenderer>();
  r.add<Light>();
  r.add<LineRenderer>();
  r.add<ParticleSystem>();
  r.add<SpriteRenderer>();
  r.add<RenderEnvironment>();
  r.add<Mesh>();
  r.add<Skybox>();
}

// ---- materials -------------------------------------------------------------------------------

void Material::describe(ClassBuilder<Material>& b) {
  b.field("shader", &Material::shader)
      .field("color", &Material::color)
      .field("texture", &Material::texture, contentFileOps())
      .field("emission", &Material::emission);
}

// GlDevice::drawMeshes makes the same test for itself to turn on blending and stop depth writes,
// so a new blended ShaderKind has to be added in both places.
bool Material::isTransparent() const {
  return shader == ShaderKind::Transparent || shader == ShaderKind::UnlitTransparent;
}

bool Material::isLit() const {
  return shader == ShaderKind::Lit || shader == ShaderKind::Transparent;
}

// Emission exists for the lit kinds alone because the mesh shader reads it under LIT. "_MainTex"
// is accepted for every kind, and unknown names give false.
bool Material::hasProperty(std::string_view name) const {
  if (name == "_Color") return shader != ShaderKind::UnlitTextured;
  if (name == "_EmissionColor") return isLit();
  return name == "_MainTex";
}

Color Material::getColor(std::string_view name) const {
  // "_MainTex" passes hasProperty but is no colour; without this test it would fall through to
  // emission below.
  if (name == "_MainTex" || !hasProperty(name)) return {0, 0, 0, 0};
  return name == "_Color" ? color : emission;
}

bool Material::setColor(std::string_view name, const Color& c) {
  // After this guard the name is "_Color" or "_EmissionColor", so the choice below cannot write to
  // the wrong field.
  if (name == "_MainTex" || !hasProperty(name)) return false;
  (name == "_Color" ? color : emission) = c;
  return true;
}

// ---- meshes ----------------------------------------------------------------------------------

void Mesh::describe(ClassBuilder<Mesh>& b) {
  // The limits for segments, rings and divisions equal the clamps in buildLists; change both
  // together.
  b.field("shape", &Mesh::shape)
      .field("positions", &Mesh::positions)
      .field("normals", &Mesh::normals)
      .field("uvs", &Mesh::uvs)
      .field("colors", &Mesh::colors)
      .field("indices", &Mesh::indices)
      .field("size", &Mesh::size)
      .atLeast(0)
      .field("radius", &Mesh::radius)
      .atLeast(0)
      .field("height", &Mesh::height)
      .atLeast(0)
      .field("segments", &Mesh::segments)
      .range(3, 256)
      .field("rings", &Mesh::rings)
      .range(2, 256)
      .field("divisions", &Mesh::divisions)
      .range(1, 512);
}

// Builds on the first read, so a const call may write the cached members. The reference points
// into that cache, and its contents are replaced by the next build after invalidate().
const MeshData& Mesh::data() const {
  if (!built_) build();
  return data_;
}

const std::vector<Color>& Mesh::vertexColors() const {
  if (!built_) build();
  return vertexColors_;
}

// Empty for generated shapes and for valid lists. When it holds text, data() has no vertices or
// triangles.
const std::string& Mesh::error() const {
  if (!built_) build();
  return error_;
}

const Bounds& Mesh::bounds() const {
  if (!built_) build();
  return bounds_;
}

// data() looks at built_ and not at the fields, so this is what makes an edit take effect. The
// higher revision tells GlDevice::mesh that its GPU copy is stale.
void Mesh::invalidate() {
  built_ = false;
  ++revision_;
}

namespace {

// Averages the face normals around each vertex; faces are clockwise from outside, so
// (b - a) x (c - a) points outwards.
std::vector<Vec3> faceNormals(const MeshData& m) {
  // Indices are used unchecked here, so the caller must have validated them against the positions.
  std::vector<Vec3> n(m.positions.size(), Vec3(0));
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    const Vec3 f = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    // The cross product is left unnormalised: its length is twice the triangle's area, so larger
    // faces pull the shared normal more. For a = (0,0,0), b = (0,1,0), c = (1,0,0) it adds
    // (0,0,-1) to each corner.
    n[a] += f;
    n[b] += f;
    n[c] += f;
  }
  // A vertex with no faces, or whose faces cancel out, has a sum near zero. Normalising that would
  // divide by zero, so it gets the up vector.
  for (Vec3& v : n) v = glm::length(v) > 1e-12f ? glm::normalize(v) : kVecUp;
  return n;
}

}  // namespace

// The bounds are taken out here because buildLists returns from many places; this way they follow
// whichever path it took, including a failed one that leaves the data empty.
void Mesh::build() const {
  buildLists();
  bounds_ = data_.bounds();
}

void Mesh::buildLists() const {
  // Set before any check, so a mesh with bad lists is not rebuilt on each read; its error stays
  // until invalidate().
  built_ = true;
  data_ = {};
  vertexColors_.clear();
  error_.clear();
  const int seg = std::clamp(segments, 3, 256), ring = std::clamp(rings, 2, 256);
  const float r = std::max(radius, 0.0f), h = std::max(height, 0.0f);
  // Generated shapes return from inside the switch, so the positions, indices and colors fields
  // are ignored for them and vertexColors_ stays empty. Plane and Quad take their edge length from
  // size.x alone.
  switch (shape) {
    case MeshShape::Box: data_ = makeBox(glm::max(size, Vec3(0))); return;
    case MeshShape::Sphere: data_ = makeSphere(r, seg, ring); return;
    case MeshShape::Capsule: data_ = makeCapsule(r, h, seg, ring); return;
    case MeshShape::Cylinder: data_ = makeCylinder(r, h, seg); return;
    case MeshShape::Plane:
      data_ = makePlane(std::max(size.x, 0.0f), std::clamp(divisions, 1, 512));
      return;
    case MeshShape::Quad: data_ = makeQuad(std::max(size.x, 0.0f)); return;
    case MeshShape::Triangles: break;
  }
  const size_t n = positions.size();
  // The first failing check supplies the message. Normals, uvs and colors may each be left out,
  // but a list that is given needs exactly one entry per position.
  if (indices.size() % 3 != 0)
    error_ = fmt::format("{} indices is not a whole number of triangles", indices.size());
  else if (!normals.empty() && normals.size() != n)
    error_ = fmt::format("{} normals for {} positions", normals.size(), n);
  else if (!uvs.empty() && uvs.size() != n)
    error_ = fmt::format("{} uvs for {} positions", uvs.size(), n);
  else if (!colors.empty() && colors.size() != n)
    error_ = fmt::format("{} colors for {} positions", colors.size(), n);
  // Stops at the first bad index, since a message in error_ ends the loop. With 3 positions, a 3
  // in slot 2 reports "index 2 (3)". This has to pass before faceNormals reads positions through
  // the indices.
  for (size_t i = 0; error_.empty() && i < indices.size(); ++i)
    if (indices[i] >= n)
      error_ = fmt::format("index {} ({}) is past the last position", i, indices[i]);
  // data_ is still empty here, and GlDevice::mesh returns null for a mesh without indices, so a
  // faulty mesh has nothing to draw.
  if (!error_.empty()) return;
  data_.positions = positions;
  data_.indices = indices;
  data_.uvs = uvs.empty() ? std::vector<Vec2>(n, Vec2(0)) : uvs;
  // faceNormals works from data_, so the positions and indices must be copied into it first.
  data_.normals = normals.empty() ? faceNormals(data_) : normals;
  vertexColors_ = colors;
}

namespace {

// The enumerator's value is the slot in the tables below, so their order has to follow
// PrimitiveType. A value outside 0 to 5 falls back to slot 0, the box.
size_t primitiveIndex(PrimitiveType type) {
  const int i = static_cast<int>(type);
  return static_cast<size_t>(i >= 0 && i < 6 ? i : 0);
}

}  // namespace

// The address of each entry stays the same for the whole run. GlDevice::mesh relies on that, as it
// finds a primitive's GPU copy by the address of its MeshData.
const MeshData& primitiveMesh(PrimitiveType type) {
  // Built once on first use and never changed afterwards. The default sizes of the geometry
  // module, tessellated for drawing many of them on a phone (a software rasteriser pays for
  // every triangle): 12 segments around, 4 rings per half sphere.
  static const std::array<MeshData, 6> meshes = {makeBox(),
                                                 makeSphere(0.5f, 12, 8),
                                                 makeCapsule(0.5f, 2.0f, 12, 4),
                                                 makeCylinder(0.5f, 2.0f, 12),
                                                 makePlane(),
                                                 makeQuad()};
  return meshes[primitiveIndex(type)];
}

const Bounds& primitiveBounds(PrimitiveType type) {
  // Filled once by calling the lambda on the spot; the first primitiveMesh call inside it builds
  // the meshes if nothing has yet.
  static const std::array<Bounds, 6> bounds = [] {
    std::array<Bounds, 6> b;
    for (int i = 0; i < 6; ++i)
      b[static_cast<size_t>(i)] = primitiveMesh(static_cast<PrimitiveType>(i)).bounds();
    return b;
  }();
  return bounds[primitiveIndex(type)];
}

void MeshFilter::describe(ClassBuilder<MeshFilter>& b) {
  b.field("primitive", &MeshFilter::primitive).field("mesh", &MeshFilter::mesh);
}

// An assigned asset wins even when its lists are faulty: the result is then empty geometry, not
// the primitive. localBounds makes the same choice, and the two must agree.
const MeshData& MeshFilter::sharedMesh() const {
  return mesh ? mesh->data() : primitiveMesh(primitive);
}

const Bounds& MeshFilter::localBounds() const {
  return mesh ? mesh->bounds() : primitiveBounds(primitive);
}

void MeshRenderer::describe(ClassBuilder<MeshRenderer>& b) {
  b.field("materials", &MeshRenderer::materials);
}

void MeshRenderer::onEnable() { Renderer::add(Renderer::of(world()).meshes_, *this); }
void MeshRenderer::onDisable() { Renderer::remove(Renderer::of(world()).meshes_, *this); }

// Adds a default material to an empty list so that there is something to return. The reference is
// lost when the materials vector reallocates, so don't hold it across changes to the list.
Material& MeshRenderer::material() {
  if (materials.empty()) materials.emplace_back();
  return materials.front();
}

// ---- cameras ---------------------------------------------------------------------------------

void Camera::describe(ClassBuilder<Camera>& b) {
  // Near and far are each checked to be positive but not against each other; makeProjection deals
  // with a far plane that is too close.
  b.field("fieldOfView", &Camera::fieldOfView)
      .range(1, 179)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .positive()
      .field("farClipPlane", &Camera::farClipPlane)
      .positive()
      .field("depth", &Camera::depth)
      .field("clearFlags", &Camera::clearFlags)
      .field("backgroundColor", &Camera::backgroundColor)
      .field("cullingMask", &Camera::cullingMask);
}

void Camera::onEnable() { Renderer::add(Renderer::of(world()).cameras_, *this); }
// Uses removeOrdered where the mesh, light and line lists use remove: main() returns the first
// tagged camera, so the order of this list decides its result.
void Camera::onDisable() { Renderer::removeOrdered(Renderer::of(world()).cameras_, *this); }

// Looks through the enabled cameras in list order, without regard to depth, and gives null when
// none carries the tag.
Camera* Camera::main(World& world) {
  for (Camera* c : Renderer::of(world).cameras())
    if (c->gameObject().compareTag("MainCamera")) return c;
  return nullptr;
}

float Camera::aspect() const {
  const Screen& s = world().service<Screen>();
  // A screen without width or height counts as square, which avoids a division by zero; 1920 x
  // 1080 gives about 1.78.
  return s.height > 0 && s.width > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height)
                                     : 1.0f;
}

// Rebuilds both matrices when the transform, its change count, a lens field or the screen's aspect
// differs from the values stored with them. Any new field that affects either matrix must join
// both the comparison and the stores below, or a stale matrix is returned. The reference is to the
// cache, which a later call may overwrite.
const Camera::Matrices& Camera::matrices() const {
  const Transform& t = transform();
  const uint64_t changes = t.changeCount();
  const float a = aspect();
  Matrices& m = matrices_;
  // A value that is not a number never equals itself: such a camera makes them every time.
  if (m.transform == &t && m.changes == changes && m.fieldOfView == fieldOfView &&
      m.nearClipPlane == nearClipPlane && m.farClipPlane == farClipPlane && m.aspect == a)
    return m;
  // The view is the inverse of the camera's pose: move by minus the position, then turn back. The
  // conjugate is the inverse only for a unit quaternion, hence the normalize. An unturned camera
  // at (0,0,-10) puts the world origin at (0,0,10). Scale plays no part.
  m.view = glm::mat4_cast(glm::conjugate(glm::normalize(t.rotation()))) *
           glm::translate(Mat4(1), -t.position());
  m.projection = makeProjection(a);
  m.transform = &t;
  m.changes = changes;
  m.fieldOfView = fieldOfView;
  m.nearClipPlane = nearClipPlane;
  m.farClipPlane = farClipPlane;
  m.aspect = a;
  return m;
}

Mat4 Camera::makeProjection(float aspect) const {
  // Out-of-range lens values are pulled in here rather than refused. The far plane is kept at
  // least 0.1% beyond the near one, since equal planes would divide by zero: near 1 and far 0.5
  // give a far plane of 1.001.
  const float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
  const float nearPlane = std::max(nearClipPlane, 1e-4f);
  const float farPlane = std::max(farClipPlane, nearPlane * 1.001f);
  return glm::perspectiveLH_NO(glm::radians(fov), aspect, nearPlane, farPlane);
}

Mat4 Camera::viewMatrix() const { return matrices().view; }

Mat4 Camera::projectionMatrix() const { return matrices().projection; }

// Gives x and y from 0 to 1 across the view, starting at the bottom left, and the depth in front
// of the camera as z. A point 10 units straight ahead becomes (0.5, 0.5, 10). Behind the camera z
// is negative and x and y come out mirrored, so check z before using them.
Vec3 Camera::worldToViewportPoint(const Vec3& p) const {
  const Matrices& m = matrices();
  const Vec4 view = m.view * Vec4(p, 1);
  const Vec4 clip = m.projection * view;
  // clip.w is the view depth: points on the camera plane have no projection.
  const float w = std::abs(clip.w) < 1e-12f ? 1e-12f : clip.w;
  return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

// Undoes worldToViewportPoint without inverting a matrix: at depth z the view reaches z * tan(fov
// / 2) above and below its centre, and aspect times that sideways. With a 90 degree field and
// aspect 1, (1, 0.5, 10) is (10, 0, 10) in camera space. The field is clamped as in
// makeProjection, so both directions agree.
Vec3 Camera::viewportToWorldPoint(const Vec3& v) const {
  const float tanHalf = std::tan(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)) * 0.5f);
  const Vec3 local((v.x * 2 - 1) * v.z * tanHalf * aspect(), (v.y * 2 - 1) * v.z * tanHalf, v.z);
  const Transform& t = transform();
  return t.position() + glm::normalize(t.rotation()) * local;
}

// Divides by at least 1, so a screen of size zero gives finite numbers. On 800 x 600, (400, 150)
// becomes (0.5, 0.25); y is not flipped, so it counts from the bottom.
Vec3 Camera::screenToViewportPoint(const Vec3& s) const {
  const Screen& screen = world().service<Screen>();
  return {s.x / static_cast<float>(std::max(screen.width, 1)),
          s.y / static_cast<float>(std::max(screen.height, 1)), s.z};
}

Vec3 Camera::viewportToScreenPoint(const Vec3& v) const {
  const Screen& screen = world().service<Screen>();
  return {v.x * static_cast<float>(screen.width), v.y * static_cast<float>(screen.height), v.z};
}

Vec3 Camera::worldToScreenPoint(const Vec3& p) const {
  return viewportToScreenPoint(worldToViewportPoint(p));
}

Vec3 Camera::screenToWorldPoint(const Vec3& s) const {
  return viewportToWorldPoint(screenToViewportPoint(s));
}

// Starts on the near plane and points away from the camera's position; v.z is ignored. The minimum
// distance keeps the start apart from the position, as a zero difference could not be normalised.
Ray Camera::viewportPointToRay(const Vec3& v) const {
  const Vec3 onNear = viewportToWorldPoint({v.x, v.y, std::max(nearClipPlane, 1e-4f)});
  return {onNear, glm::normalize(onNear - transform().position())};
}

Ray Camera::screenPointToRay(const Vec3& s) const {
  return viewportPointToRay(screenToViewportPoint(s));
}

// ---- lights, lines and sprites ---------------------------------------------------------------

void Light::describe(ClassBuilder<Light>& b) {
  b.field("type", &Light::type)
      .field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .atLeast(0)
      .field("range", &Light::range)
      .atLeast(0);
}

void Light::onEnable() { Renderer::add(Renderer::of(world()).lights_, *this); }
void Light::onDisable() { Renderer::remove(Renderer::of(world()).lights_, *this); }

void LineRenderer::describe(ClassBuilder<LineRenderer>& b) {
  b.field("positions", &LineRenderer::positions)
      .field("startWidth", &LineRenderer::startWidth)
      .atLeast(0)
      .field("endWidth", &LineRenderer::endWidth)
      .atLeast(0)
      .field("startColor", &LineRenderer::startColor)
      .field("endColor", &LineRenderer::endColor)
      .field("useWorldSpace", &LineRenderer::useWorldSpace);
}

void LineRenderer::onEnable() { Renderer::add(Renderer::of(world()).lines_, *this); }
void LineRenderer::onDisable() { Renderer::remove(Renderer::of(world()).lines_, *this); }

// Points that remain keep their values, added ones start at zero, and a negative count empties the
// list.
void LineRenderer::setPositionCount(int32_t count) {
  positions.resize(static_cast<size_t>(std::max(count, 0)), Vec3(0));
}

// Does not grow the list: call setPositionCount first. A bad index is logged and refused here,
// while getPosition quietly returns zero for one.
bool LineRenderer::setPosition(int32_t index, const Vec3& p) {
  if (index < 0 || index >= positionCount()) {
    world().log().error(
        fmt::format("LineRenderer on \"{}\": position {} is out of range (count {})",
                    gameObject().name(), index, positionCount()));
    return false;
  }
  positions[static_cast<size_t>(index)] = p;
  return true;
}

Vec3 LineRenderer::getPosition(int32_t index) const {
  return index >= 0 && index < positionCount() ? positions[static_cast<size_t>(index)] : Vec3(0);
}

Vec3 LineRenderer::worldPosition(int32_t index) const {
  const Vec3 p = getPosition(index);
  return useWorldSpace ? p : transform().transformPoint(p);
}

namespace {

// t is not clamped; callers pass values from 0 to 1.
Color mix(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace

// Appends a strip that faces the viewer, one quad per segment, and leaves what is already in out.
// The first pass finds world points and the length covered up to each, so width and colour follow
// distance rather than point number. Points at x = 0, 1 and 4 with widths from 1 to 0 give 0.75 at
// the middle one, a quarter of the way along.
void LineRenderer::buildGeometry(const Vec3& viewer, std::vector<LineVertex>& out) const {
  const int32_t n = positionCount();
  if (n < 2) return;
  std::vector<Vec3> pts(static_cast<size_t>(n));
  std::vector<float> along(static_cast<size_t>(n), 0.0f);
  for (int32_t i = 0; i < n; ++i) {
    pts[static_cast<size_t>(i)] = worldPosition(i);
    if (i > 0)
      along[static_cast<size_t>(i)] =
          along[static_cast<size_t>(i - 1)] +
          glm::length(pts[static_cast<size_t>(i)] - pts[static_cast<size_t>(i - 1)]);
  }
  const float total = along.back();
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const Vec3 a = pts[i], b = pts[i + 1];
    // When all points coincide the total is zero, and the fractions fall back to 0 and 1 instead
    // of dividing by it.
    const float ta = total > 0 ? along[i] / total : 0, tb = total > 0 ? along[i + 1] / total : 1;
    const float wa = startWidth + (endWidth - startWidth) * ta;
    const float wb = startWidth + (endWidth - startWidth) * tb;
    const Color ca = mix(startColor, endColor, ta), cb = mix(startColor, endColor, tb);
    const Vec3 dir = b - a;
    Vec3 side = glm::cross(dir, viewer - (a + b) * 0.5f);
    // The cross product vanishes when the viewer is in line with the segment, so the up vector
    // stands in for the view direction. For a vertical or zero-length segment that vanishes too,
    // and a fixed sideways vector is left.
    if (glm::length(side) < 1e-9f) side = glm::cross(dir, kVecUp);
    if (glm::length(side) < 1e-9f) side = kVecRight;
    side = glm::normalize(side);
    const LineVertex a0{a - side * (wa * 0.5f), ca}, a1{a + side * (wa * 0.5f), ca};
    const LineVertex b0{b - side * (wb * 0.5f), cb}, b1{b + side * (wb * 0.5f), cb};
    // Two triangles per segment with no shared vertices, as drawLines draws without indices. It
    // also turns culling off, so the winding does not matter.
    out.insert(out.end(), {a0, b0, b1, a0, b1, a1});
  }
}

void SpriteRenderer::describe(ClassBuilder<SpriteRenderer>& b) {
  b.field("sprite", &SpriteRenderer::sprite, contentFileOps())
      .field("color", &SpriteRenderer::color)
      .field("size", &SpriteRenderer::size)
      .atLeast(0);
}

void SpriteRenderer::onEnable() { Renderer::add(Renderer::of(world()).sprites_, *this); }
void SpriteRenderer::onDisable() { Renderer::remove(Renderer::of(world()).sprites_, *this); }

// ---- sky, fog and environment ----------------------------------------------------------------

void Skybox::describe(ClassBuilder<Skybox>& b) {
  b.field("topColor", &Skybox::topColor)
      .field("horizonColor", &Skybox::horizonColor)
      .field("bottomColor", &Skybox::bottomColor)
      .field("sunDirection", &Skybox::sunDirection)
      .field("sunColor", &Skybox::sunColor)
      .field("sunSize", &Skybox::sunSize)
      .atLeast(0);
}

// Both directions must have unit length, since their dot product is used as a cosine. The square
// root makes the colour change fastest near the horizon: at y = 0.25 it is already halfway to the
// top colour.
Color Skybox::colorAt(const Vec3& dir, const Vec3& sun) const {
  // Same formula as the sky shader (gl_device.cpp).
  const float y = std::clamp(dir.y, -1.0f, 1.0f);
  Color c = y >= 0 ? mix(horizonColor, topColor, std::pow(y, 0.5f))
                   : mix(horizonColor, bottomColor, std::pow(-y, 0.5f));
  if (sunSize > 0) {
    const float cosAngle = glm::dot(dir, sun);
    const float edge = std::cos(glm::radians(sunSize));
    // The fraction runs from 0 at the disc's rim to 1 at its centre. Times 8 it reaches full
    // strength an eighth of the way in, which leaves a narrow soft edge.
    const float disc =
        std::clamp((cosAngle - edge) / std::max(1.0f - edge, 1e-6f) * 8.0f, 0.0f, 1.0f);
    // Negative cosines are cut to zero first, because an even power would put a second glow
    // opposite the sun.
    const float glow = std::pow(std::max(cosAngle, 0.0f), 64.0f) * 0.35f;
    const float k = std::min(disc + glow, 1.0f);
    c = mix(c, Color{sunColor.r, sunColor.g, sunColor.b, 1}, k);
  }
  c.a = 1;
  return c;
}

// Gives 1 for a clear view and 0 for full fog. Linear fog from 10 to 50 leaves (50 - 20) / 40 =
// 0.75 at distance 20.
float RenderSettings::fogVisibility(float distance) const {
  if (!fogEnabled) return 1;
  const float d = std::max(distance, 0.0f);
  if (fogMode == FogMode::Exponential) return std::clamp(std::exp(-fogDensity * d), 0.0f, 1.0f);
  // With no distance between start and end the slope would divide by zero or turn round, so the
  // fog becomes a hard edge at fogStart.
  if (fogEnd <= fogStart) return d < fogStart ? 1.0f : 0.0f;
  return std::clamp((fogEnd - d) / (fogEnd - fogStart), 0.0f, 1.0f);
}

void RenderEnvironment::describe(ClassBuilder<RenderEnvironment>& b) {
  b.field("ambientColor", &RenderEnvironment::ambientColor)
      .field("fogEnabled", &RenderEnvironment::fogEnabled)
      .field("fogColor", &RenderEnvironment::fogColor)
      .field("fogMode", &RenderEnvironment::fogMode)
      .field("fogStart", &RenderEnvironment::fogStart)
      .atLeast(0)
      .field("fogEnd", &RenderEnvironment::fogEnd)
      .atLeast(0)
      .field("fogDensity", &RenderEnvironment::fogDensity)
      .atLeast(0)
      .field("skybox", &RenderEnvironment::skybox);
}

void RenderEnvironment::onEnable() {
  Renderer::add(Renderer::of(world()).environments_, *this);
  refresh(world());
}

// Leaves the list before refresh(), which could otherwise choose this component again.
void RenderEnvironment::onDisable() {
  Renderer::removeOrdered(Renderer::of(world()).environments_, *this);
  refresh(world());
}

// Copies the values once. Later edits to the fields don't reach the settings through refresh(),
// which skips the current winner; call this again for them.
void RenderEnvironment::apply() {
  RenderSettings& s = RenderSettings::of(world());
  s.ambientColor = ambientColor;
  s.fogEnabled = fogEnabled;
  s.fogColor = fogColor;
  s.fogMode = fogMode;
  s.fogStart = fogStart;
  s.fogEnd = fogEnd;
  s.fogDensity = fogDensity;
  s.skybox = skybox;
  s.appliedFrom = id();
}

// The first environment in the active scene wins, or the first in the list if that scene has none.
// List order therefore matters, which is why onDisable uses removeOrdered.
void RenderEnvironment::refresh(World& world) {
  const auto& list = Renderer::of(world).environments_;
  RenderSettings& s = RenderSettings::of(world);
  const SceneHandle active = world.scenes().activeScene();
  RenderEnvironment* winner = list.empty() ? nullptr : list.front();
  for (RenderEnvironment* e : list)
    if (e->gameObject().scene() == active) {
      winner = e;
      break;
    }
  if (winner) {
    // Applying the same winner again would overwrite values set directly in RenderSettings since.
    if (!(winner->id() == s.appliedFrom)) winner->apply();
  } else if (!s.appliedFrom.isNull()) {
    // Reached when the last applied environment is gone. Settings that came from no component are
    // left alone.
    s = RenderSettings{};
  }
}

}  // namespace engine
