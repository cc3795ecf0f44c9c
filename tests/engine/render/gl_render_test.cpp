// Drawing through llvmpipe: per-instance colours inside one instanced draw, transparency order,
// pictures the right way up on sprites and the interface, missing pictures, the pictures of a
// loaded scene read before they show, point lights, the draws of a loaded scene prepared before
// they show.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/render.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/world_internal.h"
#include "gl_fixture.h"

#if __has_include("engine/ui/ui.h")
#include "engine/scene/world_internal.h"
#include "engine/ui/ui.h"
// Set only when the interface header is found; the hidden-image test below skips itself without
// it, while the rest of the tests build either way.
#define LC_TEST_HAS_UI 1
#endif

namespace {

using engine::Color;
using engine::PrimitiveType;
using engine::ShaderKind;
using engine::Vec3;
using render_testing::screenPixel;

namespace fs = std::filesystem;

// Compares red, green and blue and ignores alpha, so the alpha in an expected colour is never
// checked. The default tolerance of 0.02 is about five steps of an 8-bit channel.
bool near(const Color& a, const Color& b, float tolerance = 0.02f) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult pixelIs(const engine::PixelImage& img, float x, float y,
                                   const Color& want, float tolerance = 0.02f) {
  // x and y are screen coordinates as onScreen gives them, with y growing upwards: the interface
  // test finds the top row of its picture at y 220 and the bottom row at y 60.
  const Color c = screenPixel(img, x, y);
  if (near(c, want, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "pixel (" << x << ", " << y << ") is (" << c.r << ", " << c.g << ", " << c.b
         << "), expected (" << want.r << ", " << want.g << ", " << want.b << ")";
}

// A camera ten units back on z, looking at the origin over a black background with black ambient
// light. Whatever is not black in a picture was therefore put there by the test itself, which lets
// the tests compare single pixels with exact colours.
class Drawing : public render_testing::GlFixture {
 protected:
  void SetUp() override {
    GlFixture::SetUp();
    // A skip inside the base SetUp only returns from that function, so it has to be asked about
    // here, before the world is used.
    if (IsSkipped()) return;
    engine::GameObject& o = make("Camera");
    o.transform().setPosition({0, 0, -10});
    camera = &o.addComponent<engine::Camera>();
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = {0, 0, 0, 1};
    // Without this, lit surfaces out of reach of every lamp would not be black, as the point light
    // test expects them to be.
    engine::RenderSettings::of(*world).ambientColor = {0, 0, 0, 1};
  }
  // Returns the renderer rather than the object, since callers go on from it to the material, the
  // transform or the object to destroy.
  engine::MeshRenderer& thing(Vec3 at, PrimitiveType type, ShaderKind shader, Color color) {
    engine::GameObject& o = make("Thing");
    o.transform().setPosition(at);
    o.addComponent<engine::MeshFilter>().primitive = type;
    auto& r = o.addComponent<engine::MeshRenderer>();
    r.material().shader = shader;
    r.material().color = color;
    return r;
  }
  // Uses the camera as it stands at the call, so move the camera before drawing and before asking
  // for a point. It cannot be used once the camera's object is destroyed.
  Vec3 onScreen(Vec3 world) const { return camera->worldToScreenPoint(world); }
  /// A 2 x 2 picture: red top-left, green top-right, blue bottom-left, white bottom-right.
  std::string quadrantPicture() {
    const fs::path dir = fs::path(LC_TEST_BINARY_DIR) / "render" / "content" / "pictures";
    fs::create_directories(dir);
    engine::PixelImage p;
    p.width = p.height = 2;
    p.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_TRUE(engine::savePng(dir / "quadrants.png", p));
    // The root is the "content" folder, one above "pictures", because the path returned below is
    // relative to it.
    renderer().setContentRoot(dir.parent_path());
    return "pictures/quadrants.png";
  }
  // Made in SetUp and owned by the world; this is a plain pointer that dangles once its object is
  // destroyed.
  engine::Camera* camera = nullptr;
};

// Three boxes that differ only in colour and place must share one batch and still come out each in
// its own colour. The fourth sample, the origin, lies between them and must stay black, which
// shows that no instance was drawn at the wrong place.
TEST_F(Drawing, InstancesOfOneBatchKeepTheirOwnColourAndPlace) {
  thing({-2, 0, 0}, PrimitiveType::Box, ShaderKind::Unlit, {1, 0, 0, 1});
  thing({2, 0, 0}, PrimitiveType::Box, ShaderKind::Unlit, {0, 0, 1, 1});
  thing({0, 2, 0}, PrimitiveType::Box, ShaderKind::Unlit, {0, 1, 0, 1});
  const engine::PixelImage img = draw();
  // The counts describe the latest draw, so they are read before anything draws again.
  EXPECT_EQ(renderer().stats().meshBatches, 1);
  for (auto [at, want] :
       {std::pair{Vec3(-2, 0, 0), Color{1, 0, 0, 1}}, std::pair{Vec3(2, 0, 0), Color{0, 0, 1, 1}},
        std::pair{Vec3(0, 2, 0), Color{0, 1, 0, 1}}, std::pair{Vec3(0, 0, 0), Color{0, 0, 0, 1}}}) {
    const Vec3 s = onScreen(at);
    EXPECT_TRUE(pixelIs(img, s.x, s.y, want));
  }
}

TEST_F(Drawing, NoPixelOfTheFrameBeforeIsLeftWhateverTheFirstCameraClears) {
  // A frame whose first camera repaints every pixel (its sky around the meshes, or its colour)
  // clears no colour first; one that clears only depth, or nothing, still starts from black.
  struct Case {
    engine::CameraClearFlags clear;
    // False for the sky, whose colours are not checked: there it is enough that no pixel is left
    // black.
    bool black;  // every pixel off the box black
  };
  const Case cases[] = {{engine::CameraClearFlags::Skybox, false},
                        {engine::CameraClearFlags::SolidColor, true},
                        {engine::CameraClearFlags::Depth, true},
                        {engine::CameraClearFlags::Nothing, true}};
  thing({0, 0, 0}, PrimitiveType::Box, ShaderKind::Unlit, {0, 1, 0, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.clear));
    // Each case first fills the picture with red, so that anything the second draw fails to
    // repaint shows up as red.
    camera->clearFlags = engine::CameraClearFlags::SolidColor;
    camera->backgroundColor = {1, 0, 0, 1};
    const engine::PixelImage before = draw();
    // If the red had not reached the corner, finding no red later would prove nothing.
    ASSERT_TRUE(pixelIs(before, 1, 1, {1, 0, 0, 1}));
    camera->clearFlags = c.clear;
    // Black again before the draw under test, so the SolidColor case is expected to give black and
    // not the red of the frame before.
    camera->backgroundColor = {0, 0, 0, 1};
    const engine::PixelImage img = draw();
    const Vec3 box = onScreen({0, 0, 0});
    EXPECT_TRUE(pixelIs(img, box.x, box.y, {0, 1, 0, 1}));
    int red = 0, black = 0, other = 0;  // other: neither black nor the box's green
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const Color p = img.pixel(x, y);
        const bool green = p.g > 0.9f && p.r < 0.1f && p.b < 0.1f;
        red += p.r > 0.9f && p.g < 0.1f && p.b < 0.1f ? 1 : 0;
        black += p.r + p.g + p.b < 0.02f ? 1 : 0;
        // A leftover red pixel counts here too, as does any blend of colours; only black and the
        // green of the box are let through.
        other += !green && p.r + p.g + p.b >= 0.02f ? 1 : 0;
      }
    EXPECT_EQ(red, 0) << "pixels of the frame before";
    if (c.black)
      EXPECT_EQ(other, 0) << "pixels neither black nor the box";
    else
      EXPECT_EQ(black, 0) << "pixels the sky left unpainted";
  }
}

// Half-transparent quads give a different colour for each drawing order, so one pixel where they
// overlap tells which was drawn first.
TEST_F(Drawing, TransparentSurfacesBlendBackToFront) {
  // Made near first, so drawing in creation order would put the far one on top.
  thing({0, 0, 0}, PrimitiveType::Quad, ShaderKind::UnlitTransparent, {1, 0, 0, 0.5f})
      .transform()
      .setLocalScale({4, 4, 1});
  thing({0, 0, 3}, PrimitiveType::Quad, ShaderKind::UnlitTransparent, {0, 0, 1, 0.5f})
      .transform()
      .setLocalScale({12, 12, 1});
  const engine::PixelImage img = draw();
  const Vec3 centre = onScreen({0, 0, 0});
  // Over black, blue at half gives (0, 0, 0.5); red at half over that gives 0.5 red and 0.5 x 0.5
  // = 0.25 blue. The other order would give (0.25, 0, 0.5).
  EXPECT_TRUE(
      pixelIs(img, centre.x, centre.y, {0.5f, 0, 0.25f, 1}));  // blue at half, then red over it
  // Seen from z -10, the line to this point crosses z 0 at x = 4 x 10 / 13, about 3.1, outside the
  // red quad, which ends at 2. The blue one reaches x 6.
  const Vec3 blueOnly = onScreen({4, 0, 3});
  EXPECT_TRUE(pixelIs(img, blueOnly.x, blueOnly.y, {0, 0, 0.5f, 1}));
}

TEST_F(Drawing, PicturesShowTheRightWayUpOnSpritesMeshesAndTheInterface) {
  const std::string picture = quadrantPicture();
  // Hands the renderer one picture draw directly, so the test runs without the interface module.
  struct Source final : engine::UiDrawSource {
    std::string picture;
    void collectUiDraws(engine::World&, std::vector<engine::UiDraw>& out) override {
      engine::UiDraw d;
      d.rect = {40, 40, 200, 200};
      d.picture = picture;
      out.push_back(d);
    }
  } ui;
  ui.picture = picture;
  // The renderer is given the address of a local, so it has to be detached again before this test
  // returns.
  renderer().setUiSource(&ui);
  engine::GameObject& s = make("Sprite");
  s.transform().setPosition({-2.5f, 0, 0});
  auto& sprite = s.addComponent<engine::SpriteRenderer>();
  sprite.sprite = picture;
  sprite.size = {3, 3};
  auto& quad = thing({2.5f, 0, 0}, PrimitiveType::Quad, ShaderKind::UnlitTextured, {1, 1, 1, 1});
  quad.transform().setLocalScale({3, 3, 1});
  quad.material().texture = picture;
  const engine::PixelImage img = draw();
  renderer().setUiSource(nullptr);
  const Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1};
  // The sprite is centred at x -2.5 and the quad at 2.5, both 3 units wide. Each quarter is 1.5
  // wide, so an offset of 0.75 lands in the middle of one, away from the borders where colours may
  // mix.
  for (float cx : {-2.5f, 2.5f}) {
    EXPECT_TRUE(pixelIs(img, onScreen({cx - 0.75f, 0.75f, 0}).x, onScreen({cx - 0.75f, 0.75f, 0}).y,
                        red, 0.1f))
        << cx;
    EXPECT_TRUE(pixelIs(img, onScreen({cx + 0.75f, 0.75f, 0}).x, onScreen({cx + 0.75f, 0.75f, 0}).y,
                        green, 0.1f))
        << cx;
    EXPECT_TRUE(pixelIs(img, onScreen({cx - 0.75f, -0.75f, 0}).x,
                        onScreen({cx - 0.75f, -0.75f, 0}).y, blue, 0.1f))
        << cx;
    EXPECT_TRUE(pixelIs(img, onScreen({cx + 0.75f, -0.75f, 0}).x,
                        onScreen({cx + 0.75f, -0.75f, 0}).y, white, 0.1f))
        << cx;
  }
  // The rectangle starts at 40 and is 200 wide and high, so it ends at 240; these four points lie
  // 20 in from its edges. The top row of the picture is at the larger y.
  EXPECT_TRUE(pixelIs(img, 60, 220, red, 0.1f));
  EXPECT_TRUE(pixelIs(img, 220, 220, green, 0.1f));
  EXPECT_TRUE(pixelIs(img, 60, 60, blue, 0.1f));
  EXPECT_TRUE(pixelIs(img, 220, 60, white, 0.1f));
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
}

