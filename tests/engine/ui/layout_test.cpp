// Canvas scaling, anchors and pivots, safe areas, fill amounts and loading from content.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/content/content_library.h"
#include "engine/reflect/engine_classes.h"
#include "ui_fixture.h"

namespace {

using engine::Rect;
using engine::Vec2;
using ui_testing::UiFixture;

// Compares the origin and the size separately, so a failure tells whether the rectangle moved or
// was resized. The label goes into each message because the table-driven tests share this helper.
void expectRect(const Rect& r, Rect want, const char* label) {
  EXPECT_NEAR(r.min.x, want.min.x, 1e-3f) << label;
  EXPECT_NEAR(r.min.y, want.min.y, 1e-3f) << label;
  EXPECT_NEAR(r.size.x, want.size.x, 1e-3f) << label;
  EXPECT_NEAR(r.size.y, want.size.y, 1e-3f) << label;
}

// One row of the scaling table: a screen size in pixels, the canvas settings, and the pixels per
// canvas unit they should give.
struct ScaleCase {
  int width, height;
  engine::ScreenMatchMode mode;
  float match;
  float scale;
};

class CanvasScale : public UiFixture, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CanvasScale, FollowsTheScreenByTheMatchSetting) {
  const ScaleCase& c = GetParam();
  setScreen(c.width, c.height);
  engine::Canvas& canvas = makeCanvas();
  canvas.screenMatchMode = c.mode;
  canvas.matchWidthOrHeight = c.match;
  EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-4f);
  // The root rectangle is in canvas units, so multiplying by the scale must give back the whole
  // screen. At 1024 x 768 the scale is 0.8 and the root is 1280 x 960.
  const Rect root = canvas.rootRect();
  EXPECT_NEAR(root.size.x * c.scale, static_cast<float>(c.width), 1e-2f);
  EXPECT_NEAR(root.size.y * c.scale, static_cast<float>(c.height), 1e-2f);
  // Expand takes the smaller of the two ratios, so neither side of the root drops below the
  // reference. The other modes may crop one side, so they skip this check.
  if (c.mode == engine::ScreenMatchMode::Expand) {
    // The whole reference layout is inside the area in both directions.
    EXPECT_GE(root.size.x, 1280 - 1e-2f);
    EXPECT_GE(root.size.y, 720 - 1e-2f);
  }
}

constexpr auto kExpand = engine::ScreenMatchMode::Expand;
constexpr auto kMatch = engine::ScreenMatchMode::MatchWidthOrHeight;
constexpr auto kShrink = engine::ScreenMatchMode::Shrink;

// The ratios are width / 1280 and height / 720. Expand uses the smaller, Shrink the larger. At
// match 0.5 the expected value is the geometric mean, sqrt(1.828125 * 1.5) = 1.655955, not the
// arithmetic mean of 1.664. Match 0 gives the pure width ratio and 1 the pure height ratio.
INSTANTIATE_TEST_SUITE_P(
    Screens, CanvasScale,
    ::testing::Values(
        ScaleCase{1280, 720, kExpand, 0.5f, 1.0f}, ScaleCase{1920, 1080, kExpand, 0.5f, 1.5f},
        ScaleCase{640, 360, kExpand, 0.5f, 0.5f},
        // 4:3, 21:9 and portrait keep the whole 1280 x 720 layout in view.
        ScaleCase{1024, 768, kExpand, 0.5f, 0.8f}, ScaleCase{2520, 1080, kExpand, 0.5f, 1.5f},
        ScaleCase{720, 1280, kExpand, 0.5f, 0.5625f},
        ScaleCase{2340, 1080, kShrink, 0.5f, 1.828125f},
        // A wide phone: between its width ratio (1.828) and height ratio (1.5).
        ScaleCase{2340, 1080, kMatch, 0.5f, 1.655955f},
        ScaleCase{2340, 1080, kMatch, 0.0f, 1.828125f}, ScaleCase{2340, 1080, kMatch, 1.0f, 1.5f},
        // Out-of-range match values are clamped.
        ScaleCase{2340, 1080, kMatch, 7.0f, 1.5f}));

