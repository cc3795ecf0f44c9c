// The GPU side of the renderer: OpenGL ES 3.0 shaders and calls only (the same sources compile
// as GLSL 3.30 core when only a desktop context could be had).
#include "engine/render/gl_device.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <set>
#include <utility>

#include "engine/content/content_path.h"

namespace engine {

namespace {

// Fog, per vertex (as low-end hardware does it): the visibility of the surface at a world
// position; the same formula as RenderSettings::fogVisibility. The fragment mixes towards
// uFogColor by the interpolated visibility.
constexpr const char* kFogVertexSource = R"(
uniform int uFogMode;
uniform vec4 uFog;
uniform vec3 uCameraPos;
float fogVisibility(vec3 worldPos) {
  if (uFogMode == 0) return 1.0;
  float d = length(worldPos - uCameraPos);
  float v = uFogMode == 2 ? exp(-uFog.z * d)
          : (uFog.y <= uFog.x ? (d < uFog.x ? 1.0 : 0.0) : (uFog.y - d) / (uFog.y - uFog.x));
  return clamp(v, 0.0, 1.0);
}
)";

constexpr const char* kFogFragmentSource = R"(
uniform vec3 uFogColor;
vec3 applyFog(vec3 rgb, float visibility) { return mix(uFogColor, rgb, visibility); }
)";

// Mesh shaders are compiled per variant (LIT, TEXTURED, FOG, and POINTS = the number of point
// lights reaching the batch) so that a software rasteriser runs only the work a draw needs; the
// point-light loop has a constant count and unrolls. The sun and ambient light are per vertex
// (the models are low-poly); point lights are per pixel, fog per vertex.
//
// Without point lights everything but the picture is per vertex: the colour, the light, the
// emission and the fog fold into one factor and one term (colour x light x fog, emission x fog
// + fog colour x (1 - fog)), so a pixel interpolates two values instead of five and does one
// multiply-add. The picture is the same wherever at most one of colour, light and fog changes
// across a triangle (flat faces, single-colour parts, small parts under even fog); elsewhere
// the product of interpolations and the interpolated product differ by a second-order term,
// below a level of 8-bit colour on these low-poly models. Without a picture the factor and the
// term are summed per vertex as well, so a pixel interpolates one colour and only copies it.
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iColor;
layout(location = 9) in vec4 iEmission;
uniform mat4 uViewProj;
#ifdef TEXTURED
out vec2 vUv;
#endif
#ifdef LIT
uniform vec3 uSunTravel;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
#endif
#ifdef POINTS
out vec4 vColor;
out vec3 vLight;
out vec3 vEmission;
out vec3 vPos;
out vec3 vNormal;
#ifdef FOG
out float vFog;
#endif
#else
#ifdef FOG
uniform vec3 uFogColor;
#endif
#ifdef TEXTURED
out vec4 vMul;
out vec3 vAdd;
#else
out vec4 vColor;
#endif
#endif
void main() {
  mat4 m = mat4(iM0, iM1, iM2, iM3);
  vec4 wp = m * vec4(aPos, 1.0);
  vec4 color = aColor * iColor;
  vec3 light = vec3(1.0);
  vec3 emission = vec3(0.0);
#ifdef LIT
  // Rotation and scale without skew: M (n / s^2) is the inverse-transpose transform of n.
  vec3 s2 = vec3(dot(iM0.xyz, iM0.xyz), dot(iM1.xyz, iM1.xyz), dot(iM2.xyz, iM2.xyz));
  vec3 n = normalize(mat3(m) * (aNormal / max(s2, vec3(1e-12))));
  light = uAmbient + uSunColor * max(dot(n, -uSunTravel), 0.0);
  emission = iEmission.rgb;
#endif
#ifdef POINTS
  vColor = color;
  vLight = light;
  vEmission = emission;
  vPos = wp.xyz;
  vNormal = n;
#ifdef FOG
  vFog = fogVisibility(wp.xyz);
#endif
#else
  float fog = 1.0;
  vec3 fogTerm = vec3(0.0);
#ifdef FOG
  fog = fogVisibility(wp.xyz);
  fogTerm = uFogColor * (1.0 - fog);
#endif
#ifdef TEXTURED
  vMul = vec4(color.rgb * light * fog, color.a);
  vAdd = emission * fog + fogTerm;
#else
  vColor = vec4(color.rgb * light * fog + (emission * fog + fogTerm), color.a);
#endif
#endif
#ifdef TEXTURED
  vUv = aUv;
#endif
  gl_Position = uViewProj * wp;
}
)";

constexpr const char* kMeshFragment = R"(
#ifdef TEXTURED
in vec2 vUv;
uniform sampler2D uTex;
#endif
#ifdef POINTS
in vec4 vColor;
in vec3 vLight;
in vec3 vEmission;
in vec3 vPos;
in vec3 vNormal;
#ifdef FOG
in float vFog;
#endif
uniform vec4 uPointPos[POINTS];
uniform vec4 uPointColor[POINTS];
#elif defined(TEXTURED)
in vec4 vMul;
in vec3 vAdd;
#else
in vec4 vColor;
#endif
out vec4 oColor;
void main() {
#ifdef TEXTURED
  vec4 picture = texture(uTex, vUv);
#else
  vec4 picture = vec4(1.0);
#endif
#ifdef POINTS
  vec4 base = vColor * picture;
  vec3 light = vLight;
  vec3 n = normalize(vNormal);
  for (int i = 0; i < POINTS; ++i) {
    vec3 d = uPointPos[i].xyz - vPos;
    float dist2 = dot(d, d);
    float r = max(uPointPos[i].w, 1e-4);
    float k = clamp(1.0 - dist2 / (r * r), 0.0, 1.0);
    light += uPointColor[i].rgb * (k * k) * max(dot(n, d * inversesqrt(max(dist2, 1e-8))), 0.0);
  }
  vec3 rgb = base.rgb * light + vEmission;
#ifdef FOG
  rgb = applyFog(rgb, vFog);
#endif
  oColor = vec4(rgb, base.a);
#elif defined(TEXTURED)
  oColor = vec4(picture.rgb * vMul.rgb + vAdd, picture.a * vMul.a);
#else
  oColor = vColor;
#endif
}
)";

