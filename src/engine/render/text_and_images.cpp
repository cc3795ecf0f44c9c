// Pictures (stb_image / stb_image_write), TrueType text layout (stb_truetype) and the geometry
// of radial interface fills. CPU only: the renderer uploads what these produce.
#include <fmt/format.h>
#include <stb_image.h>
#include <stb_image_write.h>
// Before stb_truetype: the packing rectangles' full type.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <glm/gtc/constants.hpp>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/core/file_text.h"
#include "engine/core/parallel.h"
#include "engine/render/render.h"

namespace engine {

// ---- pictures --------------------------------------------------------------------------------

Color PixelImage::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return {rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

bool loadImage(const std::filesystem::path& path, PixelImage& out, std::string& error) {
  const std::optional<std::string> bytes = readFileText(path, kMaxPictureFileBytes, error);
  if (!bytes) return false;
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes->data());
  const int size = static_cast<int>(bytes->size());
  int w = 0, h = 0, channels = 0;
  // The header tells the size before anything is unpacked.
  if (!stbi_info_from_memory(data, size, &w, &h, &channels)) {
    const char* why = stbi_failure_reason();
    error = why ? why : "unreadable";
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide ||
      int64_t{w} * h > kMaxPicturePixels) {
    error = fmt::format("{} x {} pixels is larger than allowed ({} pixels, {} on a side)", w, h,
                        kMaxPicturePixels, kMaxPictureSide);
    return false;
  }
  stbi_uc* pixels = stbi_load_from_memory(data, size, &w, &h, &channels, 4);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    error = why ? why : "unreadable";
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

bool savePng(const std::filesystem::path& path, const PixelImage& image) {
  if (image.empty() || image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
    return false;
  return stbi_write_png(path.string().c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4) != 0;
}

// ---- fonts -----------------------------------------------------------------------------------

namespace {

constexpr int kFirstChar = 32;
constexpr int kCharCount = 256 - kFirstChar;  // printable ASCII and Latin-1

// Decodes UTF-8, calling fn(codepoint) for each; code points outside the atlas become '?'.
template <class Fn>
void forEachCodepoint(std::string_view text, Fn&& fn) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    int cp = '?', len = 1;
    if (c < 0x80)
      cp = c;
    else if ((c & 0xE0) == 0xC0)
      len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      len = 4, cp = c & 0x07;
    if (len > 1) {
      if (i + static_cast<size_t>(len) > text.size())
        len = static_cast<int>(text.size() - i), cp = '?';
      for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3F);
    }
    i += static_cast<size_t>(len);
    if (cp == '\n')
      fn(cp);
    else
      fn(cp >= kFirstChar && cp < kFirstChar + kCharCount ? cp : '?');
  }
}

}  // namespace

struct Font::Impl {
  std::vector<unsigned char> file;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
  struct Baked {
    Atlas atlas;
    std::vector<stbtt_packedchar> chars;
  };
  std::map<int, Baked> baked;

  Baked& bake(int pixelSize) {
    pixelSize = std::clamp(pixelSize, 4, 256);
    if (auto it = baked.find(pixelSize); it != baked.end()) return it->second;
    Baked b;
    b.atlas.pixelSize = pixelSize;
    b.chars.resize(kCharCount);
    stbtt_pack_range range{};
    range.font_size = static_cast<float>(pixelSize);
    range.first_unicode_codepoint_in_range = kFirstChar;
    range.num_chars = kCharCount;
    range.chardata_for_range = b.chars.data();
    std::vector<stbrp_rect> rects(kCharCount);
    // The smallest square side all glyphs fit in: packing is cheap, so each side is only packed
    // and the glyphs are drawn once, into the side that holds them all.
    constexpr int kLargestSide = 4096;
    for (int side = 128; side <= kLargestSide; side *= 2) {
      stbtt_pack_context pc;
      // Packed without pixels (stb would clear them): only the side that holds every glyph (or
      // the largest) gets its atlas.
      if (!stbtt_PackBegin(&pc, nullptr, side, side, 0, 1, nullptr)) continue;
      const int n = stbtt_PackFontRangesGatherRects(&pc, &info, &range, 1, rects.data());
      stbtt_PackFontRangesPackRects(&pc, rects.data(), n);
      const bool fits = std::all_of(rects.begin(), rects.begin() + n,
                                    [](const stbrp_rect& r) { return r.was_packed != 0; });
      if (fits || side == kLargestSide) {
        b.atlas.width = b.atlas.height = side;
        b.atlas.coverage.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
        pc.pixels = b.atlas.coverage.data();
        if (fits) drawGlyphs(pc, range, rects);
      }
      stbtt_PackEnd(&pc);
      if (fits) break;
    }
    return baked.emplace(pixelSize, std::move(b)).first->second;
  }

