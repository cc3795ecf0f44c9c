// Rendering: cameras, meshes and materials, lights, lines, particles, sprites, the scene's sky
// and fog, and the per-world Renderer that draws them with OpenGL ES 3.0 when a context exists.
//
// Every component here keeps its data and math without a GL context: camera conversions,
// particle simulation, materials and line geometry behave the same headless. The renderer
// issues GL calls only after attachContext(); without one, render() still builds its draw lists
// and statistics (tests use that), and the frame loop never draws.
//
// Conventions: world x right, y up, z forward; a camera looks along its object's +z. Screen
// points are pixels with the origin at the bottom-left and z = distance in front of the camera
// (world units along its forward axis); viewport points are the same in 0..1.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/core/screen.h"
#include "engine/geometry/mesh_data.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"

struct SDL_Window;

namespace engine {

class ClassRegistry;
class GlDevice;
struct DrawPreparation;
class Renderer;
struct FrameUniforms;

/// Registers every component, asset and record class of the render module for content files.
void registerRenderClasses(ClassRegistry& registry);

// ---- materials and meshes --------------------------------------------------------------------

/// How a material is shaded. Transparent kinds are alpha-blended and drawn back to front.
enum class ShaderKind : int32_t {
  Lit = 0,               // sun, point lights, ambient, fog
  Unlit = 1,             // flat colour (with fog)
  Transparent = 2,       // lit and alpha-blended
  UnlitTransparent = 3,  // flat colour, alpha-blended
  UnlitTextured = 4,     // picture times vertex colour; has no "_Color"
};

/// Surface description of a renderer; plain data, cheap to change every frame.
struct Material {
  LC_RECORD(Material)
  static void describe(ClassBuilder<Material>& b);

  ShaderKind shader = ShaderKind::Lit;
  Color color{1, 1, 1, 1};     // the "_Color" property
  std::string texture;         // picture path under content/ ("pictures/road.png"), optional
  Color emission{0, 0, 0, 1};  // the "_EmissionColor" property (lit kinds), added to light

  /// "_Color" (every kind but UnlitTextured), "_EmissionColor" (Lit, Transparent), "_MainTex".
  bool hasProperty(std::string_view name) const;
  /// The colour property `name`; transparent black when the material has no such colour.
  Color getColor(std::string_view name) const;
  /// Sets a colour property; false (nothing changes) when the material has no such colour.
  bool setColor(std::string_view name, const Color& c);
  bool isTransparent() const;
  bool isLit() const;
};

/// What a Mesh asset is made of: its own triangle lists or a primitive with parameters.
enum class MeshShape : int32_t {
  Triangles = 0,
  Box = 1,
  Sphere = 2,
  Capsule = 3,
  Cylinder = 4,
  Plane = 5,
  Quad = 6
};

/// A low-poly model as a content file (assets/render/<name>.json, format in
/// docs/services/render.md): triangle lists with optional normals, uvs and vertex colours, or
/// a primitive shape with its parameters.
class Mesh final : public Asset {
  LC_ASSET(Mesh)

 public:
  static void describe(ClassBuilder<Mesh>& b);

  MeshShape shape = MeshShape::Triangles;
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;      // computed from the faces when absent
  std::vector<Vec2> uvs;          // zeros when absent
  std::vector<Color> colors;      // per vertex, white when absent
  std::vector<uint32_t> indices;  // three per triangle, front faces clockwise from outside
  Vec3 size{1, 1, 1};             // Box size; Plane and Quad use size.x
  float radius = 0.5f;            // Sphere, Capsule, Cylinder
  float height = 2.0f;            // Capsule, Cylinder
  int32_t segments = 16;          // around the y axis
  int32_t rings = 8;              // Sphere and Capsule
  int32_t divisions = 10;         // Plane

  /// The geometry (built on first use; empty when the lists are inconsistent, see error()).
  const MeshData& data() const;
  /// Vertex colours matching data() (empty when the mesh has none).
  const std::vector<Color>& vertexColors() const;
  /// Why the lists were rejected, or empty when the mesh is usable.
  const std::string& error() const;
  /// Box around data() in the mesh's own space.
  const Bounds& bounds() const;
  /// Rebuilds from the fields at the next data() call (after code changed them).
  void invalidate();
  /// Bumped by invalidate(); the renderer re-uploads when it changes.
  uint32_t revision() const { return revision_; }
  /// Lives as long as this asset; lets caches tell a reused address from the same mesh.
  std::weak_ptr<const int> lifeToken() const { return life_; }

