// The Renderer: per camera, gathers what it sees into instanced batches and sorted transparent
// runs, then draws sky, opaque meshes, transparent meshes, lines, particles and sprites; the
// interface goes on top of every camera. Without a GL context only the lists are built.
#include <SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <optional>
#include <set>
#include <tuple>

#include "engine/content/content_library.h"
#include "engine/core/stable_sort.h"
#include "engine/render/gl_device.h"
#include "engine/render/render.h"
#include "engine/render/runtime_pictures.h"
#include "engine/scene/scene_manager.h"

namespace engine {

class Canvas;
class Graphic;
// ui_draw.cpp; the lists of canvases and graphics are the caller's, kept between frames.
void collectInterfaceDraws(World& world, UiDrawList& out, std::vector<Canvas*>& canvases,
                           std::vector<Graphic*>& graphics);
// ui_draw.cpp: the pictures and font sizes of every image and text of the loaded scenes, those
// of inactive objects too.
void listInterfaceNeeds(World& world, std::vector<std::string>& pictures,
                        std::vector<int>& fontSizes);

namespace {

constexpr int kMaxPointLights = 8;

struct MeshKey {
  const MeshData* data = nullptr;
  const std::vector<Color>* colors = nullptr;
  const Mesh* asset = nullptr;
  ShaderKind shader = ShaderKind::Lit;
  const std::string* texture = nullptr;
  bool cull = true;
  bool sameBatch(const MeshKey& o) const {
    return data == o.data && shader == o.shader && cull == o.cull && *texture == *o.texture;
  }
  bool operator<(const MeshKey& o) const {
    if (data != o.data) return data < o.data;
    if (shader != o.shader) return shader < o.shader;
    if (cull != o.cull) return cull < o.cull;
    return *texture < *o.texture;
  }
};

struct Frustum {
  Vec4 planes[6];
  explicit Frustum(const Mat4& m) {
    for (int i = 0; i < 3; ++i) {
      const Vec4 row(m[0][i], m[1][i], m[2][i], m[3][i]);
      const Vec4 w(m[0][3], m[1][3], m[2][3], m[3][3]);
      planes[2 * i] = w + row;
      planes[2 * i + 1] = w - row;
    }
    for (Vec4& p : planes) p /= std::max(glm::length(Vec3(p)), 1e-12f);
  }
  bool seesSphere(const Vec3& c, float r) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    return true;
  }
};

Vec3 rgbTimes(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k}; }

const Material kDefaultMaterial;

}  // namespace

struct Renderer::Frame {
  struct Item {
    MeshKey key;
    float depth = 0;
    uint8_t lights = 0;  // point lights whose range reaches it
    MeshInstance instance;
  };
  struct Batch {
    MeshKey key;
    size_t first = 0;
    int count = 0;
    uint8_t lights = 0;  // of all its instances
    float depth = 0;     // of its first (nearest) instance
  };
  struct ParticleRun {
    const std::string* texture;
    size_t first;
    int count;
  };
  std::vector<Item> opaque, transparent, sprites;
  std::vector<MeshInstance> instances;
  std::vector<Batch> opaqueBatches, transparentBatches, spriteBatches;
  std::vector<LineVertex> lineVertices;
  std::vector<ParticleInstance> particles;
  std::vector<ParticleRun> particleRuns;
  std::vector<std::pair<float, const ParticleSystem*>> systems;
  std::vector<std::pair<float, ParticleInstance>> sortedParticles;
  UiDrawList ui;
  std::vector<UiDraw> sourceUi;  // what a UiDrawSource gives, copied into `ui`
  std::vector<UiVertex> uiVertices;
  // Merge buffers of the sorts (engine/core/stable_sort.h), kept so that sorting allocates
  // nothing from frame to frame.
  std::vector<Item> itemScratch;
  std::vector<Batch> batchScratch;
  std::vector<std::pair<float, const ParticleSystem*>> systemScratch;
  std::vector<std::pair<float, ParticleInstance>> particleScratch;
  std::vector<std::pair<float, const Light*>> lightDistances, lightScratch;
  struct UiRun {
    unsigned texture;
    bool coverage;
    const std::string* picture;
    size_t first;
    int count;
  };
  std::vector<UiRun> uiRuns;
  std::vector<GlyphQuad> glyphs;
  std::vector<Canvas*> uiCanvases;
  std::vector<Graphic*> uiGraphics;
  std::set<const Mesh*> reportedMeshes;
  Skybox defaultSky;