  // Draws the packed glyphs into the atlas. Drawing them is most of a new size's cost (the first
  // menu frame bakes several), so large sizes are drawn by a few threads, each a run of glyphs
  // into its own rectangles with its own copy of the packing state; the atlas is the same.
  void drawGlyphs(const stbtt_pack_context& pc, stbtt_pack_range& range,
                  std::vector<stbrp_rect>& rects) {
    constexpr int kGlyphsPerThread = 32;
    const int wanted = range.font_size >= 24 ? kCharCount / kGlyphsPerThread : 1;
    const int threads = std::clamp(
        std::min<int>(wanted, static_cast<int>(std::thread::hardware_concurrency())), 1, 8);
    const int per = (kCharCount + threads - 1) / threads;
    forEachIndex(static_cast<size_t>(threads), static_cast<size_t>(threads), [&](size_t piece) {
      const int first = static_cast<int>(piece) * per, count = std::min(per, kCharCount - first);
      if (count <= 0) return;
      stbtt_pack_context own = pc;  // the drawing sets the oversampling on it for a while
      stbtt_pack_range part = range;
      part.first_unicode_codepoint_in_range = range.first_unicode_codepoint_in_range + first;
      part.num_chars = count;
      part.chardata_for_range = range.chardata_for_range + first;
      stbtt_PackFontRangesRenderIntoRects(&own, &info, &part, 1, rects.data() + first);
    });
    // Code points the font has no glyph for draw the first such one's glyph (as stb_truetype's
    // own drawing does within one run, which a piece cannot see across runs).
    int firstMissing = -1;
    for (int i = 0; i < kCharCount; ++i) {
      if (stbtt_FindGlyphIndex(&info, range.first_unicode_codepoint_in_range + i) != 0) continue;
      if (firstMissing < 0)
        firstMissing = i;
      else
        range.chardata_for_range[i] = range.chardata_for_range[firstMissing];
    }
  }
  float scale(int pixelSize) const {
    return stbtt_ScaleForPixelHeight(&info, static_cast<float>(std::clamp(pixelSize, 4, 256)));
  }
};

Font::~Font() = default;

std::unique_ptr<Font> Font::load(const std::filesystem::path& path, std::string& error) {
  constexpr size_t kMaxFontBytes = 64u << 20;  // the default font is under a megabyte
  std::string why;
  const std::optional<std::string> bytes = readFileText(path, kMaxFontBytes, why);
  if (!bytes) {
    error = path.string() + ": " + why;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->file.assign(bytes->begin(), bytes->end());
  const int offset = impl->file.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->file.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, impl->file.data(), offset)) {
    error = path.string() + " is not a TrueType font";
    return nullptr;
  }
  stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
  std::unique_ptr<Font> font(new Font());
  font->impl_ = std::move(impl);
  return font;
}

std::filesystem::path Font::findDefault() {
  const char* env = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
  std::stringstream ss(dirs);
  for (std::string dir; std::getline(ss, dir, ':');) {
    if (dir.empty()) continue;
    const std::filesystem::path p =
        std::filesystem::path(dir) / "fonts/truetype/dejavu/DejaVuSans.ttf";
    std::error_code ec;
    if (std::filesystem::is_regular_file(p, ec)) return p;
  }
  return {};
}

const Font::Atlas& Font::atlas(int pixelSize) { return impl_->bake(pixelSize).atlas; }

float Font::lineHeight(int pixelSize) const {
  return static_cast<float>(impl_->ascent - impl_->descent + impl_->lineGap) *
         impl_->scale(pixelSize);
}

float Font::lineWidth(std::string_view line, int pixelSize) {
  const Impl::Baked& b = impl_->bake(pixelSize);
  float w = 0;
  forEachCodepoint(line, [&](int cp) {
    if (cp != '\n') w += b.chars[static_cast<size_t>(cp - kFirstChar)].xadvance;
  });
  return w;
}

std::vector<GlyphQuad> Font::layout(std::string_view text, int pixelSize, const PixelRect& rect,
                                    TextAlign anchor) {
  std::vector<GlyphQuad> out;
  layout(text, pixelSize, rect, anchor, out);
  return out;
}