 private:
  void build() const;
  void buildLists() const;
  mutable bool built_ = false;
  mutable MeshData data_;
  mutable std::vector<Color> vertexColors_;
  mutable std::string error_;
  mutable Bounds bounds_;
  uint32_t revision_ = 0;
  std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};

/// The shared geometry of a primitive with its default size (built once, never changed).
const MeshData& primitiveMesh(PrimitiveType type);
/// Box around primitiveMesh(type).
const Bounds& primitiveBounds(PrimitiveType type);

// Levels of detail of the round primitives (sphere, capsule, cylinder). Level 0 is the shape
// primitiveMesh(type) draws; each further level has fewer segments around and fewer rings. The
// renderer draws each primitive at the coarsest level whose outline stays within
// kLevelTolerancePixels of the round shape, judged by how large it is on screen: its size and
// its distance together. Coarser levels are widened to cover as much as level 0 does, so small
// parts keep their size on screen.

/// Levels each round primitive has (box, plane and quad have only level 0).
inline constexpr int kPrimitiveLevels = 4;
/// How far, in pixels, a coarser level's outline may stray from the true round outline.
inline constexpr float kLevelTolerancePixels = 0.5f;
/// The geometry of `type` at `level` (clamped to 0..kPrimitiveLevels - 1; shapes without
/// levels give primitiveMesh(type) at every level). Built once, never changed.
const MeshData& primitiveMesh(PrimitiveType type, int level);
/// Segments around and rings (sphere: pole to pole; capsule: per end; cylinder: 0) of a level.
struct PrimitiveTessellation {
  int segments = 0;
  int rings = 0;
};
PrimitiveTessellation primitiveTessellation(PrimitiveType type, int level);
/// How far a level's outline strays inside the round shape, per unit of radius (measured on
/// its mesh: the deepest midpoint of an edge between two corners on the surface; 0 for shapes
/// without levels).
float primitiveLevelStray(PrimitiveType type, int level);
/// The level for a primitive whose round part has a radius of `radiusPixels` on screen: the
/// coarsest one whose outline strays at most kLevelTolerancePixels (0 for shapes without
/// levels and for a size that is not a finite number).
int primitiveLevelFor(PrimitiveType type, float radiusPixels);
/// Pixels one world unit spans at `depth` in front of a camera with a vertical field of view
/// of `fovDegrees` on a screen `screenHeight` pixels high (depth held to at least `nearClip`).
float pixelsPerUnit(float depth, float nearClip, float fovDegrees, int screenHeight);

/// Which mesh an object draws: a Mesh asset when set, otherwise the primitive.
class MeshFilter final : public Component {
  LC_COMPONENT(MeshFilter)

 public:
  static void describe(ClassBuilder<MeshFilter>& b);
  PrimitiveType primitive = PrimitiveType::Box;
  Mesh* mesh = nullptr;
  /// The geometry drawn: the asset's when one is set (empty if it is unusable), else the
  /// primitive's.
  const MeshData& sharedMesh() const;
  /// Box around sharedMesh() in the object's own space.
  const Bounds& localBounds() const;
};

/// Draws the object's MeshFilter mesh with its first material.
class MeshRenderer final : public Component {
  LC_COMPONENT(MeshRenderer)

 public:
  static void describe(ClassBuilder<MeshRenderer>& b);
  void onEnable() override;
  void onDisable() override;

  std::vector<Material> materials{Material{}};
  /// The first material (one is added when the list is empty); this renderer's own copy.
  Material& material();

 private:
  friend class Renderer;
  int slot_ = -1;
};

// ---- cameras ---------------------------------------------------------------------------------

/// A ray from `origin` along the unit vector `direction`.
struct Ray {
  Vec3 origin{0, 0, 0};
  Vec3 direction{0, 0, 1};
  Vec3 point(float distance) const { return origin + direction * distance; }
};

enum class CameraClearFlags : int32_t { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

/// A perspective view of the objects on its culling layers, drawn in depth order (lower first).
class Camera final : public Component {
  LC_COMPONENT(Camera)

 public:
  static void describe(ClassBuilder<Camera>& b);
  void onEnable() override;
  void onDisable() override;

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  float depth = 0;  // draw order among cameras: lower first
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
  LayerMask cullingMask;  // every layer