  // Appends the items' instances and merges neighbours with the same key into batches.
  static void batch(const std::vector<Item>& items, std::vector<MeshInstance>& instances,
                    std::vector<Batch>& batches) {
    for (const Item& item : items) add(item, instances, batches);
  }
  // The same, taking the items in `order`.
  static void batch(const std::vector<Item>& items, const std::vector<uint32_t>& order,
                    std::vector<MeshInstance>& instances, std::vector<Batch>& batches) {
    for (uint32_t i : order) add(items[i], instances, batches);
  }
  static void add(const Item& item, std::vector<MeshInstance>& instances,
                  std::vector<Batch>& batches) {
    if (batches.empty() || !batches.back().key.sameBatch(item.key))
      batches.push_back({item.key, instances.size(), 0, 0, item.depth});
    instances.push_back(item.instance);
    ++batches.back().count;
    batches.back().lights = static_cast<uint8_t>(batches.back().lights | item.lights);
  }

  void clear() {
    for (auto* items : {&opaque, &transparent, &sprites}) items->clear();
    for (auto* batches : {&opaqueBatches, &transparentBatches, &spriteBatches}) batches->clear();
    instances.clear();
    lineVertices.clear();
    particles.clear();
    particleRuns.clear();
    systems.clear();
  }

  Vec3 cameraPosition{0};
  Mat4 view{1};
  float nearClip = 0;
  float unitPixels = 0;  // pixels a unit spans at depth 1
  float pixelsPerUnit(float depth) const { return unitPixels / std::max({depth, nearClip, 1e-6f}); }
  const Light* sun = nullptr;
  std::vector<const Light*> points;  // the nearest to the camera, at most kMaxPointLights
  std::vector<Vec4> pointSpheres;    // their positions and ranges, read once per camera

  uint8_t lightsReaching(const Vec3& center, float radius) const {
    uint8_t mask = 0;
    for (size_t i = 0; i < pointSpheres.size(); ++i) {
      const float reach = pointSpheres[i].w + radius;
      const Vec3 d = Vec3(pointSpheres[i]) - center;
      if (glm::dot(d, d) < reach * reach) mask = static_cast<uint8_t>(mask | (1u << i));
    }
    return mask;
  }
  // The draw order of the opaque items (indices into `opaque`), reused from frame to frame.
  std::vector<uint32_t> order;

  // Room for what a level with a few hundred animated enemies shows at once, so that a frame
  // that shows more than the frames before (enemies coming into view, the HUD appearing) grows
  // no list; past it they grow as usual.
  static constexpr size_t kItems = 4096, kBatches = 1024, kTransparent = 512, kUiVertices = 16384,
                          kUiRuns = 256, kGlyphs = 1024, kParticles = 4096;
  Frame() {
    for (auto* items : {&opaque, &transparent, &sprites, &itemScratch})
      items->reserve(items == &opaque ? kItems : kTransparent);
    order.reserve(kItems);
    instances.reserve(kItems);
    for (auto* batches : {&opaqueBatches, &transparentBatches, &spriteBatches, &batchScratch})
      batches->reserve(kBatches);
    particles.reserve(kParticles);
    uiVertices.reserve(kUiVertices);
    uiRuns.reserve(kUiRuns);
    glyphs.reserve(kGlyphs);
  }
};

Renderer::Renderer() : frame_(std::make_unique<Frame>()) {
  // The components' registries, so that objects shown during play do not grow them.
  meshes_.reserve(Frame::kItems);
  sprites_.reserve(Frame::kTransparent);
  particleSystems_.reserve(Frame::kTransparent);
  lights_.reserve(256);
  lines_.reserve(256);
}

Renderer::~Renderer() {
  // GPU names can only be freed on a current context; without one they die with it.
  if (device_ && !SDL_GL_GetCurrentContext()) device_->abandon();
  device_.reset();
}

Renderer& Renderer::of(World& world) {
  Renderer& r = world.service<Renderer>();
  if (!r.world_) {
    r.world_ = &world;
    world.addSubsystem(r);
  }
  return r;
}

bool Renderer::attachContext(bool gles) {
  if (!world_) return false;
  device_ = GlDevice::create(gles, world_->log());
  return device_ != nullptr;
}

void Renderer::detachContext() { device_.reset(); }

const std::filesystem::path& Renderer::contentRoot() const {
  static const std::filesystem::path kNone;
  if (!contentRoot_.empty() || !world_) return contentRoot_;
  if (const auto* lib = world_->findService<ContentLibrary>()) return lib->root();
  return kNone;
}