// A full-screen triangle at the far plane, drawn after the opaque meshes so that only the
// pixels they left empty run the sky (the depth test rejects the rest first).
constexpr const char* kSkyVertex = R"(
uniform mat4 uSkyInverse;
out vec3 vDir;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  // For a rotation-only view the unprojected far point's w is the same everywhere, so the
  // direction interpolates linearly across the screen.
  vec4 d = uSkyInverse * vec4(p, 1.0, 1.0);
  vDir = d.xyz / d.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Same formula as Skybox::colorAt. Compiled twice: with SUN for the part of the screen the sun
// and its glow can reach, without it for the rest (a software rasteriser runs both sides of a
// branch, and the glow was a quarter of the frame's pixel work with the sun out of view).
constexpr const char* kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
#ifdef SUN
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uSunCos;
#endif
out vec4 oColor;
void main() {
  vec3 dir = normalize(vDir);
  float y = clamp(dir.y, -1.0, 1.0);
  // One root and one blend, towards the top or the bottom colour: both sides of a choice of two
  // blends would be worked out for every pixel.
  vec3 c = mix(uHorizon, y >= 0.0 ? uTop : uBottom, sqrt(abs(y)));
#ifdef SUN
  if (uSunCos < 1.0) {
    float ca = dot(dir, uSunDir);
    float disc = clamp((ca - uSunCos) / max(1.0 - uSunCos, 1e-6) * 8.0, 0.0, 1.0);
    float g = max(ca, 0.0);
    g *= g; g *= g; g *= g; g *= g; g *= g; g *= g;  // ca^64
    c = mix(c, uSunColor, min(disc + g * 0.35, 1.0));
  }
#endif
  oColor = vec4(c, 1.0);
}
)";

constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iCenterSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vUv;
out vec4 vColor;
out float vFog;
void main() {
  vec3 wp = iCenterSize.xyz + (aCorner.x * uRight + aCorner.y * uUp) * iCenterSize.w;
  vFog = fogVisibility(wp);
  vUv = aCorner + 0.5;
  vColor = iColor;
  gl_Position = uViewProj * vec4(wp, 1.0);
}
)";

// Compiled twice: with SOFT_DOT for particles without a picture, without it for pictured ones
// (a software rasteriser runs both sides of a branch, so one program sampled the white picture
// for every soft dot's pixel too).
constexpr const char* kParticleFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vFog;
#ifndef SOFT_DOT
uniform sampler2D uTex;
#endif
out vec4 oColor;
void main() {
  vec4 c = vColor;
#ifdef SOFT_DOT
  c.a *= 1.0 - smoothstep(0.15, 0.5, length(vUv - 0.5));
#else
  c *= texture(uTex, vUv);
#endif
  oColor = vec4(applyFog(c.rgb, vFog), c.a);
}
)";

constexpr const char* kLineVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
out float vFog;
void main() {
  vColor = aColor;
  vFog = fogVisibility(aPos);
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kLineFragment = R"(
in vec4 vColor;
in float vFog;
out vec4 oColor;
void main() { oColor = vec4(applyFog(vColor.rgb, vFog), vColor.a); }
)";

constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Compiled three times: PLAIN for plain colour (the white picture would multiply by one),
// COVERAGE for text (a font atlas's coverage scales the alpha), and for pictures; a software
// rasteriser would otherwise sample a picture for plain colour and work out both blends.
constexpr const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
#ifndef PLAIN
uniform sampler2D uTex;
#endif
out vec4 oColor;
void main() {
#if defined(PLAIN)
  oColor = vColor;
#elif defined(COVERAGE)
  oColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
#else
  oColor = vColor * texture(uTex, vUv);
#endif
}
)";

struct Program {
  GLuint id = 0;
  bool failed = false;
  // A program keeps its uniforms: the camera's are set once per setFrame (the serial it was
  // last given them for), the point lights again only when another subset is asked for.
  uint64_t frameSerial = 0;
  int pointLights = -1;
  std::unordered_map<std::string, GLint> locations;
  GLint loc(const char* name) {
    auto it = locations.find(name);
    if (it == locations.end()) it = locations.emplace(name, glGetUniformLocation(id, name)).first;
    return it->second;
  }
};

GLuint compileShader(GLenum type, const std::string& source, std::string& error) {
  const GLuint s = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

Vec3 rgb(const Color& c) { return {c.r, c.g, c.b}; }

// The particles' shapes in their corner buffer: vertices of the square, then of the octagon.
constexpr int kSquareCorners = 6, kDotCorners = 18;

}  // namespace

struct GlDevice::Impl {
  Log& log;
  bool gles;
  Program meshVariants[8 * 9];  // by kLit | kTextured | kFog, times the point-light count
  Program sky, sunSky, particle, softParticle, line;  // sunSky: the sky with the sun (SUN)
  Program ui, plainUi, textUi;  // pictures, plain colour (PLAIN), text (COVERAGE)
  GLuint emptyVao = 0;          // the sky's full-screen triangle has no attributes
  GLuint instanceBuffer = 0;
  GLuint particleVao = 0, particleCorners = 0, particleBuffer = 0;
  GLuint lineVao = 0, lineBuffer = 0;
  GLuint uiVao = 0, uiBuffer = 0;
  GLuint white = 0;
  GLuint repeatSampler = 0,
         clampSampler = 0;  // pictures wrap on meshes, stop at the edge elsewhere
  FrameUniforms frame;
  int width = 0, height = 0;
  int linked = 0;          // programs linked
  bool preparing = false;  // prepareDraws: every draw is cut to the corner pixel

