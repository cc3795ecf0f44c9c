// Finding the interface font, laying text out in its rectangle, radial fill shapes, and PNG
// pictures written and read back.
#include <gtest/gtest.h>
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/render/render.h"

namespace {

using engine::Font;
using engine::PixelRect;
using engine::TextAlign;
using engine::Vec2;

namespace fs = std::filesystem;

// Sets XDG_DATA_DIRS for one test and puts the old value back.
class DataDirs {
 public:
  // The old value is copied into a string before setenv runs, because the pointer getenv returns
  // may stop being valid once the environment changes. The environment belongs to the whole
  // process, so an object of this class should live only as long as the block that needs it.
  explicit DataDirs(const std::string& value) {
    if (const char* old = std::getenv("XDG_DATA_DIRS")) old_ = old;
    setenv("XDG_DATA_DIRS", value.c_str(), 1);
  }
  // An unset variable and one set to an empty string are different states, so the variable is
  // removed again when there was no old value.
  ~DataDirs() {
    if (old_)
      setenv("XDG_DATA_DIRS", old_->c_str(), 1);
    else
      unsetenv("XDG_DATA_DIRS");
  }

 private:
  // Empty when the variable was not set at construction.
  std::optional<std::string> old_;
};

// Gives an empty folder under the test build directory. Whatever an earlier run left there is
// deleted first, so two tests must not use the same name, or one would wipe the other's files.
fs::path scratch(const std::string& name) {
  const fs::path p = fs::path(LC_TEST_BINARY_DIR) / "render" / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

TEST(FontSearch, LooksThroughEachDataDirectoryInOrder) {
  // Looked up before any DataDirs changes the variable, so this is the machine's own font, and it
  // serves as the source for the copy below.
  const fs::path installed = Font::findDefault();
  if (installed.empty()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
  const fs::path empty = scratch("fonts-empty"), mine = scratch("fonts-mine");
  fs::create_directories(mine / "fonts/truetype/dejavu");
  fs::copy_file(installed, mine / "fonts/truetype/dejavu/DejaVuSans.ttf");
  {
    // The search has to get past a directory without the font and past the empty entry made by the
    // double colon, then stop at the copy in the third entry before it reaches the last one.
    DataDirs dirs(empty.string() + "::" + mine.string() + ":" + installed.parent_path().string());
    EXPECT_EQ(Font::findDefault(), mine / "fonts/truetype/dejavu/DejaVuSans.ttf");
  }
  {
    // With only an empty directory listed, the result must be empty even though the font is
    // installed: the variable replaces the usual places and does not add to them.
    DataDirs dirs(empty.string());
    EXPECT_TRUE(Font::findDefault().empty());
  }
  std::string error;
  EXPECT_EQ(Font::load(empty / "missing.ttf", error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Font::load(installed.parent_path(), error), nullptr) << "a folder is not a font";
}

// Loads the default font for each test. A skip or a failed assertion in SetUp keeps googletest
// from running the test body, so the bodies use the font without checking it for null.
class FontFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path path = Font::findDefault();
    if (path.empty()) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    std::string error;
    font = Font::load(path, error);
    ASSERT_NE(font, nullptr) << error;
  }
  std::unique_ptr<Font> font;
};

class TextLayout : public FontFixture, public ::testing::WithParamInterface<TextAlign> {};

TEST_P(TextLayout, BlocksSitInTheirRectangleAsAnchored) {
  const PixelRect rect{100, 50, 400, 200};
  const auto quads = font->layout("Convoy\nLAST", 24, rect, GetParam());
  // Six letters in the first line and four in the second; the line break makes no quad. Quads 0 to
  // 5 are therefore "Convoy" and quad 6 is the L of "LAST", which the last check relies on.
  ASSERT_EQ(quads.size(), 10u);
  // The bounds start inside out, so the first quad replaces all four.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const auto& q : quads) {
    minX = std::min(minX, q.rect.x);
    maxX = std::max(maxX, q.rect.x + q.rect.width);
    minY = std::min(minY, q.rect.y);
    maxY = std::max(maxY, q.rect.y + q.rect.height);
  }
  // This relies on the anchors being numbered from 0, row by row from the top, three to a row.
  // Value 5, for example, gives row 1 and column 2, which is the middle right. Reordering the
  // enumerators would break the test.
  const int a = static_cast<int>(GetParam()), row = a / 3, column = a % 3;
  const float slack = 8;  // glyph side bearings and the space above capitals
  // Left, centre or right edge; top, middle or bottom edge, as the anchor says.
  const float x[] = {minX, (minX + maxX) / 2, maxX},
              wantX[] = {rect.x, rect.x + rect.width / 2, rect.x + rect.width};
  // Here y grows upwards, so the top row compares maxY with the upper edge. For this rectangle the
  // wanted values are 100, 300 and 500 across, and 250, 150 and 50 from top to bottom.
  const float y[] = {maxY, (minY + maxY) / 2, minY},
              wantY[] = {rect.y + rect.height, rect.y + rect.height / 2, rect.y};
  EXPECT_NEAR(x[column], wantX[column], slack);
  EXPECT_NEAR(y[row], wantY[row], slack);
  // The second line ("LAST") is one line height below the first.
  EXPECT_NEAR(quads[0].rect.y + quads[0].rect.height - (quads[6].rect.y + quads[6].rect.height),
              font->lineHeight(24), 1.5f);
}

INSTANTIATE_TEST_SUITE_P(Anchors, TextLayout,
                         ::testing::Values(TextAlign::UpperLeft, TextAlign::UpperCenter,
                                           TextAlign::UpperRight, TextAlign::MiddleLeft,
                                           TextAlign::MiddleCenter, TextAlign::MiddleRight,
                                           TextAlign::LowerLeft, TextAlign::LowerCenter,
                                           TextAlign::LowerRight));

TEST_F(FontFixture, WidthGrowsWithSizeAndUnknownCharactersStillDraw) {
  EXPECT_NEAR(font->lineWidth("HEALTH", 40), 2 * font->lineWidth("HEALTH", 20), 4.0f);
  // The literal is split because b is a hexadecimal digit and would otherwise be read as part of
  // the last escape. The three escaped bytes are one UTF-8 character, so the text has three
  // characters and not five.
  EXPECT_EQ(font->layout("a\xe2\x86\x92"
                         "b",
                         20, {0, 0, 100, 30}, TextAlign::UpperLeft)
                .size(),
            3u)
      << "an arrow outside the atlas draws as '?'";
  // Coverage holds one byte for each pixel.
  const Font::Atlas& atlas = font->atlas(20);
  EXPECT_EQ(atlas.coverage.size(),
            static_cast<size_t>(atlas.width) * static_cast<size_t>(atlas.height));
}

// The atlas of each size, as stb_truetype's one-call packing makes it (every glyph drawn at
// each square side tried, from 128 up, until all fit): the font's own bake, which packs first,
// draws once and draws large sizes in pieces on several threads, must give the same bytes and
// the same glyph places, including the glyph shared by the code points the font lacks.
struct ReferenceAtlas {
  int side = 0;
  std::vector<unsigned char> coverage;
  std::vector<stbtt_packedchar> chars;
};

// Builds the expected atlas by doubling the side from 128 until the whole range fits. The caller
// reads the final side, the pixels and the glyph places together, since they all come from the
// same attempt.
ReferenceAtlas referenceAtlas(const std::vector<unsigned char>& file, int pixelSize) {
  ReferenceAtlas r;
  // One entry for each code point from 32 to 255, so the entry of a code point is found at its
  // value minus 32.
  r.chars.resize(224);
  for (int side = 128; side <= 4096; side *= 2) {
    r.side = side;
    // The buffer must match the side being tried, since the packer draws straight into it.
    // Starting each attempt from zeros also drops what a failed smaller attempt drew.
    r.coverage.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
    stbtt_pack_context pc;
    // A stride of 0 means rows follow each other without gaps, and the padding is one pixel. Both
    // affect the bytes compared later.
    if (!stbtt_PackBegin(&pc, r.coverage.data(), side, side, 0, 1, nullptr)) continue;
    const int ok = stbtt_PackFontRange(&pc, file.data(), 0, static_cast<float>(pixelSize), 32, 224,
                                       r.chars.data());
    // The context is released before the result is looked at, so failed attempts free their
    // working memory too.
    stbtt_PackEnd(&pc);
    if (ok) break;
  }
  return r;
}

TEST_F(FontFixture, EachSizesAtlasIsTheOneStbTrueTypeMakesInOneCall) {
  std::ifstream in(Font::findDefault(), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  // ASCII, Latin-1, and code points DejaVu Sans has no glyph for (DEL and C1 controls).
  const int probes[] = {'A', 'g', '~', 0x7F, 0x85, 0x9F, 0xA9, 0xE9, 0xFF};
  for (int size : {8, 13, 20, 24, 31, 48, 96, 200}) {
    SCOPED_TRACE(size);
    const ReferenceAtlas ref = referenceAtlas(file, size);
    const Font::Atlas& atlas = font->atlas(size);
    // These checks are fatal because the texture coordinates compared below are fractions of the
    // side and would mean nothing for different sides.
    ASSERT_EQ(atlas.width, ref.side);
    ASSERT_EQ(atlas.height, ref.side);
    EXPECT_TRUE(atlas.coverage == ref.coverage) << "the atlas's pixels differ";
    for (int cp : probes) {
      SCOPED_TRACE(cp);
      char text[3] = {};
      // Encodes the code point as UTF-8: one byte below 0x80, otherwise two. 0xE9 becomes 0xC3
      // 0xA9. The zeroed array leaves a terminator after either form.
      if (cp < 0x80) {
        text[0] = static_cast<char>(cp);
      } else {
        text[0] = static_cast<char>(0xC0 | (cp >> 6));
        text[1] = static_cast<char>(0x80 | (cp & 0x3F));
      }
      const auto quads = font->layout(text, size, {0, 0, 1000, 1000}, TextAlign::UpperLeft);
      float x = 0, y = 0;
      stbtt_aligned_quad q;
      // The pen starts at 0, 0 here while layout anchors the glyph in a rectangle, so only texture
      // coordinates and sizes are compared, not positions.
      stbtt_GetPackedQuad(ref.chars.data(), ref.side, ref.side, cp - 32, &x, &y, &q, 1);
      ASSERT_EQ(quads.size(), 1u);
      EXPECT_EQ(quads[0].uv0, Vec2(q.s0, q.t0));
      EXPECT_EQ(quads[0].uv1, Vec2(q.s1, q.t1));
      EXPECT_FLOAT_EQ(quads[0].rect.width, q.x1 - q.x0);
      EXPECT_FLOAT_EQ(quads[0].rect.height, q.y1 - q.y0);
    }
  }
}

struct FillCase {
  float amount, originDegrees;
  bool clockwise;
  // Only the signs count. A zero leaves that axis unchecked, as for the half fill, which is even
  // from top to bottom.
  Vec2 centroidSide;  // which way the filled part leans from the centre
};

class RadialFill : public ::testing::TestWithParam<FillCase> {};

// Quarter turns from an edge's middle cover exactly that share of the rectangle.
TEST_P(RadialFill, CoversItsShareOfTheRectangleOnTheRightSide) {
  const PixelRect r{10, 20, 120, 80};
  const auto poly = engine::radialFillPolygon(r, GetParam().amount, GetParam().originDegrees,
                                              GetParam().clockwise);
  ASSERT_GE(poly.size(), 3u);
  // Area and centroid of the fan around poly[0] (the centre).
  float area = 0;
  Vec2 centroid(0);
  for (size_t i = 1; i + 1 < poly.size(); ++i) {
    // A triangle's area is half the cross product of two of its sides. The absolute value makes
    // the sum independent of whether the points run clockwise or anticlockwise.
    const float t = std::abs((poly[i].x - poly[0].x) * (poly[i + 1].y - poly[0].y) -
                             (poly[i + 1].x - poly[0].x) * (poly[i].y - poly[0].y)) /
                    2;
    area += t;
    // The mean of the three corners, weighted by the triangle's area; the division by the total
    // area follows after the loop.
    centroid += t * (poly[0] + poly[i] + poly[i + 1]) / 3.0f;
  }
  // The full rectangle is 120 x 80 = 9600, so a quarter must cover 2400.
  EXPECT_NEAR(area, GetParam().amount * r.width * r.height, 0.5f);
  centroid /= area;
  // The rectangle's centre is at 10 + 120 / 2 = 70 and 20 + 80 / 2 = 60. The upper right quarter
  // has its centroid at (100, 80), which gives a lean of (30, 20).
  const Vec2 lean = centroid - Vec2(70, 60);
  // Multiplying by the expected sign lets one comparison serve both directions: a lean of -30 with
  // a side of -1 gives 30.
  if (GetParam().centroidSide.x != 0) {
    EXPECT_GT(lean.x * GetParam().centroidSide.x, 1.0f);
  }
  if (GetParam().centroidSide.y != 0) {
    EXPECT_GT(lean.y * GetParam().centroidSide.y, 1.0f);
  }
  for (const Vec2& p : poly) {
    EXPECT_GE(p.x, r.x - 1e-3f);
    EXPECT_LE(p.x, r.x + r.width + 1e-3f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RadialFill,
    ::testing::Values(FillCase{0.25f, 0, true, {1, 1}},      // top, clockwise: upper right
                      FillCase{0.25f, 0, false, {-1, 1}},    // top, anticlockwise: upper left
                      FillCase{0.5f, 180, true, {-1, 0}},    // bottom, clockwise: left half
                      FillCase{0.75f, 90, true, {-1, -1}},   // right, clockwise: not upper right
                      FillCase{0.75f, 270, false, {1, -1}},  // left, anticlockwise
                      FillCase{1.0f, 270, true, {0, 0}}));

TEST(RadialFillEdges, TheFanEndsOnTheRayAtItsAngle) {
  const PixelRect r{0, 0, 200, 100};
  for (auto [amount, origin, clockwise] :
       {std::tuple{0.1f, 0.0f, true}, std::tuple{0.6f, 90.0f, false},
        std::tuple{0.33f, 180.0f, true}}) {
    const auto poly = engine::radialFillPolygon(r, amount, origin, clockwise);
    // Angles are measured clockwise from straight up, so the direction is (sin, cos) and not (cos,
    // sin). Filling 0.6 anticlockwise from 90 ends at 90 - 216 = -126 degrees, which points down
    // and to the left.
    const float end = glm::radians(origin + (clockwise ? 360 : -360) * amount);
    const Vec2 d = glm::normalize(poly.back() - poly[0]);
    EXPECT_NEAR(d.x, std::sin(end), 1e-4f) << amount;
    EXPECT_NEAR(d.y, std::cos(end), 1e-4f) << amount;
    // The first point after the centre lies on the ray where the fill starts.
    const Vec2 s = glm::normalize(poly[1] - poly[0]);
    EXPECT_NEAR(s.x, std::sin(glm::radians(origin)), 1e-4f);
  }
}

TEST(RadialFillEdges, NothingWhenEmptyAndNoMoreThanAFullTurn) {
  EXPECT_TRUE(engine::radialFillPolygon({0, 0, 10, 10}, 0, 0, true).empty());
  EXPECT_TRUE(engine::radialFillPolygon({0, 0, 10, 10}, -1, 0, true).empty());
  EXPECT_TRUE(engine::radialFillPolygon({0, 0, 0, 10}, 1, 0, true).empty());
  // An amount of 3 must give as many points as a full turn, so the outline does not go round more
  // than once.
  EXPECT_EQ(engine::radialFillPolygon({0, 0, 10, 10}, 3, 0, true).size(),
            engine::radialFillPolygon({0, 0, 10, 10}, 1, 0, true).size());
}

TEST(Pictures, PngRoundTripsAndUnreadableFilesReportWhy) {
  engine::PixelImage img;
  img.width = 3;
  img.height = 2;
  // Two rows of three pixels, four bytes each. The alpha values differ, and the blue pixel has
  // colour under an alpha of 0, so a round trip that dropped or multiplied in alpha would change
  // the bytes.
  img.rgba = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 0,
              10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 120};
  const fs::path dir = scratch("pictures");
  ASSERT_TRUE(engine::savePng(dir / "p.png", img));
  engine::PixelImage back;
  std::string error;
  ASSERT_TRUE(engine::loadImage(dir / "p.png", back, error)) << error;
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.rgba, img.rgba);
  EXPECT_EQ(back.pixel(1, 0), (engine::Color{0, 1, 0, 128 / 255.0f}));
  // Column 3 is just past the last column. It reads as transparent black and not as the first
  // pixel of the next row.
  EXPECT_EQ(back.pixel(3, 0), (engine::Color{0, 0, 0, 0}));
  EXPECT_FALSE(engine::loadImage(dir / "missing.png", back, error));
  EXPECT_FALSE(error.empty());
  // Saving does not create missing folders; it reports failure.
  EXPECT_FALSE(engine::savePng(dir / "no-such-folder" / "p.png", img));
  EXPECT_FALSE(engine::savePng(dir / "empty.png", engine::PixelImage{}));
}

TEST(Pictures, PicturesPastTheSizeLimitsAreRefusedBeforeDecoding) {
  const fs::path dir = scratch("picture-limits");
  engine::PixelImage wide;
  // One pixel past the allowed side but only one pixel high, so the picture is refused for its
  // side and not for its total size. Saving has no such limit, which is how the file can be made
  // here.
  wide.width = engine::kMaxPictureSide + 1;
  wide.height = 1;
  wide.rgba.assign(static_cast<size_t>(wide.width) * 4, 200);
  ASSERT_TRUE(engine::savePng(dir / "wide.png", wide));
  // A few dozen bytes that claim 8000 x 8000 pixels (256 MB once unpacked).
  const unsigned char bomb[] = {0x89, 'P',  'N', 'G', '\r', '\n', 0x1a, '\n', 0,    0, 0,
                                13,   'I',  'H', 'D', 'R',  0,    0,    0x1f, 0x40, 0, 0,
                                0x1f, 0x40, 8,   6,   0,    0,    0,    0,    0,    0, 0};
  std::ofstream(dir / "bomb.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(bomb), sizeof bomb);
  for (const char* name : {"wide.png", "bomb.png"}) {
    engine::PixelImage out;
    std::string error;
    EXPECT_FALSE(engine::loadImage(dir / name, out, error)) << name;
    // The wording is checked because a broken file would also fail to load for other reasons; this
    // message shows that the size was what stopped it.
    EXPECT_NE(error.find("is larger than allowed"), std::string::npos) << name << ": " << error;
    EXPECT_TRUE(out.rgba.empty());
  }
}

}  // namespace