Font* Renderer::font() {
  if (!font_ && !fontTried_) {
    fontTried_ = true;
    const std::filesystem::path path = fontPath_.empty() ? Font::findDefault() : fontPath_;
    std::string error = "DejaVu Sans is not installed (fonts-dejavu-core)";
    if (!path.empty()) font_ = Font::load(path, error);
    if (!font_ && world_)
      world_->log().error(fmt::format("render: no font for interface text: {}", error));
  }
  return font_.get();
}

std::vector<Camera*> Renderer::camerasInOrder() const {
  std::vector<Camera*> out;
  camerasInOrder(out);
  return out;
}

void Renderer::camerasInOrder(std::vector<Camera*>& out) const {
  out.assign(cameras_.begin(), cameras_.end());
  // Insertion sort: stable without a buffer, and cameras are few.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t k = i; k > 0 && out[k]->depth < out[k - 1]->depth; --k)
      std::swap(out[k], out[k - 1]);
}

size_t Renderer::firstVisibleCamera(const std::vector<Camera*>& ordered) {
  // Every camera covers the whole screen, and one that clears to its sky or a colour paints
  // every pixel again (the sky fills what its opaque meshes leave): the cameras under the last
  // such one cannot show, and drawing them would only double the pixels to fill (a cut-scene
  // camera over the player's).
  for (size_t i = ordered.size(); i > 0; --i)
    if (ordered[i - 1]->clearFlags == CameraClearFlags::Skybox ||
        ordered[i - 1]->clearFlags == CameraClearFlags::SolidColor)
      return i - 1;
  return 0;
}

void Renderer::lateFrame(World& world) {
  RenderEnvironment::refresh(world);
  if (device_ && autoRender_) render();
}

bool Renderer::readPixels(PixelImage& out) {
  if (!device_ || !world_) return false;
  const Screen& s = world_->service<Screen>();
  return device_->readPixels(s.width, s.height, out);
}

void Renderer::render() {
  stats_ = {};
  if (!world_) return;
  const Screen& screen = world_->service<Screen>();
  if (screen.width <= 0 || screen.height <= 0) return;
  RenderEnvironment::refresh(*world_);
  camerasInOrder(cameraOrder_);
  const size_t firstCamera = firstVisibleCamera(cameraOrder_);
  if (device_) {
    // A first camera that clears to its sky (drawn wherever no opaque mesh was) or to a colour
    // of its own paints every pixel: clearing the colour before it would be painted over, and
    // on a software rasteriser it is a pass over the whole screen.
    const bool repainted = firstCamera < cameraOrder_.size() &&
                           (cameraOrder_[firstCamera]->clearFlags == CameraClearFlags::Skybox ||
                            cameraOrder_[firstCamera]->clearFlags == CameraClearFlags::SolidColor);
    ProfileScope submit(world_->profiler(), FrameProfiler::kGlSubmission);
    device_->beginFrame(screen.width, screen.height, !repainted);
  }
  const int linkedBefore = device_ ? device_->programsLinked() : 0;
  if (device_ && interfacePreparation_.due(world_->scenes().loadCount())) prepareInterface();
  for (size_t i = firstCamera; i < cameraOrder_.size(); ++i)
    renderCamera(*cameraOrder_[i], *frame_);
  renderInterface();
  if (device_) stats_.programsLinked = device_->programsLinked() - linkedBefore;
  if (device_ && screen.paintOutsideSafeArea) {
    // The bands outside the safe area, as a notch and the system bars would cover them.
    const SafeArea a = screen.effectiveSafeArea();
    const int x0 = static_cast<int>(std::lround(a.x)), y0 = static_cast<int>(std::lround(a.y));
    const int x1 = static_cast<int>(std::lround(a.x + a.width));
    const int y1 = static_cast<int>(std::lround(a.y + a.height));
    const Color black{0, 0, 0, 1};
    device_->fillRect(0, 0, x0, screen.height, black);
    device_->fillRect(x1, 0, screen.width - x1, screen.height, black);
    device_->fillRect(x0, 0, x1 - x0, y0, black);
    device_->fillRect(x0, y1, x1 - x0, screen.height - y1, black);
  }
}

void Renderer::appEvent(World& world, AppEvent event) {
  if (event != AppEvent::LowMemory || !device_) return;
  if (!SDL_GL_GetCurrentContext()) {
    world.log().info("render: low memory: no GL context is current; nothing freed");
    return;
  }
  const GpuRelease r = device_->releaseUnused();
  world.log().info(fmt::format(
      "render: low memory: freed {} textures and {} meshes the last frame did not draw ({} KiB)",
      r.textures, r.meshes, (r.bytes + 1023) / 1024));
}