  uint64_t frameCount = 0;   // beginFrame calls: the clock of lastUsed
  uint64_t frameSerial = 0;  // setFrame calls: when the mesh programs' uniforms are stale
  std::unordered_map<const MeshData*, GpuMesh> primitives;
  struct AssetMesh {
    std::weak_ptr<const int> token;
    uint32_t revision = 0;
    GpuMesh gpu;
  };
  std::unordered_map<const Mesh*, AssetMesh> assets;
  struct Texture {
    GLuint id = 0;
    size_t bytes = 0;
    uint64_t lastUsed = 0;
    uint32_t revision = 0;  // pixel textures only
  };
  std::unordered_map<std::string, Texture> textures;
  std::unordered_map<std::string, Texture> pixelTextures;  // remade when the revision changes
  struct FontKey {
    const Font* font;
    int size;
    bool operator==(const FontKey&) const = default;
  };
  struct FontKeyHash {
    size_t operator()(const FontKey& k) const {
      return std::hash<const void*>()(k.font) ^ (static_cast<size_t>(k.size) << 1);
    }
  };
  std::unordered_map<FontKey, Texture, FontKeyHash> fonts;

  Impl(Log& l, bool es) : log(l), gles(es) {}

  static constexpr int kLit = 1, kTextured = 2, kFog = 4, kPointsUnit = 8;  // variant + 8 x lights

  bool link(Program& p, const char* name, const char* vs, const char* fs, bool fog,
            int variant = 0) {
    std::string header = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                              : "#version 330 core\n";
    if (variant & kLit) header += "#define LIT\n";
    if (variant & kTextured) header += "#define TEXTURED\n";
    if (variant & kFog) header += "#define FOG\n";
    if (variant / kPointsUnit > 0)
      header += fmt::format("#define POINTS {}\n", variant / kPointsUnit);
    std::string error;
    const GLuint v =
        compileShader(GL_VERTEX_SHADER, header + (fog ? kFogVertexSource : "") + vs, error);
    const GLuint f =
        v ? compileShader(GL_FRAGMENT_SHADER, header + (fog ? kFogFragmentSource : "") + fs, error)
          : 0;
    if (!v || !f) {
      log.error(fmt::format("render: the {} shader (variant {}) does not compile: {}", name,
                            variant, error));
      if (v) glDeleteShader(v);
      p.failed = true;
      return false;
    }
    ++linked;
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char text[2048] = {};
      glGetProgramInfoLog(p.id, sizeof text, nullptr, text);
      log.error(
          fmt::format("render: the {} shader (variant {}) does not link: {}", name, variant, text));
      p.failed = true;
      return false;
    }
    return true;
  }

  /// The mesh program of a variant, compiled on first use; nullptr when it failed (logged once).
  Program* meshProgram(int variant) {
    Program& p = meshVariants[variant];
    if (!p.id && !p.failed)
      link(p, "mesh", kMeshVertex, kMeshFragment, (variant & kFog) != 0, variant);
    return p.failed ? nullptr : &p;
  }

  void setFog(Program& p) {
    glUniform1i(p.loc("uFogMode"), frame.fogMode);
    glUniform4fv(p.loc("uFog"), 1, glm::value_ptr(frame.fog));
    glUniform3fv(p.loc("uFogColor"), 1, glm::value_ptr(frame.fogColor));
    glUniform3fv(p.loc("uCameraPos"), 1, glm::value_ptr(frame.cameraPosition));
  }

  void freeMesh(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    m = {};
  }

  GpuMesh upload(const MeshData& data, const std::vector<Color>* colors) {
    GpuMesh g;
    const size_t n = data.positions.size();
    std::vector<float> v;
    v.reserve(n * 12);
    for (size_t i = 0; i < n; ++i) {
      const Vec3 p = data.positions[i];
      const Vec3 nrm = i < data.normals.size() ? data.normals[i] : kVecUp;
      const Vec2 uv = i < data.uvs.size() ? data.uvs[i] : Vec2(0);
      const Color c = colors && i < colors->size() ? (*colors)[i] : Color{};
      v.insert(v.end(), {p.x, p.y, p.z, nrm.x, nrm.y, nrm.z, uv.x, uv.y, c.r, c.g, c.b, c.a});
    }
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = 12 * sizeof(float);
    const int sizes[4] = {3, 3, 2, 4}, offsets[4] = {0, 3, 6, 8};
    for (GLuint a = 0; a < 4; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribPointer(
          a, sizes[a], GL_FLOAT, GL_FALSE, stride,
          reinterpret_cast<const void*>(static_cast<uintptr_t>(offsets[a]) * sizeof(float)));
    }
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    for (GLuint a = 4; a < 10; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    g.indexCount = static_cast<int>(data.indices.size());
    g.bytes = v.size() * sizeof(float) + data.indices.size() * sizeof(uint32_t);
    return g;
  }

  GLuint makeTexture(int w, int h, GLenum format, const uint8_t* pixels, bool mipmaps) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLenum internal = format == GL_RED ? GL_R8 : GL_RGBA8;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (mipmaps) uploadMipmaps(w, h, pixels);
    return t;
  }

  // The smaller levels of an RGBA picture, each the 2 x 2 average of the one above, made here
  // rather than by glGenerateMipmap: a software driver builds those with a draw whose shaders it
  // compiles on first use, which cost the first frame with a picture about 0.1 s.
  static void uploadMipmaps(int w, int h, const uint8_t* pixels) {
    std::vector<uint8_t> above(pixels,
                               pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    std::vector<uint8_t> level;
    for (GLint n = 1; w > 1 || h > 1; ++n) {
      const int lw = std::max(w / 2, 1), lh = std::max(h / 2, 1);
      level.assign(static_cast<size_t>(lw) * static_cast<size_t>(lh) * 4, 0);
      for (int y = 0; y < lh; ++y)
        for (int x = 0; x < lw; ++x)
          for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (int dy = 0; dy < 2; ++dy)
              for (int dx = 0; dx < 2; ++dx) {
                const int sx = std::min(2 * x + dx, w - 1), sy = std::min(2 * y + dy, h - 1);
                sum += above[(static_cast<size_t>(sy) * static_cast<size_t>(w) +
                              static_cast<size_t>(sx)) *
                                 4 +
                             static_cast<size_t>(c)];
              }
            level[(static_cast<size_t>(y) * static_cast<size_t>(lw) + static_cast<size_t>(x)) * 4 +
                  static_cast<size_t>(c)] = static_cast<uint8_t>((sum + 2) / 4);
          }
      glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
      above.swap(level);
      w = lw;
      h = lh;
    }
  }
};