TEST_F(Drawing, AMissingPictureDrawsPlainColourWithOneError) {
  // None of the tests here creates this folder, so every picture looked up in it is missing.
  renderer().setContentRoot(fs::path(LC_TEST_BINARY_DIR) / "render" / "no-content");
  auto& r = thing({0, 0, 0}, PrimitiveType::Box, ShaderKind::Unlit, {0, 1, 0, 1});
  r.material().texture = "pictures/missing.png";
  // Two draws but one error expected below: a picture that could not be read must not be reported
  // again each frame.
  draw();
  const engine::PixelImage img = draw();
  const Vec3 s = onScreen({0, 0, 0});
  EXPECT_TRUE(pixelIs(img, s.x, s.y, {0, 1, 0, 1}));
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(capture->containsFragment("pictures/missing.png"));
}

TEST_F(Drawing, AHiddenImagesPictureIsReadWhenItsSceneLoadsNotWhenItFirstShows) {
#ifndef LC_TEST_HAS_UI
  GTEST_SKIP() << "images need the interface module, which is not in this build";
#else
  // A missing picture says when it is read: its error is logged then.
  renderer().setContentRoot(fs::path(LC_TEST_BINARY_DIR) / "render" / "no-content");
  // The callback builds the scene from prototypes and returns its roots; the objects in play are
  // made when the scene loads, which is why they are looked up again afterwards.
  engine::WorldInternal::registerScene(world->scenes(), "Hud", [](engine::World& w) {
    engine::GameObject& hud = w.createPrototype("Hud");
    hud.addComponent<engine::Canvas>();
    engine::GameObject& blood = w.createPrototype("Blood", &hud.transform());
    blood.addComponent<engine::Image>().sprite = "pictures/blood.png";
    blood.setActive(false);  // shown by a hit, later in play
    return std::vector<engine::GameObject*>{&hud};
  });
  ASSERT_TRUE(world->scenes().loadScene("Hud"));
  frames(1);  // the load is made at the end of this frame
  engine::GameObject* hud = world->find("Hud");
  ASSERT_NE(hud, nullptr);
  ASSERT_EQ(hud->transform().children().size(), 1u);
  engine::GameObject* blood = &hud->transform().children()[0]->gameObject();
  // Were the image active, drawing it would read the picture and the error would say nothing about
  // reading ahead.
  ASSERT_FALSE(blood->activeInHierarchy());
  draw();  // the first frame of the loaded scene reads only what it draws
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 0);
  draw();  // the frame after it reads the rest
  // The image is still inactive, so this error can only come from the reading ahead.
  EXPECT_EQ(capture->count(engine::LogLevel::Error), 1);
  EXPECT_TRUE(capture->containsFragment("pictures/blood.png")) << "read while still hidden";