void Renderer::chooseLights(Frame& f) {
  // The sun is the brightest directional light; point lights are the nearest to the camera.
  f.sun = nullptr;
  f.points.clear();
  f.pointSpheres.clear();
  auto& points = f.lightDistances;
  points.clear();
  auto power = [](const Light* l) {
    return l->intensity * std::max({l->color.r, l->color.g, l->color.b});
  };
  for (const Light* l : lights_) {
    if (l->type == LightType::Directional) {
      if (!f.sun || power(l) > power(f.sun)) f.sun = l;
    } else {
      points.emplace_back(glm::length(l->transform().position() - f.cameraPosition), l);
    }
  }
  stableSortWith(points, f.lightScratch,
                 [](const auto& a, const auto& b) { return a.first < b.first; });
  const size_t most = static_cast<size_t>(
      std::clamp(RenderQuality::of(*world_).maxPointLights, 0, kMaxPointLights));
  for (const auto& [d, l] : points)
    if (f.points.size() < most) {
      f.points.push_back(l);
      f.pointSpheres.emplace_back(l->transform().position(), l->range);
    }
  stats_.pointLights = static_cast<int>(f.points.size());
}

void Renderer::collectMeshes(Camera& camera, Frame& f) {
  const Frustum frustum(camera.projectionMatrix() * f.view);
  const Vec3 forward = camera.transform().forward();
  for (size_t i = 0; i < meshes_.size(); ++i) {
    // The renderers, their objects and transforms lie scattered in memory: asking for the
    // ones a few steps ahead early hides most of the waiting for them.
    if (i + 8 < meshes_.size()) __builtin_prefetch(meshes_[i + 8]);
    if (i + 4 < meshes_.size()) __builtin_prefetch(&meshes_[i + 4]->gameObject());
    if (i + 2 < meshes_.size()) {
      const Transform& ahead = meshes_[i + 2]->gameObject().transform();
      __builtin_prefetch(&ahead);
      __builtin_prefetch(reinterpret_cast<const char*>(&ahead) + 64);
      __builtin_prefetch(reinterpret_cast<const char*>(&ahead) + 128);
    }
    MeshRenderer* r = meshes_[i];
    const GameObject& object = r->gameObject();
    if (!camera.cullingMask.contains(object.layer())) continue;
    const MeshFilter* filter = object.getComponent<MeshFilter>();
    if (!filter) continue;
    if (filter->mesh && !filter->mesh->error().empty()) {
      if (f.reportedMeshes.insert(filter->mesh).second)
        world_->log().error(fmt::format("render: mesh \"{}\" on \"{}\" is not drawn: {}",
                                        filter->mesh->assetPath(), object.name(),
                                        filter->mesh->error()));
      continue;
    }
    const Bounds& local = filter->localBounds();
    const Mat4& m = object.transform().localToWorld();
    const float sx = glm::dot(Vec3(m[0]), Vec3(m[0])), sy = glm::dot(Vec3(m[1]), Vec3(m[1])),
                sz = glm::dot(Vec3(m[2]), Vec3(m[2]));
    const float scale = std::sqrt(std::max({sx, sy, sz}));
    const Vec3 center(m * Vec4(local.center(), 1));
    const float radius = glm::length(local.extents()) * scale;
    if (!frustum.seesSphere(center, radius)) continue;
    const Material& mat = r->materials.empty() ? kDefaultMaterial : r->materials.front();
    Frame::Item item;
    item.depth = glm::dot(center - f.cameraPosition, forward);
    item.key.data = &filter->sharedMesh();
    if (!filter->mesh) {
      // The round part's radius on screen, at the nearest depth the part reaches.
      const float round =
          filter->primitive == PrimitiveType::Cylinder ? std::sqrt(std::max(sx, sz)) : scale;
      const float pixels = 0.5f * round * f.pixelsPerUnit(item.depth - radius);
      const int level = primitiveLevelFor(filter->primitive, pixels);
      if (level > 0) {
        item.key.data = &primitiveMesh(filter->primitive, level);
        ++stats_.simplifiedMeshes;
      }
    }
    item.key.asset = filter->mesh;
    item.key.colors = filter->mesh ? &filter->mesh->vertexColors() : nullptr;
    item.key.shader = mat.shader;
    item.key.texture = &mat.texture;
    const Color tint = mat.shader == ShaderKind::UnlitTextured ? Color{} : mat.color;
    item.instance = {m, tint, mat.isLit() ? mat.emission : Color{0, 0, 0, 1}};
    if (mat.isLit()) item.lights = f.lightsReaching(center, radius);
    (mat.isTransparent() ? f.transparent : f.opaque).push_back(item);
  }
  for (SpriteRenderer* s : sprites_) {
    const GameObject& object = s->gameObject();
    if (!camera.cullingMask.contains(object.layer())) continue;
    const Mat4 m = glm::scale(object.transform().localToWorld(), Vec3(s->size.x, s->size.y, 1));
    const Vec3 center(m[3]);
    if (!frustum.seesSphere(center,
                            0.75f * std::max(glm::length(Vec3(m[0])), glm::length(Vec3(m[1])))))
      continue;
    Frame::Item item;
    item.key.data = &primitiveMesh(PrimitiveType::Quad);
    item.key.shader = ShaderKind::UnlitTransparent;
    item.key.texture = &s->sprite;
    item.key.cull = false;
    item.depth = glm::dot(center - f.cameraPosition, forward);
    item.instance = {m, s->color, Color{0, 0, 0, 1}};
    f.sprites.push_back(item);
  }
}