GlDevice::GlDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<GlDevice> GlDevice::create(bool gles, Log& log) {
  auto d = std::make_unique<Impl>(log, gles);
  std::unique_ptr<GlDevice> device(new GlDevice(std::move(d)));
  Impl& m = *device->impl_;
  // The richest mesh variant is compiled now, so a driver that cannot build it fails here.
  if (!m.meshProgram(Impl::kLit | Impl::kTextured | Impl::kFog | 8 * Impl::kPointsUnit) ||
      !m.link(m.sky, "sky", kSkyVertex, kSkyFragment, false) ||
      !m.link(m.sunSky, "sky", kSkyVertex, (std::string("#define SUN\n") + kSkyFragment).c_str(),
              false) ||
      !m.link(m.particle, "particle", kParticleVertex, kParticleFragment, true) ||
      !m.link(m.softParticle, "particle", kParticleVertex,
              (std::string("#define SOFT_DOT\n") + kParticleFragment).c_str(), true) ||
      !m.link(m.line, "line", kLineVertex, kLineFragment, true) ||
      !m.link(m.ui, "interface", kUiVertex, kUiFragment, false) ||
      !m.link(m.plainUi, "interface", kUiVertex,
              (std::string("#define PLAIN\n") + kUiFragment).c_str(), false) ||
      !m.link(m.textUi, "interface", kUiVertex,
              (std::string("#define COVERAGE\n") + kUiFragment).c_str(), false))
    return nullptr;
  glGenVertexArrays(1, &m.emptyVao);
  glGenBuffers(1, &m.instanceBuffer);

  // The pictured particles' square (two triangles), then the soft dots' octagon (a fan of six):
  // the square with its corners cut along the tangents to a circle of radius 0.51, a little
  // wider than the dot. Outside the dot's radius of 0.5 a soft dot is fully transparent and
  // blending leaves the pixel as it was, so the corners cost pixel work for nothing.
  std::array<float, 2 * (kSquareCorners + kDotCorners)> corners = {
      -0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  const float cut = 0.51f * std::sqrt(2.0f) - 0.5f;
  const Vec2 octagon[8] = {{0.5f, -cut}, {0.5f, cut},   {cut, 0.5f},   {-cut, 0.5f},
                           {-0.5f, cut}, {-0.5f, -cut}, {-cut, -0.5f}, {cut, -0.5f}};
  for (int t = 0; t < kDotCorners / 3; ++t)
    for (int k = 0; k < 3; ++k) {
      const Vec2 c = octagon[k == 0 ? 0 : t + k];
      const size_t at = 2 * static_cast<size_t>(kSquareCorners + 3 * t + k);
      corners[at] = c.x;
      corners[at + 1] = c.y;
    }
  glGenVertexArrays(1, &m.particleVao);
  glBindVertexArray(m.particleVao);
  glGenBuffers(1, &m.particleCorners);
  glBindBuffer(GL_ARRAY_BUFFER, m.particleCorners);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &m.particleBuffer);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribDivisor(1, 1);
  glVertexAttribDivisor(2, 1);

  glGenVertexArrays(1, &m.lineVao);
  glBindVertexArray(m.lineVao);
  glGenBuffers(1, &m.lineBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, m.lineBuffer);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<const void*>(offsetof(LineVertex, position)));
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                        reinterpret_cast<const void*>(offsetof(LineVertex, color)));

  glGenVertexArrays(1, &m.uiVao);
  glBindVertexArray(m.uiVao);
  glGenBuffers(1, &m.uiBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, m.uiBuffer);
  for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<const void*>(offsetof(UiVertex, position)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<const void*>(offsetof(UiVertex, uv)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                        reinterpret_cast<const void*>(offsetof(UiVertex, color)));
  glBindVertexArray(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  m.white = m.makeTexture(1, 1, GL_RGBA, white, false);
  glGenSamplers(1, &m.repeatSampler);
  glGenSamplers(1, &m.clampSampler);
  for (GLuint sampler : {m.repeatSampler, m.clampSampler}) {
    const GLint wrap = sampler == m.repeatSampler ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrap);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);  // bilinear
  }
  if (glGetError() != GL_NO_ERROR) {
    log.error("render: setting up GPU buffers failed");
    return nullptr;
  }
  return device;
}

void GlDevice::abandon() { impl_.reset(); }

