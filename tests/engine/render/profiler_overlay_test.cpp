// The frame profiler's overlay: its panel, rows and bars for a breakdown, and the renderer
// drawing it over the interface only while it is switched on.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/render.h"
#include "support/world_fixture.h"

namespace {

using engine::ProfileBreakdown;
using engine::UiDraw;

ProfileBreakdown sample() {
  ProfileBreakdown b;
  b.frames = 60;
  b.periodNs = 1'000'000'000;
  const auto row = [&](const char* name, const char* path, int depth, double msPerFrame) {
    engine::ProfileRow r;
    r.name = name;
    r.path = path;
    r.depth = depth;
    r.figures.count = 60;
    r.figures.totalNs = static_cast<int64_t>(msPerFrame * 1e6 * 60);
    r.figures.maxNs = static_cast<int64_t>(msPerFrame * 2e6);
    r.selfNs = r.figures.totalNs;
    b.rows.push_back(r);
  };
  row("frame", "frame", 0, 12.5);
  row("physics steps", "frame/physics steps", 1, 50.0);  // more than a frame: a full bar
  row("render", "frame/late frame/render", 2, 1000.0 / 120);
  row("tweens", "frame/after update/tweens", 2, 0.001);  // too small to show
  return b;
}

std::vector<const UiDraw*> texts(const std::vector<UiDraw>& draws) {
  std::vector<const UiDraw*> out;
  for (const UiDraw& d : draws)
    if (d.kind == UiDraw::Kind::Text) out.push_back(&d);
  return out;
}

TEST(ProfilerOverlay, APanelWithARowOfNameBarAndFiguresPerScope) {
  const std::vector<UiDraw> draws = engine::profilerOverlayDraws(sample(), 1280, 720);
  ASSERT_FALSE(draws.empty());
  const UiDraw& panel = draws.front();
  EXPECT_EQ(panel.kind, UiDraw::Kind::Quad);
  EXPECT_FLOAT_EQ(panel.rect.y + panel.rect.height, 720 - 8) << "at the top (origin bottom-left)";
  EXPECT_LT(panel.color.a, 1.0f);

  const auto labels = texts(draws);
  ASSERT_EQ(labels.size(), 1u + 2 * 3) << "a header, then name and figures of three rows";
  EXPECT_NE(labels[0]->text.find("60 frames"), std::string::npos) << labels[0]->text;
  EXPECT_NE(labels[0]->text.find("12.50 ms per frame"), std::string::npos) << labels[0]->text;
  EXPECT_EQ(labels[1]->text, "frame");
  EXPECT_EQ(labels[2]->text, "12.500 ms  max 25.00");
  EXPECT_EQ(labels[5]->text, "render");
  EXPECT_GT(labels[5]->rect.x, labels[1]->rect.x) << "nested scopes are indented";
  for (const UiDraw* t : labels) EXPECT_NE(t->text, "tweens");

  // Bars: a track and a fill per row; the fill is the share of a 60 Hz frame, at most full.
  std::vector<float> fills;
  float track = 0;
  for (size_t i = 1; i < draws.size(); ++i)
    if (draws[i].kind == UiDraw::Kind::Quad) {
      if (draws[i].color.a < 0.5f)
        track = draws[i].rect.width;
      else
        fills.push_back(draws[i].rect.width);
    }
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_NEAR(fills[0], track * 0.75f, 0.01f);
  EXPECT_FLOAT_EQ(fills[1], track);
  EXPECT_NEAR(fills[2], track * 0.5f, 0.01f);

  // Twice the height: twice the size; no screen, no panel.
  const std::vector<UiDraw> big = engine::profilerOverlayDraws(sample(), 2560, 1440);
  EXPECT_FLOAT_EQ(big.front().rect.height, 2 * panel.rect.height);
  EXPECT_TRUE(engine::profilerOverlayDraws(sample(), 0, 0).empty());
  // Before the first second is over the panel says so.
  const std::vector<UiDraw> early = engine::profilerOverlayDraws({}, 1280, 720);
  const auto waiting = texts(early);  // pointers into `early`, which must outlive them
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_NE(waiting[0]->text.find("measuring"), std::string::npos);
}

class OverlayInRenderer : public testing_support::WorldFixture {};

TEST_F(OverlayInRenderer, DrawnOverTheInterfaceOnlyWhileOn) {
  world->service<engine::Screen>() = {1280, 720};
  engine::Renderer& renderer = engine::Renderer::of(*world);
  // Every reading of the clock is 0.1 ms later, so every scope shows; every frame completes a
  // window.
  int64_t ns = 0;
  world->profiler().setClock([](void* t) { return *static_cast<int64_t*>(t) += 100'000; }, &ns);
  world->profiler().setWindowNs(1);
  frames(3);
  renderer.render();
  EXPECT_EQ(renderer.stats().uiDraws, 0);
  renderer.setProfilerOverlay(true);
  renderer.render();
  const int shown = renderer.stats().uiDraws;
  EXPECT_GT(shown, 2 + 3 * 5) << "the panel, its header and at least five rows";
  EXPECT_NE(world->profiler().lastWindow().find("frame/late frame/render"), nullptr);
  renderer.setProfilerOverlay(false);
  renderer.render();
  EXPECT_EQ(renderer.stats().uiDraws, 0);
}

}  // namespace