  /// The enabled camera on an active object tagged "MainCamera", or nullptr.
  static Camera* main(World& world);

  /// Width over height of the world's Screen.
  float aspect() const;
  /// World to view space: the camera at the origin looking along +z.
  Mat4 viewMatrix() const;
  /// View to clip space (depth -1..1).
  Mat4 projectionMatrix() const;
  Vec3 worldToScreenPoint(const Vec3& world) const;
  Vec3 screenToWorldPoint(const Vec3& screen) const;
  Vec3 worldToViewportPoint(const Vec3& world) const;
  Vec3 viewportToWorldPoint(const Vec3& viewport) const;
  Vec3 screenToViewportPoint(const Vec3& screen) const;
  Vec3 viewportToScreenPoint(const Vec3& viewport) const;
  /// The ray from the near plane through a screen point.
  Ray screenPointToRay(const Vec3& screen) const;
  Ray viewportPointToRay(const Vec3& viewport) const;

 private:
  friend class Renderer;
  // The view and projection as last made, with what they were made from: the interface projects
  // points through a camera many times a frame. Made again when the transform (or one above it)
  // changed, or the field of view, the clip planes or the screen's shape did.
  struct Matrices {
    const Transform* transform = nullptr;
    uint64_t changes = 0;
    float fieldOfView = 0, nearClipPlane = 0, farClipPlane = 0, aspect = 0;
    Mat4 view{1.0f}, projection{1.0f};
  };
  const Matrices& matrices() const;
  Mat4 makeProjection(float aspect) const;
  int slot_ = -1;
  mutable Matrices matrices_;
};

// ---- lights ----------------------------------------------------------------------------------

enum class LightType : int32_t { Directional = 0, Point = 1 };

/// A directional light shines along its object's forward (the brightest one is the sun); a
/// point light reaches `range`. The renderer uses the sun and the 8 point lights nearest to
/// the camera.
class Light final : public Component {
  LC_COMPONENT(Light)

 public:
  static void describe(ClassBuilder<Light>& b);
  void onEnable() override;
  void onDisable() override;

  LightType type = LightType::Directional;
  Color color{1, 1, 1, 1};
  float intensity = 1;
  float range = 10;

 private:
  friend class Renderer;
  int slot_ = -1;
};

// ---- lines -----------------------------------------------------------------------------------

/// One corner of line geometry (triangles, two per segment).
struct LineVertex {
  Vec3 position;
  Color color;
};

/// A camera-facing ribbon through its points (tracers use two), width and colour blended
/// from start to end along its length.
class LineRenderer final : public Component {
  LC_COMPONENT(LineRenderer)

 public:
  static void describe(ClassBuilder<LineRenderer>& b);
  void onEnable() override;
  void onDisable() override;

  std::vector<Vec3> positions;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 1};
  bool useWorldSpace = true;  // otherwise the points are in the object's local space

  int32_t positionCount() const { return static_cast<int32_t>(positions.size()); }
  /// Resizes the point list (new points at the origin); negative counts as 0.
  void setPositionCount(int32_t count);
  /// Sets point i; false (logged) when i is out of range.
  bool setPosition(int32_t index, const Vec3& p);
  Vec3 getPosition(int32_t index) const;
  /// Point i in world space (the object's transform applied unless useWorldSpace).
  Vec3 worldPosition(int32_t index) const;
  /// Appends the ribbon's triangles facing `viewer` (6 vertices per segment).
  void buildGeometry(const Vec3& viewer, std::vector<LineVertex>& out) const;