#endif
}

TEST_F(Drawing, PicturesOutsideTheContentFolderAreNotOpened) {
  const std::string inside = quadrantPicture();  // sets the content folder
  const fs::path outside = fs::path(LC_TEST_BINARY_DIR) / "render" / "outside.png";
  engine::PixelImage red;
  red.width = red.height = 2;
  red.rgba.assign(16, 255);
  // Bytes 1 and 2 of each four-byte pixel become 0 (1 and 2, 5 and 6, and so on), which leaves red
  // and alpha at 255.
  for (size_t i = 1; i < 16; i += 4) red.rgba[i] = red.rgba[i + 1] = 0;
  // The file must really exist as a good picture; otherwise the errors below could come from a
  // missing file instead of from where it lies.
  ASSERT_TRUE(engine::savePng(outside, red));
  // Two ways out of the content folder: climbing with "..", and naming the full path, which does
  // not pass through the root at all.
  for (const std::string& path : {std::string("../outside.png"), outside.string()}) {
    SCOPED_TRACE(path);
    capture->clear();
    auto& r = thing({0, 0, 0}, PrimitiveType::Box, ShaderKind::UnlitTextured, {1, 1, 1, 1});
    r.material().texture = path;
    const engine::PixelImage img = draw();
    const Vec3 s = onScreen({0, 0, 0});
    EXPECT_TRUE(pixelIs(img, s.x, s.y, {1, 1, 1, 1})) << "plain white, not the red picture";
    EXPECT_EQ(capture->count(engine::LogLevel::Error), 1);
    EXPECT_TRUE(capture->containsFragment("render: picture \"" + path + "\" cannot be read"));
    // The box goes before the next path is tried, so that the pixel read next belongs to the new
    // box alone.
    world->destroyNow(r.gameObject());
  }
}

