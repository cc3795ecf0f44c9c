// The frame's list of interface draws: a draw added after `clear` is a default draw whatever
// stood in its place before (no text, picture or polygon carried over from the last frame).
#include <gtest/gtest.h>

#include "engine/render/render.h"

namespace {

using engine::UiDraw;

TEST(UiDrawList, ADrawAddedAfterClearStartsFromTheDefaults) {
  engine::UiDrawList list;
  UiDraw& text = list.add();
  text.kind = UiDraw::Kind::Text;
  text.text = "a label longer than a short string's buffer";
  text.fontSize = 40;
  text.anchor = engine::TextAlign::LowerRight;
  UiDraw& fan = list.add();
  fan.kind = UiDraw::Kind::Polygon;
  fan.polygon = {{0, 0}, {1, 0}, {1, 1}};
  fan.polygonUvs = {{0, 0}, {1, 0}, {1, 1}};
  fan.picture = "ui/some/picture/with/a/long/path.png";
  fan.color = {0.2f, 0.3f, 0.4f, 0.5f};
  fan.uv0 = {0.5f, 0.5f};
  ASSERT_EQ(list.size(), 2u);

  list.clear();
  EXPECT_TRUE(list.empty());
  const UiDraw fresh;
  for (int i = 0; i < 3; ++i) {
    const UiDraw& d = list.add();
    EXPECT_EQ(d.kind, fresh.kind) << i;
    EXPECT_TRUE(d.text.empty()) << i;
    EXPECT_TRUE(d.picture.empty()) << i;
    EXPECT_TRUE(d.polygon.empty()) << i;
    EXPECT_TRUE(d.polygonUvs.empty()) << i;
    EXPECT_EQ(d.fontSize, fresh.fontSize) << i;
    EXPECT_EQ(d.anchor, fresh.anchor) << i;
    EXPECT_EQ(d.color.a, fresh.color.a) << i;
    EXPECT_EQ(d.uv0, fresh.uv0) << i;
  }
  EXPECT_EQ(list.size(), 3u);
  list.pop();
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list.end() - list.begin(), 2);
}

}  // namespace