 private:
  friend class Renderer;
  int slot_ = -1;
};

// ---- particles -------------------------------------------------------------------------------

/// `count` particles emitted at `time` seconds into each cycle.
struct ParticleBurst {
  LC_RECORD(ParticleBurst)
  static void describe(ClassBuilder<ParticleBurst>& b);
  float time = 0;
  int32_t count = 10;
};

enum class ParticleShapeType : int32_t { Cone = 0, Sphere = 1 };

/// Where particles start and which way they fly: a cone around the object's +z (from a disc of
/// `radius`, at most `angle` degrees off the axis) or a sphere of `radius` (outwards).
struct ParticleShape {
  LC_RECORD(ParticleShape)
  static void describe(ClassBuilder<ParticleShape>& b);
  ParticleShapeType type = ParticleShapeType::Cone;
  float angle = 25;
  float radius = 1;
};

/// Colour multipliers from birth (start) to death (end).
struct ColorOverLifetime {
  LC_RECORD(ColorOverLifetime)
  static void describe(ClassBuilder<ColorOverLifetime>& b);
  Color start{1, 1, 1, 1};
  Color end{1, 1, 1, 1};
};

/// Size multipliers from birth (start) to death (end).
struct SizeOverLifetime {
  LC_RECORD(SizeOverLifetime)
  static void describe(ClassBuilder<SizeOverLifetime>& b);
  float start = 1;
  float end = 1;
};

enum class SimulationSpace : int32_t { Local = 0, World = 1 };

/// Emits and moves particles in the frame update with its own seeded generator, so a run is
/// the same every time (headless included). Drawn as camera-facing soft quads.
class ParticleSystem final : public Component {
  LC_COMPONENT(ParticleSystem)

 public:
  static void describe(ClassBuilder<ParticleSystem>& b);
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

  /// Most particles one system holds (content is held to it, and so is `maxParticles` in play).
  static constexpr int32_t kMaxParticles = 100000;

  float duration = 5;  // seconds of one emission cycle
  bool loop = true;
  bool playOnAwake = true;  // plays each time the component is enabled
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor{1, 1, 1, 1};
  float gravityModifier = 0;  // times 9.81 m/s^2 downwards in world space
  int32_t maxParticles = 1000;
  float rateOverTime = 10;  // particles per second while playing
  std::vector<ParticleBurst> bursts;
  ParticleShape shape;
  ColorOverLifetime colorOverLifetime;
  SizeOverLifetime sizeOverLifetime;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  std::string texture;      // picture path, optional (a soft round dot otherwise)
  uint32_t randomSeed = 0;  // 0: taken from the world's generator when created

  struct Particle {
    Vec3 position;  // in the simulation space
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
  };

  /// Restarts the cycle and emits from the next update on.
  void Play();
  /// Stops emitting; living particles finish their lives.
  void Stop();
  /// Emits `count` particles at once (playing or not; capped by maxParticles).
  void Emit(int32_t count);
  /// Removes every particle.
  void Clear();
  /// True from Play() until Stop(), or until a non-looping cycle ended and its particles died.
  bool isPlaying() const { return playing_; }
  int32_t particleCount() const { return static_cast<int32_t>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  /// Seconds into the current cycle.
  float cycleTime() const { return cycleTime_; }
  /// Advances the simulation by `dt` seconds. onUpdate does it with the frame's game time; while
  /// the world's Screen is not shown it only ages the particles (counts, cycle and playing state
  /// stay as they would be), and particles left unmoved so are removed when next moved.
  void simulate(float dt);
  /// Particle i in world space, with its current size and colour.
  Vec3 worldPosition(int32_t index) const;
  float currentSize(int32_t index) const;
  Color currentColor(int32_t index) const;

 private:
  friend class Renderer;
  void step(float dt, bool move);
  /// Emits like Emit; unplaced particles (`place` false) only count and age.
  void emit(int32_t count, bool place);
  void emitOne();
  void runBursts(float from, float to, bool place);
  std::vector<Particle> particles_;
  Random random_;
  bool playing_ = false;
  bool emitting_ = false;
  float cycleTime_ = 0;
  float rateCarry_ = 0;
  bool unplaced_ = false;  // some particles were made or aged without being placed or moved
  int slot_ = -1;
};

// ---- sprites ---------------------------------------------------------------------------------

/// A picture on a quad in the object's x-y plane (its front faces the object's -z, so a camera
/// behind the object sees it; both sides draw), `size` world units, tinted by `color` (alpha
/// fades it). Drawn after particles, back to front.
class SpriteRenderer final : public Component {
  LC_COMPONENT(SpriteRenderer)

 public:
  static void describe(ClassBuilder<SpriteRenderer>& b);
  void onEnable() override;
  void onDisable() override;

  std::string sprite;  // picture path under content/
  Color color{1, 1, 1, 1};
  Vec2 size{1, 1};

 private:
  friend class Renderer;
  int slot_ = -1;
};

// ---- sky, fog and ambient light --------------------------------------------------------------

/// A procedural sky: a gradient from bottom through horizon to top and a sun disc.
class Skybox final : public Asset {
  LC_ASSET(Skybox)