TEST_F(Drawing, APointLightLightsWhatIsInItsRangeOnly) {
  // The floor point under the lamp is 1 unit from it, well within the range of 3; the far point is
  // 8 across and 1 down, about 8.1 away.
  auto& floor = thing({0, -1, 0}, PrimitiveType::Plane, ShaderKind::Lit, {1, 1, 1, 1});
  floor.transform().setLocalScale({3, 1, 3});
  engine::GameObject& lamp = make("Lamp");
  lamp.transform().setPosition({-4, 0, 2});
  auto& light = lamp.addComponent<engine::Light>();
  light.type = engine::LightType::Point;
  light.range = 3;
  light.intensity = 1;
  light.color = {1, 0.5f, 0, 1};
  camera->transform().setPosition({0, 6, -8});
  camera->transform().setEulerAngles({40, 0, 0});
  const engine::PixelImage img = draw();
  const Vec3 under = onScreen({-4, -1, 2}), far = onScreen({4, -1, 2});
  const Color lit = screenPixel(img, under.x, under.y);
  EXPECT_GT(lit.r, 0.6f);
  // The lamp's green is half its red and the floor is white, so the lit pixel must keep that ratio
  // whatever its brightness.
  EXPECT_NEAR(lit.g, lit.r / 2, 0.05f) << "the light's colour";
  EXPECT_TRUE(pixelIs(img, far.x, far.y, {0, 0, 0, 1})) << "out of range, no sun, no ambient";
}