// Inputs are in canvas units, with y pointing up from the bottom. The position places the pivot
// relative to the anchor, and the size is added to the span between the anchors, so a negative
// size on a stretched axis leaves margins.
struct AnchorCase {
  const char* label;
  Vec2 anchorMin, anchorMax, pivot, position, size;
  Rect pixels;  // expected on a 1920 x 1080 screen (scale 1.5)
};

class Anchors : public UiFixture, public ::testing::WithParamInterface<AnchorCase> {};

TEST_P(Anchors, GiveTheExpectedPixelRectangles) {
  setScreen(1920, 1080);
  engine::Canvas& canvas = makeCanvas();
  const AnchorCase& c = GetParam();
  engine::RectTransform& rt =
      makeRect("Widget", canvas, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size);
  expectRect(rt.screenRect(), c.pixels, c.label);
  // The same rectangle in canvas units: dividing the expected pixels by the scale avoids a second
  // column in the table.
  expectRect(rt.rect(), c.pixels.scaled(1 / 1.5f), c.label);
}

// The root is 1280 x 720 units here. Centred: (640 - 100) * 1.5 = 810. Top right: (1280 - 10 - 64)
// * 1.5 = 1809. Stretched: (1280 - 40) * 1.5 = 1860 wide, with 20 units left on each side. Pivot
// off centre: the pivot sits at x = 640, a quarter of 200 in from the left edge, so (640 - 50) *
// 1.5 = 885.
INSTANTIATE_TEST_SUITE_P(
    Cases, Anchors,
    ::testing::Values(
        AnchorCase{"centred",
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {0, 0},
                   {200, 100},
                   {{810, 465}, {300, 150}}},
        AnchorCase{
            "bottom left", {0, 0}, {0, 0}, {0, 0}, {20, 30}, {100, 50}, {{30, 45}, {150, 75}}},
        AnchorCase{"top right, pivot in its corner",
                   {1, 1},
                   {1, 1},
                   {1, 1},
                   {-10, -10},
                   {64, 64},
                   {{1809, 969}, {96, 96}}},
        AnchorCase{"stretched with margins",
                   {0, 0},
                   {1, 1},
                   {0.5f, 0.5f},
                   {0, 0},
                   {-40, -20},
                   {{30, 15}, {1860, 1050}}},
        AnchorCase{"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 80}, {{0, 960}, {1920, 120}}},
        AnchorCase{"pivot off centre",
                   {0.5f, 0},
                   {0.5f, 0},
                   {0.25f, 0},
                   {0, 10},
                   {200, 40},
                   {{885, 15}, {300, 60}}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names and needs them
      // unique, so labels must still differ after the replacement.
      std::string n = info.param.label;
      // The cast matters: std::isalnum is undefined for negative values, which a plain char can
      // hold.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(UiFixture, ChildrenFollowTheirParentsAndTheTransformOffset) {
  setScreen(1920, 1080);
  engine::Canvas& canvas = makeCanvas();
  auto& panel = makeRect("Panel", canvas, {0, 0}, {0, 0}, {0, 0}, {20, 30}, {100, 50});
  auto& badge = makeRect("Badge", panel, {1, 1}, {1, 1}, {0, 0}, {5, 5}, {10, 10});
  // The panel's top right corner is at (20 + 100, 30 + 50) = (120, 80), and the badge's offset of
  // 5 puts it at (125, 85).
  expectRect(badge.rect(), {{125, 85}, {10, 10}}, "badge");
  expectRect(badge.screenRect(), {{187.5f, 127.5f}, {15, 15}}, "badge px");
  // An object without a rectangle in between passes its parent's rectangle through.
  engine::GameObject& group = make("Group", &panel.transform());
  // Inner stretches over its nearest rectangle with no margins, so it must equal the panel's
  // rectangle although Group lies between them.
  auto& inner = makeRect("Inner", group.transform(), {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  expectRect(inner.rect(), {{20, 30}, {100, 50}}, "inner");
  // Moving the parent moves the child; so does the parent's local position (shakes use it).
  panel.anchoredPosition = {40, 30};
  panel.transform().setLocalPosition({0, 10, 0});
  // Both moves add up: 20 more in x from the anchored position, and 10 in y from the local
  // position.
  expectRect(badge.rect(), {{145, 95}, {10, 10}}, "badge moved");
  EXPECT_EQ(badge.canvas(), &canvas);
}

TEST_F(UiFixture, FitSafeAreaLaysChildrenInsideTheSafeArea) {
  // The safe area is given as x, y, width and height in pixels, so it runs from 132 to 132 + 2076
  // = 2208 across.
  setScreen(2340, 1080, {132, 0, 2076, 1080});
  engine::Canvas& canvas = makeCanvas();
  auto& corner = makeRect("BottomLeft", canvas, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
  auto& far = makeRect("TopRight", canvas, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100});
  EXPECT_NEAR(corner.screenRect().min.x, 0, 1e-3f);  // without the setting: the whole screen
  canvas.fitSafeArea = true;
  const float s = canvas.scaleFactor();
  // The reference layout fits the safe area: 2076 / 1280 = 1.62 across, 1080 / 720 = 1.5 up.
  EXPECT_NEAR(s, 1.5f, 1e-4f);
  // The origin shifts by the safe area's left edge in pixels, while sizes depend on the scale
  // alone.
  expectRect(corner.screenRect(), {{132, 0}, {100 * s, 100 * s}}, "bottom left");
  EXPECT_NEAR(far.screenRect().max().x, 2208, 1e-2f);
  EXPECT_NEAR(far.screenRect().max().y, 1080, 1e-2f);
  // Without a safe area set, the safe area is the whole screen.
  setScreen(2340, 1080);
  // The setting is still on here, so this shows that an empty safe area is read as the full screen
  // rather than as a rectangle of zero size.
  EXPECT_NEAR(corner.screenRect().min.x, 0, 1e-3f);
}

TEST_F(UiFixture, AShadeThatIgnoresTheSafeAreaCoversTheWholeScreen) {
  setScreen(2340, 1080, {132, 0, 2076, 1080});
  engine::Canvas& canvas = makeCanvas();
  canvas.fitSafeArea = true;
  auto& panel = makeRect("Panel", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto& shade = makeRect("Shade", panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  auto& button = makeRect("Button", panel, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
  // The shade's parent is itself held inside the safe area, so the shade has to be resolved
  // against the screen and not against the panel.
  shade.ignoreSafeArea = true;
  expectRect(shade.screenRect(), {{0, 0}, {2340, 1080}}, "the shade");
  EXPECT_NEAR(button.screenRect().min.x, 132, 1e-3f) << "the panel's button keeps to it";
  expectRect(panel.screenRect(), {{132, 0}, {2076, 1080}}, "the panel");
  canvas.fitSafeArea = false;  // without the safe area the setting changes nothing
  expectRect(shade.screenRect(), {{0, 0}, {2340, 1080}}, "no safe area");
  EXPECT_NEAR(button.screenRect().min.x, 0, 1e-3f);
}

TEST_F(UiFixture, BadReferenceResolutionFallsBackInsteadOfDividingByZero) {
  engine::Canvas& canvas = makeCanvas();
  // One zero and one negative side: neither can serve as a divisor, and the scale falls back to 1.
  canvas.referenceResolution = {0, -5};
  EXPECT_FLOAT_EQ(canvas.scaleFactor(), 1.0f);
  // The bad reference is still set, so both sides of the ratio are now unusable. Only a finite
  // result is required, not a particular one.
  setScreen(0, 0);
  EXPECT_TRUE(std::isfinite(canvas.scaleFactor()));
}

TEST_F(UiFixture, FillAmountIsClampedToTheUnitRange) {
  engine::Canvas& canvas = makeCanvas();
  engine::Image& bar = makeImage("Bar", canvas, {100, 100}, {200, 20});
  // NaN needs its own rule because it fails every ordered comparison, so a plain clamp could let
  // it through. It must come out as 0.
  const std::pair<float, float> cases[] = {{0.25f, 0.25f}, {-0.5f, 0}, {1.5f, 1},
                                           {1, 1},         {0, 0},     {std::nanf(""), 0}};
  for (const auto& [in, out] : cases) {
    bar.setFillAmount(in);
    EXPECT_FLOAT_EQ(bar.fillAmount(), out) << in;
  }
}

// ---- content ---------------------------------------------------------------------------------

// Counts the clicks a call list delivers.
class ClickCounter final : public engine::Component {
  LC_COMPONENT(ClickCounter)
 public:
  static void describe(engine::ClassBuilder<ClickCounter>& b) {
    // The string is what the call list in the scene file names under "method"; the two must match
    // for the click to arrive.
    b.method("Count", &ClickCounter::count);
  }
  void count() { ++clicks; }
  int clicks = 0;
};
LC_DEFINE_CLASS(ClickCounter)

TEST_F(UiFixture, AHudLoadedFromContentLaysOutAndClicks) {
  engine::ClassRegistry registry;
  engine::registerEngineClasses(registry);
  engine::registerUiClasses(registry);
  // The scene names this class, so it has to be registered before the project loads.
  registry.add<ClickCounter>();
  auto lib = std::make_shared<engine::ContentLibrary>(*world, registry, "/nonexistent-content");
  world->setService(lib);
  lib->addFile("build.json", R"({"scenes": ["Hud"]})");
  // The canvas matches height, giving 1080 / 720 = 1.5. "#pause" refers to the object by its id,
  // and here the button points at its own object. Pause sets no anchors or position and relies on
  // the defaults to put it mid-screen.
  lib->addFile("scenes/Hud.json", R"({"objects": [
    {"name": "Canvas", "components": [
       {"class": "RectTransform"},
       {"class": "Canvas", "sortingOrder": 2, "matchWidthOrHeight": 1}],
     "children": [
       {"name": "Health", "components": [
          {"class": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
           "anchoredPosition": [10, -10], "sizeDelta": [300, 24]},
          {"class": "Image", "type": "Filled", "fillMethod": "Radial360", "fillAmount": 3,
           "sprite": "hud/health_bar", "color": "#ff0000"}]},
       {"name": "Pause", "id": "pause", "components": [
          {"class": "RectTransform", "sizeDelta": [80, 80]},
          {"class": "Image"},
          {"class": "Text", "text": "II", "alignment": "MiddleCenter", "raycastTarget": false},
          {"class": "Button", "targetGraphic": "#pause",
           "onClick": [{"target": "#pause", "component": "ClickCounter", "method": "Count"}]},
          {"class": "ClickCounter"}]}]}
  ]})");
  ASSERT_TRUE(lib->loadProject());
  ASSERT_TRUE(world->scenes().loadScene("Hud"));
  frames(1);
  // The message is built only when the check fails, and then the list has a first entry to read.
  ASSERT_TRUE(lib->errors().empty()) << lib->errors().front().text();

  setScreen(1920, 1080);
  auto* health = world->find("Canvas/Health")->getComponent<engine::Image>();
  ASSERT_NE(health, nullptr);
  EXPECT_FLOAT_EQ(health->fillAmount(), 1);  // 3 in the file, clamped
  EXPECT_EQ(health->fillMethod, engine::FillMethod::Radial360);
  // Hung from the top left corner: x is 10 * 1.5 = 15, and y is (720 - 10 - 24) * 1.5 = 1029.
  expectRect(health->rectTransform()->screenRect(), {{15, 1029}, {450, 36}}, "health");

  engine::GameObject* pause = world->find("Canvas/Pause");
  auto* button = pause->getComponent<engine::Button>();
  // The file names an object, but the field holds a component: the reference resolves to the
  // object's Image, although a Text sits there too.
  EXPECT_EQ(button->targetGraphic.get(), pause->getComponent<engine::Image>());
  // Pause is 120 pixels square around the screen's centre, so press and release both land on it
  // and make one click.
  mouseDown({960, 540});
  mouseUp({960, 540});
  EXPECT_EQ(pause->getComponent<ClickCounter>()->clicks, 1);
}

}  // namespace