 public:
  static void describe(ClassBuilder<Skybox>& b);
  Color topColor{0.25f, 0.45f, 0.80f, 1};
  Color horizonColor{0.75f, 0.85f, 0.95f, 1};
  Color bottomColor{0.35f, 0.33f, 0.30f, 1};
  Vec3 sunDirection{0, 0, 0};  // towards the sun; zero: against the sun light's forward
  Color sunColor{1.0f, 0.95f, 0.80f, 1};
  float sunSize = 3;  // angular radius in degrees; 0 hides the disc
  /// Sky colour seen along the unit direction `dir` with the sun towards `sun` (unit).
  Color colorAt(const Vec3& dir, const Vec3& sun) const;
};

enum class FogMode : int32_t { Linear = 1, Exponential = 2 };

/// Per-world ambient light, fog and sky (world.service<RenderSettings>()). The active scene's
/// RenderEnvironment fills it when it becomes the one in force; code may change it afterwards
/// (the game's sky component sets `skybox`).
struct RenderSettings {
  Color ambientColor{0.35f, 0.37f, 0.42f, 1};
  bool fogEnabled = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  FogMode fogMode = FogMode::Linear;
  float fogStart = 0;
  float fogEnd = 300;
  float fogDensity = 0.01f;
  const Skybox* skybox = nullptr;  // the built-in default sky when null
  ComponentId appliedFrom;         // the environment that filled it last

  static RenderSettings& of(World& world) { return world.service<RenderSettings>(); }
  /// How much of a surface at `distance` shows through the fog: 1 clear, 0 all fog.
  float fogVisibility(float distance) const;
};

/// How much the renderer draws (world.service<RenderQuality>(), the player's graphics setting):
/// fewer point lights shading each surface and fewer particles cost less on a weak GPU.
struct RenderQuality {
  int32_t maxPointLights = 8;  // 0 to 8: the nearest point lights that shade lit surfaces
  int32_t particleStride = 1;  // every n-th particle of each system is drawn (1: all of them)

  static RenderQuality high() { return {}; }
  static RenderQuality low() { return {2, 3}; }
  static RenderQuality& of(World& world) { return world.service<RenderQuality>(); }
};

/// A scene's ambient light, fog and sky; the active scene's one is applied to RenderSettings.
class RenderEnvironment final : public Component {
  LC_COMPONENT(RenderEnvironment)

 public:
  static void describe(ClassBuilder<RenderEnvironment>& b);
  void onEnable() override;
  void onDisable() override;

  Color ambientColor{0.35f, 0.37f, 0.42f, 1};
  bool fogEnabled = false;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  FogMode fogMode = FogMode::Linear;
  float fogStart = 0;
  float fogEnd = 300;
  float fogDensity = 0.01f;
  Skybox* skybox = nullptr;

  /// Copies these values into the world's RenderSettings now.
  void apply();
  /// Makes the environment in force the active scene's (else the first enabled one) and applies
  /// it if that changed; when the last one goes away the settings return to their defaults.
  /// The renderer calls it every frame.
  static void refresh(World& world);

 private:
  friend class Renderer;
  int slot_ = -1;
};

// ---- pictures and text -----------------------------------------------------------------------

/// 8-bit RGBA pixels, row 0 at the top.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  bool empty() const { return width <= 0 || height <= 0; }
  /// Pixel at (x, y) counted from the top-left; transparent black outside the image.
  Color pixel(int x, int y) const;
};

/// Largest picture file and picture loadImage accepts (a small file may unpack to a huge one).
inline constexpr size_t kMaxPictureFileBytes = 32u << 20;
inline constexpr int kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = int64_t{4096} * 4096;

/// Reads a PNG (or another stb-readable picture) into RGBA; false with `error` set on failure,
/// also for a file or picture past the limits above.
[[nodiscard]] bool loadImage(const std::filesystem::path& path, PixelImage& out,
                             std::string& error);
/// Writes a PNG; false when the file cannot be written.
[[nodiscard]] bool savePng(const std::filesystem::path& path, const PixelImage& image);

/// Where a block of text sits in its rectangle.
enum class TextAlign : int32_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

/// A rectangle in pixels, origin bottom-left.
struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
};