GlDevice::~GlDevice() {
  if (!impl_) return;
  Impl& m = *impl_;
  for (auto& [k, g] : m.primitives) m.freeMesh(g);
  for (auto& [k, a] : m.assets) m.freeMesh(a.gpu);
  for (auto& [k, t] : m.textures)
    if (t.id != m.white) glDeleteTextures(1, &t.id);
  for (auto& [k, t] : m.fonts) glDeleteTextures(1, &t.id);
  for (auto& [k, t] : m.pixelTextures) glDeleteTextures(1, &t.id);
  glDeleteTextures(1, &m.white);
  glDeleteSamplers(1, &m.repeatSampler);
  glDeleteSamplers(1, &m.clampSampler);
  const GLuint buffers[] = {m.instanceBuffer, m.particleCorners, m.particleBuffer, m.lineBuffer,
                            m.uiBuffer};
  glDeleteBuffers(5, buffers);
  const GLuint arrays[] = {m.emptyVao, m.particleVao, m.lineVao, m.uiVao};
  glDeleteVertexArrays(4, arrays);
  for (Program& p : m.meshVariants)
    if (p.id) glDeleteProgram(p.id);
  for (Program* p :
       {&m.sky, &m.sunSky, &m.particle, &m.softParticle, &m.line, &m.ui, &m.plainUi, &m.textUi})
    glDeleteProgram(p->id);
}

const GpuMesh* GlDevice::mesh(const MeshData& data, const std::vector<Color>* colors,
                              const Mesh* asset) {
  Impl& m = *impl_;
  if (data.indices.empty()) return nullptr;
  if (!asset) {
    auto it = m.primitives.find(&data);
    if (it == m.primitives.end()) it = m.primitives.emplace(&data, m.upload(data, colors)).first;
    it->second.lastUsed = m.frameCount;
    return &it->second;
  }
  auto it = m.assets.find(asset);
  if (it != m.assets.end()) {
    const auto token = asset->lifeToken();
    const bool same =
        !it->second.token.owner_before(token) && !token.owner_before(it->second.token);
    if (same && it->second.revision == asset->revision()) {
      it->second.gpu.lastUsed = m.frameCount;
      return &it->second.gpu;
    }
    m.freeMesh(it->second.gpu);
    m.assets.erase(it);
  }
  Impl::AssetMesh entry{asset->lifeToken(), asset->revision(), m.upload(data, colors)};
  entry.gpu.lastUsed = m.frameCount;
  return &m.assets.emplace(asset, entry).first->second.gpu;
}

GpuRelease GlDevice::releaseUnused() {
  Impl& m = *impl_;
  GpuRelease r;
  // Erases the entries `unused` frees, counting them.
  auto sweep = [](auto& cache, auto unused) {
    for (auto it = cache.begin(); it != cache.end();)
      it = unused(it->second) ? cache.erase(it) : ++it;
  };
  auto meshUnused = [&](GpuMesh& g) {
    if (g.lastUsed >= m.frameCount) return false;
    r.bytes += g.bytes;
    ++r.meshes;
    m.freeMesh(g);
    return true;
  };
  sweep(m.primitives, meshUnused);
  sweep(m.assets, [&](Impl::AssetMesh& a) { return meshUnused(a.gpu); });
  auto textureUnused = [&](Impl::Texture& t) {
    if (t.lastUsed >= m.frameCount || t.id == m.white) return false;
    r.bytes += t.bytes;
    ++r.textures;
    glDeleteTextures(1, &t.id);
    return true;
  };
  sweep(m.textures, textureUnused);
  sweep(m.pixelTextures, textureUnused);
  sweep(m.fonts, textureUnused);
  return r;
}