void Renderer::collectEffects(Camera& camera, Frame& f) {
  for (LineRenderer* l : lines_)
    if (camera.cullingMask.contains(l->gameObject().layer())) {
      const size_t before = f.lineVertices.size();
      l->buildGeometry(f.cameraPosition, f.lineVertices);
      stats_.lineSegments += static_cast<int>((f.lineVertices.size() - before) / 6);
    }
  const Vec3 forward = camera.transform().forward();
  for (ParticleSystem* p : particleSystems_)
    if (p->particleCount() > 0 && camera.cullingMask.contains(p->gameObject().layer()))
      f.systems.emplace_back(glm::dot(p->transform().position() - f.cameraPosition, forward), p);
  stableSortWith(f.systems, f.systemScratch,
                 [](const auto& a, const auto& b) { return a.first > b.first; });
  const int32_t stride = std::clamp(RenderQuality::of(*world_).particleStride, 1, 64);
  for (const auto& [depth, p] : f.systems) {
    f.sortedParticles.clear();
    for (int32_t i = 0; i < p->particleCount(); i += stride) {
      const Vec3 w = p->worldPosition(i);
      f.sortedParticles.emplace_back(
          glm::dot(w - f.cameraPosition, forward),
          ParticleInstance{Vec4(w, p->currentSize(i)), p->currentColor(i)});
    }
    stableSortWith(f.sortedParticles, f.particleScratch,
                   [](const auto& a, const auto& b) { return a.first > b.first; });
    f.particleRuns.push_back(
        {&p->texture, f.particles.size(), static_cast<int>(f.sortedParticles.size())});
    for (const auto& sp : f.sortedParticles) f.particles.push_back(sp.second);
  }
  stats_.particles += static_cast<int>(f.particles.size());
}

void Renderer::renderCamera(Camera& camera, Frame& f) {
  {
    ProfileScope lists(world_->profiler(), FrameProfiler::kRenderLists);
    buildLists(camera, f);
  }
  if (device_) {
    ProfileScope submit(world_->profiler(), FrameProfiler::kGlSubmission);
    drawCamera(camera, f);
  }
}

void Renderer::sortOpaque(Frame& f) {
  // Sorting indices moves four bytes instead of a whole item, and std::sort with the index as
  // the last key is as stable as std::stable_sort without its temporary buffer.
  // Grown with room to spare: each camera resizes the list, and resize alone grows it to the
  // exact count, so a list alternating between a small and a growing camera would grow often.
  if (f.order.capacity() < f.opaque.size()) f.order.reserve(2 * f.opaque.size());
  f.order.resize(f.opaque.size());
  for (size_t i = 0; i < f.order.size(); ++i) f.order[i] = static_cast<uint32_t>(i);
  const std::vector<Frame::Item>& items = f.opaque;
  std::sort(f.order.begin(), f.order.end(), [&items](uint32_t a, uint32_t b) {
    const Frame::Item &x = items[a], &y = items[b];
    if (x.key < y.key) return true;
    if (y.key < x.key) return false;
    if (x.depth != y.depth) return x.depth < y.depth;
    return a < b;
  });
}