/// One glyph to draw: a screen rectangle (origin bottom-left) and its atlas coordinates.
struct GlyphQuad {
  PixelRect rect;
  Vec2 uv0, uv1;  // atlas top-left and bottom-right
};

/// A TrueType font (stb_truetype) with a glyph atlas per pixel size, baked on first use.
class Font {
 public:
  ~Font();
  /// Loads a .ttf; nullptr with `error` set when it is missing or unreadable.
  [[nodiscard]] static std::unique_ptr<Font> load(const std::filesystem::path& path,
                                                  std::string& error);
  /// DejaVu Sans found through $XDG_DATA_DIRS (default /usr/local/share:/usr/share) under
  /// fonts/truetype/dejavu/DejaVuSans.ttf; empty when there is none.
  static std::filesystem::path findDefault();

  /// Atlas (one byte of coverage per texel) of a pixel size, baked on first use.
  struct Atlas {
    int pixelSize = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // rows from the top
  };
  const Atlas& atlas(int pixelSize);
  /// Lays `text` out (lines split at '\n', Latin-1 range) in `rect`, anchored as asked.
  std::vector<GlyphQuad> layout(std::string_view text, int pixelSize, const PixelRect& rect,
                                TextAlign anchor);
  /// The same into `out` (cleared first): no allocation once `out` has grown.
  void layout(std::string_view text, int pixelSize, const PixelRect& rect, TextAlign anchor,
              std::vector<GlyphQuad>& out);
  /// Width in pixels of one line of text.
  float lineWidth(std::string_view line, int pixelSize);
  /// Distance between baselines in pixels.
  float lineHeight(int pixelSize) const;

 private:
  Font() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- interface drawing -----------------------------------------------------------------------

/// A 2D draw of the interface: a coloured (optionally textured) quad, a fan for radial fills,
/// or a run of glyphs, in screen pixels with the origin at the bottom-left.
struct UiDraw {
  enum class Kind { Quad, Polygon, Text } kind = Kind::Quad;
  PixelRect rect;                // Quad: where; Text: the layout rectangle
  Vec2 uv0{0, 0}, uv1{1, 1};     // Quad: picture coordinates (bottom-left, top-right)
  std::vector<Vec2> polygon;     // Polygon: a fan around its first point, in pixels
  std::vector<Vec2> polygonUvs;  // Polygon: picture coordinates per point
  Color color{1, 1, 1, 1};
  std::string picture;  // picture path under content/, empty for plain colour
  std::string text;     // Text
  int fontSize = 14;    // Text, pixels
  TextAlign anchor = TextAlign::UpperLeft;
};

/// The interface's draws of a frame. `clear` keeps them, and a draw added later reuses the
/// storage (picture, text, polygon) of the one that was in its place, so a frame whose
/// interface is drawn as in the frame before allocates nothing.
class UiDrawList {
 public:
  /// Room for kDraws draws, each with room for a radial fill's points and a picture path or a
  /// line of text, so that an interface that shows more, turns an image or fills a dial for the
  /// first time during play allocates nothing.
  static constexpr size_t kDraws = 256, kPolygonPoints = 12, kTextBytes = 64;
  UiDrawList();
  /// A default draw at the end.
  UiDraw& add();
  void clear() { size_ = 0; }
  /// Takes the last draw back (one added and then found to draw nothing).
  void pop();
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  UiDraw* begin() { return draws_.data(); }
  UiDraw* end() { return draws_.data() + size_; }
  const UiDraw* begin() const { return draws_.data(); }
  const UiDraw* end() const { return draws_.data() + size_; }