TEST_F(Drawing, WhatALoadedSceneMayDrawLaterIsCompiledBeforeItShowsAndLeavesNoMark) {
  // A scene whose muzzle flashes, blood sprite and sparks are hidden until play shows them.
  engine::WorldInternal::registerScene(world->scenes(), "Street", [](engine::World& w) {
    engine::GameObject& street = w.createPrototype("Street");
    auto& env = street.addComponent<engine::RenderEnvironment>();
    env.fogEnabled = true;
    engine::GameObject& eye = w.createPrototype("Eye", &street.transform());
    eye.transform().setPosition({0, 0, -6});
    eye.addComponent<engine::Camera>().clearFlags = engine::CameraClearFlags::Skybox;
    eye.setTag("MainCamera");
    engine::GameObject& wall = w.createPrototype("Wall", &street.transform());
    wall.addComponent<engine::MeshFilter>().primitive = PrimitiveType::Box;
    wall.addComponent<engine::MeshRenderer>().material().shader = ShaderKind::Lit;
    // Two lamps, so that showing them brings more than one point light into the frame, as checked
    // at the end.
    for (const float x : {-0.5f, 0.5f}) {
      engine::GameObject& flash = w.createPrototype("Flash", &street.transform());
      flash.transform().setPosition({x, 0, -1});
      auto& light = flash.addComponent<engine::Light>();
      light.type = engine::LightType::Point;
      light.range = 4;
      flash.setActive(false);
    }
    engine::GameObject& blood = w.createPrototype("Blood", &street.transform());
    blood.transform().setPosition({0, 0, -2});
    blood.addComponent<engine::SpriteRenderer>().size = {1, 1};
    blood.setActive(false);
    engine::GameObject& sparks = w.createPrototype("Sparks", &street.transform());
    sparks.transform().setPosition({0, 0, -2});
    sparks.addComponent<engine::ParticleSystem>().rateOverTime = 600;
    sparks.setActive(false);
    return std::vector<engine::GameObject*>{&street};
  });
  // Leaves the scene's own Eye as the camera that draws. The fixture's camera pointer and onScreen
  // are not to be used from here on.
  world->destroyNow(camera->gameObject());
  ASSERT_TRUE(world->scenes().loadScene("Street"));
  frames(1);  // the load is made at the end of this frame
  draw();     // the scene's first frame
  const engine::PixelImage preparing = draw();
  EXPECT_GT(renderer().stats().programsLinked, 0) << "the variants the lights need, linked now";
  const engine::PixelImage plain = draw();
  ASSERT_EQ(preparing.rgba.size(), plain.rgba.size());
  // Compared byte for byte: nothing in the scene moves between these two frames, so a difference
  // can only come from the preparation.
  EXPECT_TRUE(preparing.rgba == plain.rgba) << "the preparation left a mark on the picture";
  engine::GameObject* street = world->find("Street");
  ASSERT_NE(street, nullptr);
  for (engine::Transform* child : street->transform().children())
    child->gameObject().setActive(true);
  // The count covers one draw at a time, so it is added up after each frame in which a hidden
  // object could first appear.
  int linked = 0;
  for (int i = 0; i < 2; ++i) {  // the sparks start; each frame draws
    frames(1);
    linked += renderer().stats().programsLinked;
  }
  const engine::PixelImage shown = draw();
  linked += renderer().stats().programsLinked;
  EXPECT_GT(renderer().stats().pointLights, 1);
  EXPECT_GT(renderer().stats().particles, 0);
  EXPECT_GT(renderer().stats().sprites, 0);
  EXPECT_EQ(linked, 0) << "a program was linked in play";
  // Together with the three counts above, this shows that the hidden objects really were drawn;
  // without that, no linking would prove nothing.
  EXPECT_FALSE(shown.rgba == plain.rgba);
}

}  // namespace