void GlDevice::fillRect(int x, int y, int width, int height, const Color& color) {
  if (width <= 0 || height <= 0) return;
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(color.r, color.g, color.b, color.a);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

unsigned GlDevice::texture(const std::filesystem::path& root, const std::string& path) {
  Impl& m = *impl_;
  if (path.empty()) return m.white;
  if (auto it = m.textures.find(path); it != m.textures.end()) {
    it->second.lastUsed = m.frameCount;
    return it->second.id;
  }
  PixelImage img;
  std::string error;
  GLuint t = m.white;
  size_t bytes = 0;
  const std::optional<std::filesystem::path> file = resolveContentFile(root, path, error);
  if (file && loadImage(*file, img, error)) {
    // Pictures are stored top row first; texture coordinates have v = 0 at the bottom.
    std::vector<uint8_t> flipped(img.rgba.size());
    const size_t row = static_cast<size_t>(img.width) * 4;
    for (int y = 0; y < img.height; ++y)
      std::copy_n(img.rgba.begin() +
                      static_cast<std::ptrdiff_t>(row * static_cast<size_t>(img.height - 1 - y)),
                  row, flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
    t = m.makeTexture(img.width, img.height, GL_RGBA, flipped.data(), true);
    bytes = flipped.size() * 4 / 3;  // with its mipmaps
  } else {
    m.log.error(fmt::format("render: picture \"{}\" cannot be read ({}); drawing plain colour",
                            path, error));
  }
  m.textures.emplace(path, Impl::Texture{t, bytes, m.frameCount});
  return t;
}

unsigned GlDevice::fontTexture(const Font* font, const Font::Atlas& atlas) {
  Impl& m = *impl_;
  const Impl::FontKey key{font, atlas.pixelSize};
  if (auto it = m.fonts.find(key); it != m.fonts.end()) {
    it->second.lastUsed = m.frameCount;
    return it->second.id;
  }
  const GLuint t = m.makeTexture(atlas.width, atlas.height, GL_RED, atlas.coverage.data(), false);
  m.fonts.emplace(key, Impl::Texture{t, atlas.coverage.size(), m.frameCount});
  return t;
}

void GlDevice::beginFrame(int width, int height, bool clearColor) {
  Impl& m = *impl_;
  ++m.frameCount;
  m.width = width;
  m.height = height;
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear((clearColor ? GL_COLOR_BUFFER_BIT : 0u) | GL_DEPTH_BUFFER_BIT);
  glFrontFace(GL_CW);  // front faces are clockwise seen from outside
  glActiveTexture(GL_TEXTURE0);
}

void GlDevice::clear(bool color, bool depth, const Color& c) {
  if (!color && !depth) return;
  glDepthMask(GL_TRUE);
  glClearColor(c.r, c.g, c.b, 1);
  glClear((color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT : 0u));
}

void GlDevice::setFrame(const FrameUniforms& frame) {
  impl_->frame = frame;
  ++impl_->frameSerial;
}

namespace {

// Past this angle from the sun its glow, 0.35 cos^64, is under 1e-6: a millionth of the way to
// the sun's colour, which changes no 8-bit colour.
constexpr float kSunGlowDegrees = 35.0f;

}  // namespace

SkyRect sunSkyRect(const Mat4& skyInverse, const Vec3& toSun, float sunSizeDegrees, int width,
                   int height) {
  const SkyRect none{0, 0, 0, 0}, all{0, 0, width, height};
  if (sunSizeDegrees <= 0 || width <= 0 || height <= 0) return none;
  // The glow's cone, a little wider, as a polygon of directions that lies outside the circle;
  // in clip space (linear in the direction) it is cut to the view's four sides, and what is
  // left projects onto the screen.
  constexpr int kSides = 32;
  const float cone = glm::radians(std::max(kSunGlowDegrees, sunSizeDegrees) + 1.0f);
  if (cone >= glm::radians(80.0f)) return all;
  const float reach = std::atan(std::tan(cone) / std::cos(glm::pi<float>() / kSides));
  const Mat4 skyProjection = glm::inverse(skyInverse);
  const Vec3 axis = glm::normalize(toSun);
  const Vec3 side =
      glm::normalize(glm::cross(axis, std::abs(axis.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0)));
  const Vec3 up = glm::cross(side, axis);
  // Each cut adds at most one corner; fixed room, as this runs every frame.
  std::array<Vec4, kSides + 4> polygon, cut;
  size_t corners = kSides;
  for (int i = 0; i < kSides; ++i) {
    const float a = 2.0f * glm::pi<float>() * static_cast<float>(i) / kSides;
    const Vec3 d =
        std::cos(reach) * axis + std::sin(reach) * (std::cos(a) * side + std::sin(a) * up);
    polygon[static_cast<size_t>(i)] = skyProjection * Vec4(d, 0);
  }
  for (int plane = 0; plane < 4 && corners > 0; ++plane) {
    // w + x, w - x, w + y, w - y at least 0: inside the view's left, right, bottom and top.
    auto distance = [plane](const Vec4& c) {
      const float v = plane < 2 ? c.x : c.y;
      return c.w + (plane % 2 == 0 ? v : -v);
    };
    size_t kept = 0;
    for (size_t i = 0; i < corners; ++i) {
      const Vec4& p = polygon[i];
      const Vec4& q = polygon[(i + 1) % corners];
      const float dp = distance(p), dq = distance(q);
      if (dp >= 0 && kept < cut.size()) cut[kept++] = p;
      if ((dp >= 0) != (dq >= 0) && kept < cut.size()) cut[kept++] = p + (q - p) * (dp / (dp - dq));
    }
    polygon = cut;
    corners = kept;
  }
  if (corners == 0) return none;
  float x0 = 1, y0 = 1, x1 = -1, y1 = -1;
  for (size_t i = 0; i < corners; ++i) {
    const Vec4& c = polygon[i];
    if (c.w <= 1e-6f) return all;
    x0 = std::min(x0, c.x / c.w), x1 = std::max(x1, c.x / c.w);
    y0 = std::min(y0, c.y / c.w), y1 = std::max(y1, c.y / c.w);
  }
  auto pixel = [](float ndc, int size) {
    return static_cast<int>(
        std::floor((std::clamp(ndc, -1.0f, 1.0f) + 1) * 0.5f * static_cast<float>(size)));
  };
  const int px0 = std::max(0, pixel(x0, width) - 2), py0 = std::max(0, pixel(y0, height) - 2);
  const int px1 = std::min(width, pixel(x1, width) + 3),
            py1 = std::min(height, pixel(y1, height) + 3);
  if (px1 <= px0 || py1 <= py0) return none;
  return {px0, py0, px1 - px0, py1 - py0};
}

void GlDevice::drawSky(const Skybox& sky, const Vec3& sunDirection) {
  Impl& m = *impl_;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);  // only where no opaque surface was drawn
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(m.emptyVao);
  const SkyRect sun = sunSkyRect(m.frame.skyInverse, sunDirection, sky.sunSize, m.width, m.height);
  auto use = [&](Program& p) {
    glUseProgram(p.id);
    glUniformMatrix4fv(p.loc("uSkyInverse"), 1, GL_FALSE, glm::value_ptr(m.frame.skyInverse));
    glUniform3fv(p.loc("uTop"), 1, glm::value_ptr(rgb(sky.topColor)));
    glUniform3fv(p.loc("uHorizon"), 1, glm::value_ptr(rgb(sky.horizonColor)));
    glUniform3fv(p.loc("uBottom"), 1, glm::value_ptr(rgb(sky.bottomColor)));
  };
  // Each part is the full-screen triangle cut to a rectangle: the sun's rectangle with the sun,
  // the bands around it without.
  auto draw = [&m](int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    if (m.preparing) x = y = 0, w = h = 1;
    glScissor(x, y, w, h);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  };
  glEnable(GL_SCISSOR_TEST);
  if (sun.width < m.width || sun.height < m.height) {
    use(m.sky);
    draw(0, sun.y + sun.height, m.width, m.height - sun.y - sun.height);      // above
    draw(0, 0, m.width, sun.y);                                               // below
    draw(0, sun.y, sun.x, sun.height);                                        // left
    draw(sun.x + sun.width, sun.y, m.width - sun.x - sun.width, sun.height);  // right
  }
  if (sun.width > 0 && sun.height > 0) {
    use(m.sunSky);
    glUniform3fv(m.sunSky.loc("uSunDir"), 1, glm::value_ptr(sunDirection));
    glUniform3fv(m.sunSky.loc("uSunColor"), 1, glm::value_ptr(rgb(sky.sunColor)));
    glUniform1f(m.sunSky.loc("uSunCos"), std::cos(glm::radians(sky.sunSize)));
    draw(sun.x, sun.y, sun.width, sun.height);
  }
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
}

void GlDevice::uploadInstances(const std::vector<MeshInstance>& instances) {
  glBindBuffer(GL_ARRAY_BUFFER, impl_->instanceBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(MeshInstance)),
               instances.data(), GL_STREAM_DRAW);
}