 private:
  void addSlot();
  std::vector<UiDraw> draws_;
  size_t size_ = 0;
};

/// Supplies the interface's draws, in order, each frame (the ui module's canvases).
class UiDrawSource {
 public:
  virtual ~UiDrawSource() = default;
  virtual void collectUiDraws(World& world, std::vector<UiDraw>& out) = 0;
};

/// The frame profiler's overlay for breakdown `b` on a screen of the given size: a panel in the
/// top-left corner with a row per scope (name, a bar that a 60 Hz frame's time fills, its
/// milliseconds per frame and its longest single time).
std::vector<UiDraw> profilerOverlayDraws(const ProfileBreakdown& b, int screenWidth,
                                         int screenHeight);

/// Points of the filled part of `rect` for a radial 360 fill starting at `originDegrees`
/// (0 = up, 90 = right, clockwise) and going clockwise (or not) for `amount` of a turn; a fan
/// around the centre, empty when amount <= 0.
std::vector<Vec2> radialFillPolygon(const PixelRect& rect, float amount, float originDegrees,
                                    bool clockwise);
/// The same into `out` (cleared first): no allocation once `out` has grown.
void radialFillPolygon(const PixelRect& rect, float amount, float originDegrees, bool clockwise,
                       std::vector<Vec2>& out);

// ---- GL context ------------------------------------------------------------------------------

struct GlContextOptions {
  std::string title = "Last Convoy";
  int width = 1280;
  int height = 720;
  bool visible = false;  // hidden windows serve off-screen drawing and tests
  bool resizable = false;
  bool highDpi = true;
  bool fullscreen = false;
  bool vsync = true;
  /// Asks the GL driver to do its own work on a thread of its own where it offers one (Mesa's
  /// threaded submission, which moves a software rasteriser's vertex work off the caller's
  /// thread); a setting of the driver's in the environment wins over this.
  bool driverThread = true;
};

/// An SDL window with an OpenGL ES 3 context (a GL 3.3 core one when ES cannot be had),
/// current on the creating thread.
class GlContext {
 public:
  /// Null (reason logged) when there is no video driver or no context can be created.
  [[nodiscard]] static std::unique_ptr<GlContext> create(const GlContextOptions& options, Log& log);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  SDL_Window* window() const { return window_; }
  bool isGles() const { return gles_; }
  /// "GL_RENDERER, GL_VERSION" of the context.
  const std::string& description() const { return description_; }
  /// Size of the drawable surface in pixels (larger than the window on high-DPI screens).
  void drawableSize(int& width, int& height) const;
  void makeCurrent();
  void swap();

 private:
  GlContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool gles_ = true;
  std::string description_;
};

// ---- the renderer ----------------------------------------------------------------------------

/// Counts of the last render() (all cameras).
struct RenderStats {
  int cameras = 0;
  int drawCalls = 0;         // mesh, line, particle, sprite and interface draws
  int meshInstances = 0;     // mesh renderers drawn (after culling)
  int meshBatches = 0;       // instanced mesh draws
  int64_t triangles = 0;     // of the mesh and sprite draws (instances times their triangles)
  int simplifiedMeshes = 0;  // mesh renderers drawn at a coarser level of detail than level 0
  int particles = 0;
  int pointLights = 0;  // point lights in use by the last camera drawn
  int lineSegments = 0;
  int sprites = 0;
  int uiDraws = 0;
  int programsLinked = 0;  // shader programs the frame had to compile and link first
};

/// Draws a world's cameras. Per world: Renderer::of(world). A frame subsystem: in lateFrame it
/// refreshes the render environment and, with a context attached and autoRender on, draws.
class Renderer final : public Subsystem {
 public:
  Renderer();
  ~Renderer() override;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// The world's renderer, registered as a subsystem on first use.
  static Renderer& of(World& world);

  /// Creates GPU resources on the current GL context; false (logged) when shaders fail.
  [[nodiscard]] bool attachContext(bool gles);
  /// Frees GPU resources; call while the context is still current.
  void detachContext();
  bool hasContext() const { return device_ != nullptr; }
  /// Draw during the frame's lateFrame when a context is attached (default on).
  void setAutoRender(bool on) { autoRender_ = on; }

  /// Draws every enabled camera in depth order, then the interface, into the current
  /// framebuffer at the Screen's size. Without a context only the draw lists are built.
  void render();
  /// Reads the current framebuffer (call before swapping); false without a context.
  [[nodiscard]] bool readPixels(PixelImage& out);
  const RenderStats& stats() const { return stats_; }

  /// Folder that picture paths are relative to (default: the world's ContentLibrary root).
  void setContentRoot(std::filesystem::path root) { contentRoot_ = std::move(root); }
  /// Font file for interface text (default: Font::findDefault()).
  void setFontPath(std::filesystem::path path) { fontPath_ = std::move(path); }
  /// The font in use, loaded on first use; nullptr (logged once) when there is none.
  Font* font();
  /// The interface's draws come from here (the ui module's adapter); not owned.
  void setUiSource(UiDrawSource* source) { uiSource_ = source; }
  /// Draws the profiler's last second over the interface (the window toggles it with F3).
  void setProfilerOverlay(bool on) { profilerOverlay_ = on; }
  bool profilerOverlay() const { return profilerOverlay_; }