void Renderer::buildLists(Camera& camera, Frame& f) {
  ++stats_.cameras;
  f.clear();
  f.cameraPosition = camera.transform().position();
  f.view = camera.viewMatrix();
  f.nearClip = camera.nearClipPlane;
  f.unitPixels = engine::pixelsPerUnit(1, 0, camera.fieldOfView, world_->service<Screen>().height);
  chooseLights(f);
  collectMeshes(camera, f);
  sortOpaque(f);
  auto backToFront = [](const auto& a, const auto& b) { return a.depth > b.depth; };
  stableSortWith(f.transparent, f.itemScratch, backToFront);
  stableSortWith(f.sprites, f.itemScratch, backToFront);
  Frame::batch(f.opaque, f.order, f.instances, f.opaqueBatches);
  // Nearest batches first, so the depth test spares the pixels they cover from farther ones
  // (each batch's instances run near to far too); equal depths keep their order.
  std::sort(f.opaqueBatches.begin(), f.opaqueBatches.end(), [](const auto& a, const auto& b) {
    return a.depth < b.depth || (a.depth == b.depth && a.first < b.first);
  });
  Frame::batch(f.transparent, f.instances, f.transparentBatches);
  Frame::batch(f.sprites, f.instances, f.spriteBatches);
  collectEffects(camera, f);

  for (const auto* batches : {&f.opaqueBatches, &f.transparentBatches, &f.spriteBatches})
    for (const Frame::Batch& b : *batches)
      stats_.triangles += static_cast<int64_t>(b.key.data->triangleCount()) * b.count;
  stats_.meshInstances += static_cast<int>(f.opaque.size() + f.transparent.size());
  stats_.sprites += static_cast<int>(f.sprites.size());
  stats_.meshBatches += static_cast<int>(f.opaqueBatches.size() + f.transparentBatches.size());
  stats_.drawCalls += static_cast<int>(f.opaqueBatches.size() + f.transparentBatches.size() +
                                       f.spriteBatches.size() + f.particleRuns.size()) +
                      (f.lineVertices.empty() ? 0 : 1);
}

FrameUniforms Renderer::frameUniforms(const Camera& camera, const Frame& f) const {
  const RenderSettings& settings = RenderSettings::of(*world_);
  FrameUniforms u;
  const Mat4 projection = camera.projectionMatrix();
  u.viewProjection = projection * f.view;
  u.skyInverse = glm::inverse(projection * Mat4(glm::mat3(f.view)));
  u.cameraPosition = f.cameraPosition;
  u.cameraRight = camera.transform().right();
  u.cameraUp = camera.transform().up();
  u.ambient = rgbTimes(settings.ambientColor, 1);
  if (f.sun) {
    u.sunTravel = glm::normalize(f.sun->transform().forward());
    u.sunColor = rgbTimes(f.sun->color, f.sun->intensity);
  }
  for (const Light* l : f.points) {
    u.pointPosition[u.pointCount] = Vec4(l->transform().position(), l->range);
    u.pointColor[u.pointCount] = Vec4(rgbTimes(l->color, l->intensity), 1);
    ++u.pointCount;
  }
  if (settings.fogEnabled) {
    u.fogMode = settings.fogMode == FogMode::Exponential ? 2 : 1;
    u.fog = Vec4(settings.fogStart, settings.fogEnd, settings.fogDensity, 0);
    u.fogColor = rgbTimes(settings.fogColor, 1);
  }
  return u;
}

void Renderer::drawCamera(const Camera& camera, Frame& f) {
  const FrameUniforms u = frameUniforms(camera, f);
  device_->setFrame(u);
  // beginFrame cleared colour and depth, so the first camera clears only a colour of its own.
  const bool first = stats_.cameras == 1;
  switch (camera.clearFlags) {
    case CameraClearFlags::Skybox:  // the sky fills what the opaque meshes leave, below
    case CameraClearFlags::Depth: device_->clear(false, !first, camera.backgroundColor); break;
    case CameraClearFlags::SolidColor: device_->clear(true, !first, camera.backgroundColor); break;
    case CameraClearFlags::Nothing: break;
  }

  device_->uploadInstances(f.instances);
  const std::filesystem::path& root = contentRoot();
  auto drawBatches = [&](const std::vector<Frame::Batch>& batches) {
    for (const Frame::Batch& b : batches) {
      const GpuMesh* gpu = device_->mesh(*b.key.data, b.key.colors, b.key.asset);
      if (!gpu) continue;
      // Sprites (the only double-sided draws) keep their picture inside the quad.
      device_->drawMeshes(*gpu, b.key.shader, device_->texture(root, *b.key.texture), b.key.cull,
                          b.key.cull, b.lights, b.first, b.count);
    }
  };
  drawBatches(f.opaqueBatches);
  if (camera.clearFlags == CameraClearFlags::Skybox) {
    const RenderSettings& settings = RenderSettings::of(*world_);
    const Skybox& sky = settings.skybox ? *settings.skybox : f.defaultSky;
    Vec3 toSun = sky.sunDirection;
    if (glm::length(toSun) < 1e-6f) toSun = f.sun ? -u.sunTravel : Vec3(0.3f, 0.5f, 0.8f);
    device_->drawSky(sky, glm::normalize(toSun));
  }
  drawBatches(f.transparentBatches);
  device_->drawLines(f.lineVertices);
  if (!f.particles.empty()) {
    device_->uploadParticles(f.particles);
    for (const Frame::ParticleRun& run : f.particleRuns)
      device_->drawParticles(run.texture->empty() ? 0 : device_->texture(root, *run.texture),
                             run.first, run.count);
  }
  drawBatches(f.spriteBatches);
}

