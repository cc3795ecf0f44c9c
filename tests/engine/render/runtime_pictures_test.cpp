// Pictures made at run time: PNG bytes checked on their header before decoding, kept by name,
// and drawn by the interface; a replaced picture is drawn anew.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/runtime_pictures.h"
#include "gl_fixture.h"
#include "support/pictures.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

using testing_support::pngBytes;
using testing_support::solidPicture;

TEST(RuntimePictureDecoding, TheHeaderIsCheckedBeforeAnythingIsUnpacked) {
  const std::string good = pngBytes(solidPicture(4, 3, 10, 20, 30));
  // Each picture is one pixel over the limit on one side only, so width and height must each be
  // checked on their own.
  const std::string wide = pngBytes(solidPicture(1025, 1, 0, 0, 0));
  const std::string tall = pngBytes(solidPicture(1, 1025, 0, 0, 0));
  const engine::PictureLimits limits;  // 4 MiB, 1024 x 1024
  struct Row {
    std::string bytes, error;
  };
  // An empty error marks the one row that must decode. The 20-byte cut keeps the 8-byte PNG
  // signature but ends inside the header chunk, right after the width, so it fails as unreadable
  // rather than as not a PNG.
  const Row rows[] = {
      {good, ""},
      {wide, "1025 x 1 pixels, larger than 1024 x 1024"},
      {tall, "1 x 1025 pixels, larger than 1024 x 1024"},
      {"<html>not found</html>", "not a PNG picture"},
      {"", "not a PNG picture"},
      {good.substr(0, 20), "not a readable PNG picture"},
      {good.substr(0, good.size() / 2), "not a readable PNG picture"},
  };
  for (const Row& r : rows) {
    engine::PixelImage out;
    std::string error;
    const bool ok = engine::decodePng(r.bytes, limits, out, error);
    EXPECT_EQ(ok, r.error.empty()) << error;
    if (ok) {
      EXPECT_EQ(out.width, 4);
      EXPECT_EQ(out.height, 3);
      // The last column and row of the 4 x 3 picture; its blue of 30 must come back as exactly
      // 30/255.
      EXPECT_EQ(out.pixel(3, 2).b, 30.0f / 255.0f);
    } else {
      EXPECT_THAT(error, HasSubstr(r.error));
    }
  }
  engine::PixelImage out;
  std::string error;
  // Only the byte limit is lowered, to one less than the picture's size.
  EXPECT_FALSE(engine::decodePng(good, {.maxBytes = good.size() - 1}, out, error));
  EXPECT_EQ(error, "larger than " + std::to_string(good.size() - 1) + " bytes");
}

TEST(RuntimePictureStore, NamesPathsAndRevisions) {
  engine::RuntimePictures pictures;
  const std::string path = pictures.set("icon", solidPicture(1, 1, 1, 2, 3));
  EXPECT_EQ(path, "runtime:icon");
  ASSERT_NE(pictures.find(path), nullptr);
  EXPECT_EQ(pictures.find("icon"), nullptr) << "found by picture path only";
  const uint32_t first = pictures.revision(path);
  // A name that already has the prefix is not prefixed again, so this replaces the first picture
  // under the same path.
  EXPECT_EQ(pictures.set("runtime:icon", solidPicture(2, 2, 0, 0, 0)), path);
  EXPECT_GT(pictures.revision(path), first);
  EXPECT_EQ(pictures.find(path)->width, 2);
  pictures.remove(path);
  EXPECT_EQ(pictures.find(path), nullptr);
  EXPECT_EQ(pictures.revision(path), 0u);
}

class RuntimeDrawing : public render_testing::GlFixture {};

TEST_F(RuntimeDrawing, TheInterfaceDrawsThePictureAndRedrawsItWhenReplaced) {
  // The source asks for the same path on every draw, so a change of colour can only come from the
  // store.
  struct Source final : engine::UiDrawSource {
    void collectUiDraws(engine::World&, std::vector<engine::UiDraw>& out) override {
      engine::UiDraw d;
      d.rect = {40, 40, 100, 100};
      d.picture = "runtime:icon";
      out.push_back(d);
    }
  } ui;
  renderer().setUiSource(&ui);
  auto& pictures = engine::RuntimePictures::of(*world);
  // The rectangle spans 40 to 140 on both axes, so 90, 90 is its centre.
  auto at = [](const engine::PixelImage& img) { return render_testing::screenPixel(img, 90, 90); };
  pictures.set("icon", solidPicture(8, 8, 255, 0, 0));
  EXPECT_EQ(at(draw()).r, 1.0f);
  pictures.set("icon", solidPicture(8, 8, 0, 0, 255));
  const engine::Color blue = at(draw());
  // Blue alone would also pass for plain white; zero red rules that out, and the old red picture
  // too.
  EXPECT_EQ(blue.r, 0.0f);
  EXPECT_EQ(blue.b, 1.0f);
  pictures.remove("icon");
  const engine::Color plain = at(draw());
  EXPECT_EQ(plain.r, 1.0f) << "a picture that is gone draws plain (white) colour";
  EXPECT_EQ(plain.g, 1.0f);
  // The source is a local, so the renderer must let go of it before the test body ends.
  renderer().setUiSource(nullptr);
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

}  // namespace