void GlDevice::drawMeshes(const GpuMesh& mesh, ShaderKind shader, unsigned texture, bool cullBack,
                          bool repeat, uint8_t pointLights, size_t firstInstance, int count) {
  Impl& m = *impl_;
  const bool blend = shader == ShaderKind::Transparent || shader == ShaderKind::UnlitTransparent;
  const bool lit = shader == ShaderKind::Lit || shader == ShaderKind::Transparent;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(blend ? GL_FALSE : GL_TRUE);
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  if (cullBack) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  const FrameUniforms& f = m.frame;
  const bool textured = texture && texture != m.white;
  Vec4 pointPosition[8], pointColor[8];
  int points = 0;
  for (int i = 0; lit && i < f.pointCount; ++i)
    if (pointLights & (1u << i)) {
      pointPosition[points] = f.pointPosition[i];
      pointColor[points++] = f.pointColor[i];
    }
  const int variant =
      ((lit ? Impl::kLit : 0) | (textured ? Impl::kTextured : 0) | (f.fogMode ? Impl::kFog : 0)) +
      points * Impl::kPointsUnit;
  Program* program = m.meshProgram(variant);
  if (!program) return;
  Program& p = *program;
  glUseProgram(p.id);
  const bool newFrame = p.frameSerial != m.frameSerial;
  if (newFrame) {
    p.frameSerial = m.frameSerial;
    p.pointLights = -1;
    glUniformMatrix4fv(p.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(f.viewProjection));
    if (lit) {
      glUniform3fv(p.loc("uSunTravel"), 1, glm::value_ptr(f.sunTravel));
      glUniform3fv(p.loc("uSunColor"), 1, glm::value_ptr(f.sunColor));
      glUniform3fv(p.loc("uAmbient"), 1, glm::value_ptr(f.ambient));
    }
    if (textured) glUniform1i(p.loc("uTex"), 0);
    if (f.fogMode) m.setFog(p);
  }
  if (points > 0 && p.pointLights != pointLights) {
    p.pointLights = pointLights;
    glUniform4fv(p.loc("uPointPos"), points, glm::value_ptr(pointPosition[0]));
    glUniform4fv(p.loc("uPointColor"), points, glm::value_ptr(pointColor[0]));
  }
  glBindTexture(GL_TEXTURE_2D, texture ? texture : m.white);
  // Pictures have mipmaps; the white texture and font atlases have none and sample as before.
  glBindSampler(0, textured ? (repeat ? m.repeatSampler : m.clampSampler) : 0);
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.instanceBuffer);
  const size_t base = firstInstance * sizeof(MeshInstance);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(
        4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
        reinterpret_cast<const void*>(base + offsetof(MeshInstance, model) + c * sizeof(Vec4)));
  glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                        reinterpret_cast<const void*>(base + offsetof(MeshInstance, color)));
  glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                        reinterpret_cast<const void*>(base + offsetof(MeshInstance, emission)));
  glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, count);
  glBindSampler(0, 0);
}

void GlDevice::drawLines(const std::vector<LineVertex>& vertices) {
  Impl& m = *impl_;
  if (vertices.empty()) return;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glUseProgram(m.line.id);
  glUniformMatrix4fv(m.line.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(m.frame.viewProjection));
  m.setFog(m.line);
  glBindVertexArray(m.lineVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.lineBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(LineVertex)),
               vertices.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
  glDepthMask(GL_TRUE);
}

void GlDevice::uploadParticles(const std::vector<ParticleInstance>& particles) {
  glBindBuffer(GL_ARRAY_BUFFER, impl_->particleBuffer);
  glBufferData(GL_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(particles.size() * sizeof(ParticleInstance)),
               particles.data(), GL_STREAM_DRAW);
}