namespace {

void pushQuad(std::vector<UiVertex>& v, const PixelRect& r, Vec2 uv0, Vec2 uv1, const Color& c) {
  const UiVertex a{{r.x, r.y}, {uv0.x, uv0.y}, c}, b{{r.x + r.width, r.y}, {uv1.x, uv0.y}, c};
  const UiVertex d{{r.x + r.width, r.y + r.height}, {uv1.x, uv1.y}, c},
      e{{r.x, r.y + r.height}, {uv0.x, uv1.y}, c};
  v.insert(v.end(), {a, b, d, a, d, e});
}

}  // namespace

void Renderer::appendProfilerOverlay(UiDrawList& out) {
  const FrameProfiler& profiler = world_->profiler();
  const Screen& screen = world_->service<Screen>();
  if (profiler.windowsPublished() != overlayWindow_ || screen.width != overlayWidth_ ||
      screen.height != overlayHeight_) {
    overlay_ = profilerOverlayDraws(profiler.lastWindow(), screen.width, screen.height);
    overlayWindow_ = profiler.windowsPublished();
    overlayWidth_ = screen.width;
    overlayHeight_ = screen.height;
  }
  for (const UiDraw& d : overlay_) out.add() = d;
}

void Renderer::prepareInterface() {
  // Once per scene load: an image or a text shown later in play (a hit's blood, a panel) would
  // otherwise read its picture or bake its font size in the frame it first shows.
  std::vector<std::string> pictures;
  std::vector<int> fontSizes;
  listInterfaceNeeds(*world_, pictures, fontSizes);
  ProfileScope submit(world_->profiler(), FrameProfiler::kGlSubmission);
  const std::filesystem::path& root = contentRoot();
  DrawPreparation draws;
  for (const std::string& picture : pictures)
    if (!picture.starts_with(RuntimePictures::kPrefix))
      draws.pictures.push_back(device_->texture(root, picture));  // kept; drawn by name later
  if (Font* text = font())
    for (const int size : fontSizes)
      draws.fontAtlases.push_back(
          device_->fontTexture(text, text->atlas(std::clamp(size, 4, 256))));
  prepareDraws(draws);
}

void Renderer::prepareDraws(DrawPreparation& draws) {
  // The draws the loaded scenes may make, active or not (a muzzle flash's light, a blood
  // splash's sprite), each once now: the driver compiles a program's state variant the first
  // time a draw needs it, which took 40-80 ms of a frame in play.
  const std::filesystem::path& root = contentRoot();
  const RenderSettings& settings = RenderSettings::of(*world_);
  if (settings.fogEnabled) draws.fogMode = settings.fogMode == FogMode::Exponential ? 2 : 1;
  std::vector<Light*> lights;
  world_->findObjectsOfTypeIncludingInactive(lights);
  const auto pointLights = std::count_if(
      lights.begin(), lights.end(), [](const Light* l) { return l->type == LightType::Point; });
  const int mostPoints = static_cast<int>(std::min<int64_t>(
      pointLights, std::clamp(RenderQuality::of(*world_).maxPointLights, 0, kMaxPointLights)));
  std::set<std::tuple<ShaderKind, unsigned, bool>> kinds;  // shader, texture, repeat
  std::vector<MeshRenderer*> meshes;
  world_->findObjectsOfTypeIncludingInactive(meshes);
  for (const MeshRenderer* r : meshes) {
    const Material& mat = r->materials.empty() ? kDefaultMaterial : r->materials.front();
    kinds.emplace(mat.shader, device_->texture(root, mat.texture), true);
  }
  std::vector<SpriteRenderer*> sprites;
  world_->findObjectsOfTypeIncludingInactive(sprites);
  for (const SpriteRenderer* sprite : sprites)
    kinds.emplace(ShaderKind::UnlitTransparent, device_->texture(root, sprite->sprite), false);
  for (const auto& [shader, texture, repeat] : kinds) {
    const bool lit = shader == ShaderKind::Lit || shader == ShaderKind::Transparent;
    for (int points = 0; points <= (lit ? mostPoints : 0); ++points)
      draws.meshes.push_back({shader, texture, repeat, points});
  }
  std::vector<ParticleSystem*> systems;
  world_->findObjectsOfTypeIncludingInactive(systems);
  std::set<unsigned> particleTextures;
  for (const ParticleSystem* p : systems)
    particleTextures.insert(p->texture.empty() ? 0 : device_->texture(root, p->texture));
  draws.particleTextures.assign(particleTextures.begin(), particleTextures.end());
  if (const GpuMesh* quad = device_->mesh(primitiveMesh(PrimitiveType::Quad), nullptr, nullptr))
    device_->prepareDraws(draws, *quad);
}