void Font::layout(std::string_view text, int pixelSize, const PixelRect& rect, TextAlign anchor,
                  std::vector<GlyphQuad>& out) {
  out.clear();
  Impl::Baked& b = impl_->bake(pixelSize);
  const float scale = impl_->scale(pixelSize);
  const float ascent = static_cast<float>(impl_->ascent) * scale;
  const float descent = static_cast<float>(-impl_->descent) * scale;
  const float step = lineHeight(pixelSize);
  // A line break is one byte in UTF-8 and never inside another character's bytes, so lines
  // are cut at '\n' bytes and decoded as they are laid out.
  const size_t lineCount = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  const float block = step * static_cast<float>(lineCount - 1) + ascent + descent;
  const int a = static_cast<int>(anchor);
  const int row = a / 3, column = a % 3;  // row 0 upper, 1 middle, 2 lower
  const float top = row == 0   ? rect.y + rect.height
                    : row == 1 ? rect.y + (rect.height + block) * 0.5f
                               : rect.y + block;
  std::string_view rest = text;
  for (size_t i = 0; i < lineCount; ++i) {
    const size_t cut = rest.find('\n');
    const std::string_view line = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    float width = 0;
    forEachCodepoint(
        line, [&](int cp) { width += b.chars[static_cast<size_t>(cp - kFirstChar)].xadvance; });
    float x = column == 0   ? rect.x
              : column == 1 ? rect.x + (rect.width - width) * 0.5f
                            : rect.x + rect.width - width;
    x = std::round(x);
    const float baseline = std::round(top - ascent - step * static_cast<float>(i));
    float y = 0;
    forEachCodepoint(line, [&](int cp) {
      stbtt_aligned_quad q;
      stbtt_GetPackedQuad(b.chars.data(), b.atlas.width, b.atlas.height, cp - kFirstChar, &x, &y,
                          &q, 1);
      if (q.x1 <= q.x0 || q.y1 <= q.y0) return;  // spaces
      // stb's quads run downwards from the baseline; the screen runs upwards.
      out.push_back(
          {{q.x0, baseline - q.y1, q.x1 - q.x0, q.y1 - q.y0}, {q.s0, q.t0}, {q.s1, q.t1}});
    });
  }
}

// ---- interface fills -------------------------------------------------------------------------

std::vector<Vec2> radialFillPolygon(const PixelRect& rect, float amount, float originDegrees,
                                    bool clockwise) {
  std::vector<Vec2> out;
  radialFillPolygon(rect, amount, originDegrees, clockwise, out);
  return out;
}

void radialFillPolygon(const PixelRect& rect, float amount, float originDegrees, bool clockwise,
                       std::vector<Vec2>& out) {
  out.clear();
  amount = std::min(amount, 1.0f);
  if (!(amount > 0) || rect.width <= 0 || rect.height <= 0) return;
  const Vec2 c(rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f);
  const Vec2 half(rect.width * 0.5f, rect.height * 0.5f);
  // A ray from the centre at `deg` (0 up, clockwise) meets the rectangle's edge here.
  auto edge = [&](float deg) {
    const float r = glm::radians(deg);
    const Vec2 d(std::sin(r), std::cos(r));
    const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : 1e30f;
    const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : 1e30f;
    return c + d * std::min(tx, ty);
  };
  out.push_back(c);
  const float sweep = 360.0f * amount * (clockwise ? 1.0f : -1.0f);
  // Corners are where the edge turns, so the fan visits every 45-degree-ish corner angle.
  const int steps = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / 5.0f)) + 1);
  // At most 73 steps (a whole turn in 5-degree steps) and a corner of each of the four.
  std::array<float, 96> angles;
  size_t count = 0;
  for (int i = 0; i < steps; ++i)
    angles[count++] = originDegrees + sweep * static_cast<float>(i) / static_cast<float>(steps - 1);
  for (int k = 0; k < 4; ++k) {  // exact corners inside the sweep
    const float corner =
        glm::degrees(std::atan2(k & 1 ? half.x : -half.x, k & 2 ? half.y : -half.y));
    for (int turn = -2; turn <= 2; ++turn) {  // sweeps may start anywhere in -360..720
      const float a = corner + 360.0f * static_cast<float>(turn);
      const float lo = std::min(originDegrees, originDegrees + sweep),
                  hi = std::max(originDegrees, originDegrees + sweep);
      if (a > lo && a < hi && count < angles.size()) angles[count++] = a;
    }
  }
  std::sort(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(count));
  if (!clockwise) std::reverse(angles.begin(), angles.begin() + static_cast<std::ptrdiff_t>(count));
  for (size_t i = 0; i < count; ++i) out.push_back(edge(angles[i]));
}

UiDrawList::UiDrawList() {
  draws_.reserve(kDraws);
  while (draws_.size() < kDraws) addSlot();
}

void UiDrawList::addSlot() {
  UiDraw& d = draws_.emplace_back();
  d.polygon.reserve(kPolygonPoints);
  d.polygonUvs.reserve(kPolygonPoints);
  d.picture.reserve(kTextBytes);
  d.text.reserve(kTextBytes);
}

UiDraw& UiDrawList::add() {
  if (size_ == draws_.size()) addSlot();
  UiDraw& d = draws_[size_++];
  // Every field back to its default, keeping the storage of the strings and lists.
  std::vector<Vec2> polygon = std::move(d.polygon), uvs = std::move(d.polygonUvs);
  std::string picture = std::move(d.picture), text = std::move(d.text);
  d = UiDraw{};
  polygon.clear();
  uvs.clear();
  picture.clear();
  text.clear();
  d.polygon = std::move(polygon);
  d.polygonUvs = std::move(uvs);
  d.picture = std::move(picture);
  d.text = std::move(text);
  return d;
}

void UiDrawList::pop() {
  if (size_ > 0) --size_;
}

}  // namespace engine