void GlDevice::drawParticles(unsigned texture, size_t first, int count) {
  Impl& m = *impl_;
  if (count <= 0) return;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  Program& p = texture ? m.particle : m.softParticle;
  glUseProgram(p.id);
  glUniformMatrix4fv(p.loc("uViewProj"), 1, GL_FALSE, glm::value_ptr(m.frame.viewProjection));
  glUniform3fv(p.loc("uRight"), 1, glm::value_ptr(m.frame.cameraRight));
  glUniform3fv(p.loc("uUp"), 1, glm::value_ptr(m.frame.cameraUp));
  if (texture) glUniform1i(p.loc("uTex"), 0);
  m.setFog(p);
  glBindTexture(GL_TEXTURE_2D, texture ? texture : m.white);
  glBindVertexArray(m.particleVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.particleBuffer);
  const size_t base = first * sizeof(ParticleInstance);
  glVertexAttribPointer(
      1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
      reinterpret_cast<const void*>(base + offsetof(ParticleInstance, centerSize)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                        reinterpret_cast<const void*>(base + offsetof(ParticleInstance, color)));
  if (texture)
    glDrawArraysInstanced(GL_TRIANGLES, 0, kSquareCorners, count);
  else
    glDrawArraysInstanced(GL_TRIANGLES, kSquareCorners, kDotCorners, count);
  glDepthMask(GL_TRUE);
}

void GlDevice::drawUi(const std::vector<UiVertex>& vertices, unsigned texture, bool coverage,
                      size_t first, int count, bool upload) {
  Impl& m = *impl_;
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  const bool plain = !coverage && (!texture || texture == m.white);
  Program& p = coverage ? m.textUi : plain ? m.plainUi : m.ui;
  glUseProgram(p.id);
  glUniform2f(p.loc("uScreen"), static_cast<float>(std::max(m.width, 1)),
              static_cast<float>(std::max(m.height, 1)));
  if (!plain) glUniform1i(p.loc("uTex"), 0);
  glBindTexture(GL_TEXTURE_2D, texture ? texture : m.white);
  glBindVertexArray(m.uiVao);
  glBindBuffer(GL_ARRAY_BUFFER, m.uiBuffer);
  if (upload)
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(UiVertex)),
                 vertices.data(), GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), count);
  glDepthMask(GL_TRUE);
}

bool GlDevice::readPixels(int width, int height, PixelImage& out) {
  if (width <= 0 || height <= 0) return false;
  out.width = width;
  out.height = height;
  std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  if (glGetError() != GL_NO_ERROR) return false;
  out.rgba.resize(raw.size());
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)  // GL rows start at the bottom
    std::copy_n(
        raw.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(height - 1 - y)), row,
        out.rgba.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
  return true;
}

int GlDevice::programsLinked() const { return impl_->linked; }

void GlDevice::prepareDraws(const DrawPreparation& draws, const GpuMesh& quad) {
  Impl& m = *impl_;
  // A frame that puts every draw over the corner pixel, with all eight point lights present.
  FrameUniforms f;
  f.pointCount = 8;
  for (Vec4& p : f.pointPosition) p = Vec4(0, 0, 0, 1);
  for (Vec4& c : f.pointColor) c = Vec4(0);
  f.fogMode = draws.fogMode;
  setFrame(f);
  m.preparing = true;
  auto corner = [] {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
  };
  corner();
  // The quad, ten times its size at depth 0 in clip space, covers the whole screen.
  const std::vector<MeshInstance> cover = {
      {glm::scale(Mat4(1), Vec3(10, 10, 1)), Color{1, 1, 1, 1}, Color{0, 0, 0, 1}}};
  for (const PreparedMeshDraw& d : draws.meshes) {
    uploadInstances(cover);
    const auto lights = static_cast<uint8_t>((1u << std::clamp(d.pointLights, 0, 8)) - 1u);
    drawMeshes(quad, d.shader, d.texture, false, d.repeat, lights, 0, 1);
  }
  if (!draws.particleTextures.empty()) {
    uploadParticles({ParticleInstance{Vec4(0, 0, 0, 10), Color{1, 1, 1, 1}}});
    for (const unsigned t : draws.particleTextures) drawParticles(t, 0, 1);
  }
  const LineVertex a{Vec3(-1, -1, 0), Color{}}, b{Vec3(3, -1, 0), Color{}},
      c{Vec3(-1, 3, 0), Color{}};
  drawLines({a, b, c});
  const std::vector<UiVertex> corner3 = {
      {{0, 0}, {0, 0}, Color{}}, {{4, 0}, {1, 0}, Color{}}, {{0, 4}, {0, 1}, Color{}}};
  bool upload = true;
  for (const unsigned t : draws.pictures)
    drawUi(corner3, t, false, 0, 3, std::exchange(upload, false));
  for (const unsigned t : draws.fontAtlases)
    drawUi(corner3, t, true, 0, 3, std::exchange(upload, false));
  drawUi(corner3, 0, false, 0, 3, upload);
  // The sky with and without the sun (sunSkyRect covers all with this frame's view).
  Skybox sky;
  for (const float sunSize : {1.0f, 0.0f}) {
    sky.sunSize = sunSize;
    drawSky(sky, Vec3(0, 0, 1));
    corner();
  }
  m.preparing = false;
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);  // as beginFrame
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

unsigned GlDevice::pixelTexture(const std::string& key, uint32_t revision,
                                const PixelImage& image) {
  Impl& m = *impl_;
  auto it = m.pixelTextures.find(key);
  if (it != m.pixelTextures.end()) {
    if (it->second.revision == revision) {
      it->second.lastUsed = m.frameCount;
      return it->second.id;
    }
    glDeleteTextures(1, &it->second.id);
    m.pixelTextures.erase(it);
  }
  if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
    return m.white;
  // Rows are stored top first; texture coordinates have v = 0 at the bottom.
  std::vector<uint8_t> flipped(image.rgba.size());
  const size_t row = static_cast<size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::copy_n(image.rgba.begin() +
                    static_cast<std::ptrdiff_t>(row * static_cast<size_t>(image.height - 1 - y)),
                row, flipped.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)));
  const GLuint t = m.makeTexture(image.width, image.height, GL_RGBA, flipped.data(), true);
  m.pixelTextures.emplace(key, Impl::Texture{t, flipped.size() * 4 / 3, m.frameCount, revision});
  return t;
}

}  // namespace engine
