// Internal to the render module: the GPU side of the renderer (shaders, buffers, textures and
// draw calls) on an OpenGL ES 3.0 context (or GL 3.3 core). Only the Renderer uses it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/render.h"

namespace engine {

/// Per-instance data of an instanced mesh draw (also sprites).
struct MeshInstance {
  Mat4 model;
  Color color;
  Color emission;
};

/// Per-instance data of a particle quad.
struct ParticleInstance {
  Vec4 centerSize;  // world position, size
  Color color;
};

/// A corner of an interface triangle, in pixels.
struct UiVertex {
  Vec2 position;
  Vec2 uv;
  Color color;
};

/// Camera and scene values shared by every draw of one camera.
struct FrameUniforms {
  Mat4 viewProjection{1};
  Mat4 skyInverse{1};  // inverse of projection x rotation-only view
  Vec3 cameraPosition{0};
  Vec3 cameraRight{1, 0, 0}, cameraUp{0, 1, 0};
  Vec3 sunTravel{0, -1, 0};  // the way sunlight travels
  Vec3 sunColor{0};          // colour x intensity; zero without a sun
  Vec3 ambient{0};
  int pointCount = 0;     // the point lights nearest to the camera
  Vec4 pointPosition[8];  // xyz, range
  Vec4 pointColor[8];     // colour x intensity
  int fogMode = 0;        // 0 none, 1 linear, 2 exponential
  Vec4 fog{0};            // start, end, density
  Vec3 fogColor{0};
};

struct GpuMesh {
  unsigned vao = 0, vbo = 0, ibo = 0;
  int indexCount = 0;
  size_t bytes = 0;       // of its two buffers
  uint64_t lastUsed = 0;  // the frame (beginFrame count) of its last draw
};

/// What GlDevice::releaseUnused freed.
struct GpuRelease {
  int textures = 0;
  int meshes = 0;
  size_t bytes = 0;
};

/// A rectangle of the framebuffer in pixels from the bottom-left corner.
struct SkyRect {
  int x = 0, y = 0, width = 0, height = 0;
};

/// The part of a width x height framebuffer where the sun, `sunSizeDegrees` across, and its glow
/// can change the sky's colour, seen through `skyInverse` (FrameUniforms::skyInverse) towards
/// `toSun`; empty without a sun or when it is out of view, the whole framebuffer when the glow
/// reaches beside or behind the camera. The sky is drawn with the sun only there.
SkyRect sunSkyRect(const Mat4& skyInverse, const Vec3& toSun, float sunSizeDegrees, int width,
                   int height);

/// A mesh draw a loaded scene may make later (GlDevice::prepareDraws).
struct PreparedMeshDraw {
  ShaderKind shader = ShaderKind::Lit;
  unsigned texture = 0;  // 0 or the white texture: untextured
  bool repeat = true;    // as drawMeshes' `repeat`
  int pointLights = 0;   // point lights reaching the draw (lit shaders), 0 to 8
};

/// What GlDevice::prepareDraws draws once.
struct DrawPreparation {
  std::vector<PreparedMeshDraw> meshes;
  std::vector<unsigned> particleTextures;  // 0: the soft dot
  std::vector<unsigned> pictures;          // interface pictures
  std::vector<unsigned> fontAtlases;       // interface text
  int fogMode = 0;                         // as FrameUniforms::fogMode
};

class GlDevice {
 public:
  /// Compiles the shaders on the current context; nullptr (logged) on failure.
  [[nodiscard]] static std::unique_ptr<GlDevice> create(bool gles, Log& log);
  ~GlDevice();

  /// The uploaded form of a mesh (cached; asset meshes re-upload when they change or their
  /// address is reused). nullptr for an empty mesh.
  [[nodiscard]] const GpuMesh* mesh(const MeshData& data, const std::vector<Color>* colors,
                                    const Mesh* asset);
  /// The texture of a picture under `root` (cached); a missing one logs once and reads white.
  [[nodiscard]] unsigned texture(const std::filesystem::path& root, const std::string& path);
  /// The texture of a picture made at run time, cached by `key` until `revision` changes.
  [[nodiscard]] unsigned pixelTexture(const std::string& key, uint32_t revision,
                                      const PixelImage& image);
  /// The texture of a font atlas (cached by font and size).
  [[nodiscard]] unsigned fontTexture(const Font* font, const Font::Atlas& atlas);

  /// Clears the depth, and the colour to black unless `clearColor` is false (every pixel is
  /// painted over anyway).
  void beginFrame(int width, int height, bool clearColor = true);
  void clear(bool color, bool depth, const Color& c);
  void setFrame(const FrameUniforms& frame);
  void drawSky(const Skybox& sky, const Vec3& sunDirection);
  /// Uploads the instances the following drawMeshes calls refer to by index.
  void uploadInstances(const std::vector<MeshInstance>& instances);
  /// `repeat`: texture coordinates wrap (meshes) rather than stop at the edge (sprites).
  /// `pointLights`: which of the frame's point lights reach these instances (bit i = light i).
  void drawMeshes(const GpuMesh& mesh, ShaderKind shader, unsigned texture, bool cullBack,
                  bool repeat, uint8_t pointLights, size_t firstInstance, int count);
  void drawLines(const std::vector<LineVertex>& vertices);
  void uploadParticles(const std::vector<ParticleInstance>& particles);
  void drawParticles(unsigned texture, size_t first, int count);
  void drawUi(const std::vector<UiVertex>& vertices, unsigned texture, bool coverage, size_t first,
              int count, bool upload);
  /// Frees the meshes and textures that no draw asked for since the last beginFrame (they are
  /// uploaded again when next drawn). Pictures that failed to load stay remembered, so they
  /// still log only once.
  GpuRelease releaseUnused();
  /// Paints a rectangle of the framebuffer (pixels from the bottom-left corner) in one colour.
  void fillRect(int x, int y, int width, int height, const Color& color);
  /// Forgets every GPU name without freeing it (their context is gone).
  void abandon();
  /// Reads the framebuffer into `out` (top row first).
  [[nodiscard]] bool readPixels(int width, int height, PixelImage& out);
  /// Right after beginFrame: draws each of `draws` (and the sky, lines) once into the
  /// framebuffer's corner pixel, then clears that pixel as beginFrame did, so that the driver
  /// links their programs and compiles the state variants of them now rather than in the first
  /// frame of play that needs one (a software driver takes 40-80 ms for each). `quad` is any
  /// uploaded mesh. Leaves the frame's uniforms to the next setFrame.
  void prepareDraws(const DrawPreparation& draws, const GpuMesh& quad);
  /// Shader programs linked so far (each compiles two shaders in the driver).
  int programsLinked() const;

 private:
  struct Impl;
  explicit GlDevice(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