void Renderer::renderInterface() {
  std::optional<ProfileScope> layout(std::in_place, world_->profiler(), FrameProfiler::kUiLayout);
  Frame& f = *frame_;
  f.ui.clear();
  f.uiVertices.clear();
  if (uiSource_) {
    f.sourceUi.clear();
    uiSource_->collectUiDraws(*world_, f.sourceUi);
    for (const UiDraw& d : f.sourceUi) f.ui.add() = d;
  } else {
    collectInterfaceDraws(*world_, f.ui, f.uiCanvases, f.uiGraphics);
  }
  if (profilerOverlay_) appendProfilerOverlay(f.ui);
  if (f.ui.empty()) return;
  stats_.uiDraws = static_cast<int>(f.ui.size());
  std::vector<Frame::UiRun>& runs = f.uiRuns;
  runs.clear();
  const std::filesystem::path& root = contentRoot();
  for (const UiDraw& d : f.ui) {
    unsigned texture = 0;
    bool coverage = false;
    const size_t first = f.uiVertices.size();
    if (d.kind == UiDraw::Kind::Text) {
      Font* text = font();
      if (!text || d.text.empty()) continue;
      const int size = std::clamp(d.fontSize, 4, 256);
      const Font::Atlas& atlas = text->atlas(size);
      if (device_) texture = device_->fontTexture(text, atlas);
      coverage = true;
      text->layout(d.text, size, d.rect, d.anchor, f.glyphs);
      for (const GlyphQuad& g : f.glyphs)
        pushQuad(f.uiVertices, g.rect, {g.uv0.x, g.uv1.y}, {g.uv1.x, g.uv0.y}, d.color);
    } else {
      if (device_ && d.picture.starts_with(RuntimePictures::kPrefix)) {
        const RuntimePictures* made = world_->findService<RuntimePictures>();
        const PixelImage* image = made ? made->find(d.picture) : nullptr;
        // A picture that is gone draws plain colour, like a missing file.
        if (image) texture = device_->pixelTexture(d.picture, made->revision(d.picture), *image);
      } else if (device_ && !d.picture.empty()) {
        texture = device_->texture(root, d.picture);
      }
      if (d.kind == UiDraw::Kind::Quad) {
        pushQuad(f.uiVertices, d.rect, d.uv0, d.uv1, d.color);
      } else {
        for (size_t i = 1; i + 1 < d.polygon.size(); ++i)
          for (size_t k : {size_t{0}, i, i + 1})
            f.uiVertices.push_back(
                {d.polygon[k], k < d.polygonUvs.size() ? d.polygonUvs[k] : Vec2(0.5f), d.color});
      }
    }
    const int count = static_cast<int>(f.uiVertices.size() - first);
    if (count == 0) continue;
    const bool merge =
        !runs.empty() && runs.back().coverage == coverage &&
        (device_ ? runs.back().texture == texture : *runs.back().picture == d.picture);
    if (merge)
      runs.back().count += count;
    else
      runs.push_back({texture, coverage, &d.picture, first, count});
  }
  stats_.drawCalls += static_cast<int>(runs.size());
  layout.reset();
  if (!device_) return;
  ProfileScope submit(world_->profiler(), FrameProfiler::kGlSubmission);
  bool upload = true;
  for (const Frame::UiRun& r : runs) {
    device_->drawUi(f.uiVertices, r.texture, r.coverage, r.first, r.count, upload);
    upload = false;
  }
}

}  // namespace engine