  /// Enabled cameras sorted by depth (stable: equal depths keep enabling order).
  std::vector<Camera*> camerasInOrder() const;
  void camerasInOrder(std::vector<Camera*>& out) const;
  /// The index in `ordered` (cameras in drawing order) of the first camera whose picture can
  /// show: the last one that clears to its sky or a solid colour paints every pixel again, so
  /// the cameras before it are not drawn.
  static size_t firstVisibleCamera(const std::vector<Camera*>& ordered);
  const std::vector<Camera*>& cameras() const { return cameras_; }

  // Subsystem
  void lateFrame(World& world) override;
  const char* profileName() const override { return "render"; }
  /// Low memory: frees the GPU copies of meshes and pictures the last frame did not draw (they
  /// are uploaded again when next drawn), with one line saying how much.
  void appEvent(World& world, AppEvent event) override;

 private:
  friend class Camera;
  friend class MeshRenderer;
  friend class Light;
  friend class LineRenderer;
  friend class ParticleSystem;
  friend class SpriteRenderer;
  friend class RenderEnvironment;
  // Registration by the components (onEnable/onDisable): each knows its slot in its list.
  template <class T>
  static void add(std::vector<T*>& list, T& c) {
    if (c.slot_ >= 0) return;
    c.slot_ = static_cast<int>(list.size());
    list.push_back(&c);
  }
  /// Keeps the order of the others (cameras of equal depth draw in enabling order).
  template <class T>
  static void removeOrdered(std::vector<T*>& list, T& c) {
    if (c.slot_ < 0) return;
    list.erase(list.begin() + c.slot_);
    for (size_t i = static_cast<size_t>(c.slot_); i < list.size(); ++i)
      list[i]->slot_ = static_cast<int>(i);
    c.slot_ = -1;
  }
  template <class T>
  static void remove(std::vector<T*>& list, T& c) {
    if (c.slot_ < 0) return;
    list[static_cast<size_t>(c.slot_)] = list.back();
    list[static_cast<size_t>(c.slot_)]->slot_ = c.slot_;
    list.pop_back();
    c.slot_ = -1;
  }
  std::vector<Camera*> cameras_;
  std::vector<MeshRenderer*> meshes_;
  std::vector<Light*> lights_;
  std::vector<LineRenderer*> lines_;
  std::vector<ParticleSystem*> particleSystems_;
  std::vector<SpriteRenderer*> sprites_;
  std::vector<RenderEnvironment*> environments_;

  struct Frame;
  void renderCamera(Camera& camera, Frame& frame);
  /// Culls, sorts and batches what the camera sees into the frame's lists.
  void buildLists(Camera& camera, Frame& frame);
  /// The opaque items' draw order: by mesh key, then near to far (equal ones keep the order
  /// they were found in).
  static void sortOpaque(Frame& frame);
  void drawCamera(const Camera& camera, Frame& frame);
  FrameUniforms frameUniforms(const Camera& camera, const Frame& frame) const;
  void chooseLights(Frame& frame);
  void collectMeshes(Camera& camera, Frame& frame);
  void collectEffects(Camera& camera, Frame& frame);
  void renderInterface();
  const std::filesystem::path& contentRoot() const;

  World* world_ = nullptr;
  std::unique_ptr<GlDevice> device_;
  std::unique_ptr<Font> font_;
  bool fontTried_ = false;
  bool autoRender_ = true;
  std::filesystem::path contentRoot_;
  std::filesystem::path fontPath_;
  UiDrawSource* uiSource_ = nullptr;
  bool profilerOverlay_ = false;
  std::vector<UiDraw> overlay_;  // made again when the profiler publishes a window
  int64_t overlayWindow_ = -1;
  int overlayWidth_ = 0, overlayHeight_ = 0;
  void appendProfilerOverlay(UiDrawList& out);
  void prepareInterface();
  void prepareDraws(DrawPreparation& draws);  // part of prepareInterface
  LoadPreparation interfacePreparation_;      // when prepareInterface runs after a load
  std::vector<Camera*> cameraOrder_;  // this frame's cameras in order, kept from frame to frame
  RenderStats stats_;
  std::unique_ptr<Frame> frame_;  // scratch lists reused from frame to frame
};

}  // namespace engine
