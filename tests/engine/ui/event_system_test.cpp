// The event system: clicks and tints, hit tests and pointer-over-interface, scroll views.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ui_fixture.h"

namespace {

using engine::Vec2;
using ui_testing::UiFixture;

// ---- buttons ---------------------------------------------------------------------------------

class Buttons : public UiFixture {
 public:
  Buttons() {
    engine::Canvas& canvas = makeCanvas();
    image = &makeImage("Play", canvas, {640, 360}, {200, 80});  // x 540..740, y 320..400
    image->color = {0.5f, 1, 1, 1};
    button = &image->gameObject().addComponent<engine::Button>();
    button->targetGraphic = image;
    button->onClick.addListener([this] { ++clicks; });
  }
  engine::Image* image;
  engine::Button* button;
  int clicks = 0;
};

struct ClickCase {
  const char* label;
  std::function<void(Buttons&)> steps;
  int clicks;
};

class ButtonClickCases : public Buttons, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClickCases, ClickOnlyWhenPressedAndReleasedOverAnInteractableButton) {
  GetParam().steps(*this);
  EXPECT_EQ(clicks, GetParam().clicks) << GetParam().label;
}

const Vec2 kOn{600, 350}, kOff{100, 100};

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonClickCases,
    ::testing::Values(
        ClickCase{"press and release over it",
                  [](Buttons& b) {
                    b.mouseDown(kOn);
                    b.mouseUp({700, 390});
                  },
                  1},
        ClickCase{"release elsewhere",
                  [](Buttons& b) {
                    b.mouseDown(kOn);
                    b.mouseUp(kOff);
                  },
                  0},
        ClickCase{"press elsewhere, release over it",
                  [](Buttons& b) {
                    b.mouseDown(kOff);
                    b.mouseUp(kOn);
                  },
                  0},
        ClickCase{"slide off and back before releasing",
                  [](Buttons& b) {
                    b.mouseDown(kOn);
                    b.mouseMove(kOff);
                    b.mouseMove(kOn);
                    b.mouseUp(kOn);
                  },
                  1},
        ClickCase{"not interactable",
                  [](Buttons& b) {
                    b.button->interactable = false;
                    b.mouseDown(kOn);
                    b.mouseUp(kOn);
                  },
                  0},
        ClickCase{"made not interactable while held",
                  [](Buttons& b) {
                    b.mouseDown(kOn);
                    b.button->interactable = false;
                    b.mouseUp(kOn);
                  },
                  0},
        ClickCase{"button disabled",
                  [](Buttons& b) {
                    b.button->setEnabled(false);
                    b.mouseDown(kOn);
                    b.mouseUp(kOn);
                  },
                  0},
        ClickCase{"covered by a later sibling",
                  [](Buttons& b) {
                    b.makeImage("Cover", *b.image->transform().parent(), {640, 360}, {50, 50});
                    b.mouseDown({640, 360});
                    b.mouseUp({640, 360});
                  },
                  0},
        ClickCase{"a finger tap",
                  [](Buttons& b) {
                    b.fingerDown(4, kOn);
                    b.fingerMove(4, {605, 352});
                    b.fingerUp(4, kOn);
                  },
                  1},
        ClickCase{"a canceled finger",
                  [](Buttons& b) {
                    b.fingerDown(4, kOn);
                    b.step(engine::TouchEvent{4, engine::TouchPhase::Canceled, kOn});
                  },
                  0}),
    [](const auto& info) {
      std::string n = info.param.label;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(Buttons, TintsTheTargetGraphicWhenHoveredPressedAndDisabled) {
  mouseMove(kOff);
  EXPECT_EQ(image->tint, button->normalColor);
  mouseMove(kOn);
  EXPECT_EQ(image->tint, button->highlightedColor) << "the mouse over it lights it up";
  EXPECT_TRUE(button->isHovered());
  mouseDown(kOn);
  EXPECT_EQ(image->tint, button->pressedColor);
  EXPECT_TRUE(button->isPressed());
  EXPECT_FLOAT_EQ(image->renderColor().r, 0.5f * button->pressedColor.r);
  mouseMove(kOff);  // still held, but not over it
  EXPECT_EQ(image->tint, button->normalColor);
  mouseMove(kOn);
  EXPECT_EQ(image->tint, button->pressedColor);
  mouseUp(kOn);
  EXPECT_EQ(image->tint, button->highlightedColor) << "released, the mouse is still over it";
  mouseMove(kOff);
  EXPECT_EQ(image->tint, button->normalColor);
  EXPECT_FALSE(button->isHovered());
  mouseMove(kOn);
  button->interactable = false;
  frames(1);
  EXPECT_EQ(image->tint, button->disabledColor) << "a disabled button does not light up";
}

// With nothing drawn the hover is not followed; shown again, the first frame finds what is
// under the pointer, even a pointer that has not moved over a button that appeared meanwhile.
TEST_F(Buttons, HoverIsFollowedOnlyWhileTheScreenIsShown) {
  auto& screen = world->service<engine::Screen>();
  mouseMove(kOn);
  ASSERT_TRUE(button->isHovered());
  screen.shown = false;
  frames(1);
  EXPECT_FALSE(button->isHovered()) << "no screen: the hovered button lets go";
  EXPECT_EQ(image->tint, button->normalColor);
  mouseMove({610, 355});
  EXPECT_FALSE(button->isHovered());
  mouseDown(kOn);
  mouseUp(kOn);
  EXPECT_EQ(clicks, 1) << "clicks do not depend on a screen";
  screen.shown = true;
  frames(1);
  EXPECT_TRUE(button->isHovered()) << "shown again: the still pointer is over it";
  EXPECT_EQ(image->tint, button->highlightedColor);
  image->gameObject().setActive(false);
  frames(1);
  image->gameObject().setActive(true);
  EXPECT_FALSE(button->isHovered()) << "a disabled button forgets the mouse";
  frames(1);
  EXPECT_TRUE(button->isHovered()) << "back under a pointer that did not move";
}

TEST_F(Buttons, AFingerNeverHoversAndADisabledButtonForgetsTheMouse) {
  fingerDown(3, kOn);
  EXPECT_EQ(image->tint, button->pressedColor);
  fingerUp(3, kOn);
  EXPECT_EQ(image->tint, button->normalColor) << "after a tap nothing stays lit";
  mouseMove(kOn);
  ASSERT_TRUE(button->isHovered());
  button->setEnabled(false);
  EXPECT_FALSE(button->isHovered());
  EXPECT_EQ(image->tint, button->normalColor);
}

TEST_F(Buttons, ACoveringImageThatIsNoRaycastTargetLetsClicksThrough) {
  engine::Image& label = makeImage("Label", *image->transform().parent(), {640, 360}, {50, 50});
  label.raycastTarget = false;
  mouseDown({640, 360});
  mouseUp({640, 360});
  EXPECT_EQ(clicks, 1);
}

// ---- hit tests and pointer-over-interface ----------------------------------------------------

TEST_F(UiFixture, RaycastPicksTheTopmostBySortingOrderThenDrawOrder) {
  engine::Canvas& high = makeCanvas("High", 5);
  engine::Canvas& low = makeCanvas("Low", 0);  // enabled later but sorted below
  engine::Image& onHigh = makeImage("A", high, {100, 100}, {100, 100});
  engine::Image& first = makeImage("B", low, {100, 100}, {100, 100});
  engine::Image& second = makeImage("C", low, {300, 100}, {100, 100});
  engine::Image& third = makeImage("D", low, {300, 100}, {100, 100});
  EXPECT_EQ(events.raycast({100, 100}), &onHigh);
  EXPECT_EQ(events.raycast({300, 100}), &third);
  third.transform().setAsFirstSibling();
  EXPECT_EQ(events.raycast({300, 100}), &second);
  high.sortingOrder = -1;
  EXPECT_EQ(events.raycast({100, 100}), &first);
  high.setEnabled(false);
  EXPECT_EQ(events.raycast({100, 100}), &first);
  low.gameObject().setActive(false);
  EXPECT_EQ(events.raycast({100, 100}), nullptr);
  high.setEnabled(true);
  EXPECT_EQ(events.raycast({100, 100}), &onHigh);
  const std::vector<engine::Canvas*> order = events.canvasesInDrawOrder();
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], &high);
}

// The hit test lays rectangles out from the canvas down; each rectangle's own screenRect() walks
// up to the canvas. Over a grid of points both must pick the same graphic: the last raycast
// target in draw order whose rectangle holds the point, inside the scroll view's rectangle for
// what lies under it. The hierarchy has what changes a rectangle on the way: a moved panel, an
// object without a rectangle in the chain, a shade that ignores the safe area, a nested canvas
// and content reaching out of a scroll view.
TEST_F(UiFixture, TheHitTestAgreesWithEachGraphicsScreenRectangle) {
  setScreen(2340, 1080, {132, 40, 2076, 1000});
  engine::Canvas& canvas = makeCanvas();
  auto& panel = makeRect("Panel", canvas, {0, 0}, {1, 1}, {0.5f, 0.5f}, {30, -20}, {-200, -100});
  panel.transform().setLocalPosition({15, 5, 0});
  auto& shade = makeRect("Shade", panel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  shade.ignoreSafeArea = true;
  shade.gameObject().addComponent<engine::Image>();
  engine::GameObject& row = make("Row", &panel.transform());  // no rectangle of its own
  makeImage("Button", row.transform(), {200, 150}, {120, 80});
  auto& view =
      makeRect("View", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 200});
  view.gameObject().addComponent<engine::Image>();  // its own graphic is not clipped by it
  view.gameObject().addComponent<engine::ScrollRect>();
  auto& content =
      makeRect("Content", view, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {-100, 0}, {2000, 120});
  content.gameObject().addComponent<engine::Image>();
  auto& inner = makeRect("Inner", panel, {1, 1}, {1, 1}, {1, 1}, {-40, -40}, {300, 300});
  inner.gameObject().addComponent<engine::Canvas>();  // nested: lays out as a plain rectangle
  makeImage("InInner", inner, {150, 150}, {100, 100});

  for (bool fit : {true, false}) {
    canvas.fitSafeArea = fit;
    const std::vector<engine::Graphic*> order = events.graphicsInDrawOrder(canvas);
    std::vector<int> hits(order.size(), 0);
    for (float y = 3; y < 1080; y += 37)
      for (float x = 5; x < 2340; x += 37) {
        engine::Graphic* expected = nullptr;
        for (size_t i = 0; i < order.size(); ++i) {
          const bool clipped = order[i]->transform().isChildOf(view.transform()) &&
                               order[i] != view.gameObject().getComponent<engine::Graphic>() &&
                               !view.screenRect().contains({x, y});
          if (!clipped && order[i]->rectTransform()->screenRect().contains({x, y})) {
            expected = order[i];
            ++hits[i];
          }
        }
        ASSERT_EQ(events.raycast({x, y}), expected) << "fit " << fit << " at " << x << ", " << y;
      }
    for (size_t i = 0; i < order.size(); ++i)
      EXPECT_GT(hits[i], 0) << order[i]->gameObject().name() << " is never on top, fit " << fit;
  }
}

TEST_F(UiFixture, PointerOverInterfaceForTheMouseAndForEachFinger) {
  engine::Canvas& canvas = makeCanvas();
  engine::Image& pause = makeImage("Pause", canvas, {1240, 680}, {60, 60});
  engine::Image& hidden = makeImage("Hidden", canvas, {100, 100}, {60, 60});
  hidden.gameObject().setActive(false);
  mouseMove({1240, 680});
  EXPECT_TRUE(events.isPointerOverUI());
  mouseMove({640, 360});
  EXPECT_FALSE(events.isPointerOverUI());
  mouseMove({100, 100});
  EXPECT_FALSE(events.isPointerOverUI());  // inactive objects are not hit
  pause.raycastTarget = false;
  mouseMove({1240, 680});
  EXPECT_FALSE(events.isPointerOverUI());
  pause.raycastTarget = true;

  fingerDown(1, {1240, 680});
  input.queue(engine::TouchEvent{2, engine::TouchPhase::Began, {640, 360}});
  frames(1);
  EXPECT_TRUE(events.isPointerOverUI(1));
  EXPECT_FALSE(events.isPointerOverUI(2));
  EXPECT_FALSE(events.isPointerOverUI(3));  // no such finger
  EXPECT_TRUE(events.isPointerOverUI());    // the first finger is the primary pointer
  fingerUp(1, {1240, 680});
  input.queue(engine::TouchEvent{2, engine::TouchPhase::Ended, {640, 360}});
  frames(2);
  // No finger down: nothing is over the interface, even where the last finger was.
  EXPECT_FALSE(events.isPointerOverUI());
  EXPECT_FALSE(events.isPointerOverUI(1));
}

// ---- scroll views ----------------------------------------------------------------------------

class Scrolling : public UiFixture {
 protected:
  Scrolling() {
    engine::Canvas& canvas = makeCanvas();
    // A 400 x 200 viewport at x 440..840, y 260..460, with a strip of content 2000 wide.
    engine::RectTransform& view =
        makeRect("View", canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 200});
    view.gameObject().addComponent<engine::Image>();
    content = &makeRect("Content", view, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {2000, 200});
    scroll = &view.gameObject().addComponent<engine::ScrollRect>();
    scroll->content = content;
    scroll->movementType = engine::MovementType::Unrestricted;
  }
  // Presses at `from` and moves by `step` for `n` frames without releasing.
  void dragBy(Vec2 from, Vec2 step, int n) {
    mouseDown(from);
    for (int i = 1; i <= n; ++i) mouseMove(from + step * static_cast<float>(i));
  }
  engine::RectTransform* content;
  engine::ScrollRect* scroll;
};

TEST_F(Scrolling, DraggingMovesTheContentOnItsAxisOnly) {
  dragBy({640, 360}, {-10, 3}, 30);
  EXPECT_TRUE(scroll->isDragging());
  // The drag starts once the pointer moved 10 pixels; the content follows it from there.
  EXPECT_FLOAT_EQ(content->anchoredPosition.x, -290);
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, 0);
  EXPECT_LT(scroll->velocity().x, -500);  // about 600 units per second
}

TEST_F(Scrolling, ReleasingKeepsTheVelocityAndDeceleratesByTheRatePerSecond) {
  dragBy({640, 360}, {-10, 0}, 30);
  mouseUp({340, 360});
  const float v0 = scroll->velocity().x;
  const float x0 = content->anchoredPosition.x;
  ASSERT_LT(v0, -500);
  frames(60);  // one second
  EXPECT_NEAR(scroll->velocity().x / v0, 0.135f, 1e-3f);
  EXPECT_LT(content->anchoredPosition.x, x0 - 100);  // it kept gliding the same way
  frames(600);
  EXPECT_EQ(scroll->velocity().x, 0);  // comes to rest
  const float rest = content->anchoredPosition.x;
  frames(10);
  EXPECT_EQ(content->anchoredPosition.x, rest);
}

TEST_F(Scrolling, DisablingStopsTheGlideAndDragging) {
  dragBy({640, 360}, {-10, 0}, 30);
  mouseUp({340, 360});
  frames(5);
  scroll->setEnabled(false);
  const float x = content->anchoredPosition.x;
  EXPECT_EQ(scroll->velocity(), Vec2(0, 0));
  frames(10);
  EXPECT_EQ(content->anchoredPosition.x, x);
  dragBy({640, 360}, {-10, 0}, 10);
  mouseUp({540, 360});
  EXPECT_EQ(content->anchoredPosition.x, x);
  // Disabling in the middle of a drag ends it as well.
  scroll->setEnabled(true);
  dragBy({640, 360}, {10, 0}, 5);
  const float during = content->anchoredPosition.x;
  EXPECT_GT(during, x);
  scroll->setEnabled(false);
  mouseMove({800, 360});
  EXPECT_EQ(content->anchoredPosition.x, during);
  EXPECT_FALSE(scroll->isDragging());
}

TEST_F(Scrolling, ClampedContentStopsAtTheEdgeAndElasticSpringsBack) {
  scroll->movementType = engine::MovementType::Clamped;
  dragBy({640, 360}, {10, 0}, 20);  // pulls the content's left edge into the view
  EXPECT_FLOAT_EQ(content->anchoredPosition.x, 0);
  mouseUp({840, 360});

  scroll->movementType = engine::MovementType::Elastic;
  dragBy({640, 360}, {10, 0}, 20);  // 190 units past the edge
  const float stretched = content->anchoredPosition.x;
  EXPECT_GT(stretched, 0);
  EXPECT_LT(stretched, 190);  // it resists being pulled past the edge
  mouseUp({840, 360});
  frames(60);
  EXPECT_NEAR(content->anchoredPosition.x, 0, 1e-3f);
  EXPECT_EQ(scroll->velocity().x, 0);
}

TEST_F(Scrolling, ADragThatStartsOnAButtonScrollsAndDoesNotClick) {
  engine::Image& item = makeImage("Item", *content, {300, 100}, {150, 150});
  auto& button = item.gameObject().addComponent<engine::Button>();
  int clicks = 0;
  button.onClick.addListener([&] { ++clicks; });
  const Vec2 onItem = content->screenRect().min + Vec2(300, 100);
  dragBy(onItem, {-10, 0}, 10);
  mouseUp(onItem + Vec2(-100, 0));
  EXPECT_EQ(clicks, 0);
  EXPECT_LT(content->anchoredPosition.x, -50);
  // A tap on it still clicks.
  const Vec2 now = content->screenRect().min + Vec2(300, 100);
  scroll->stopMovement();
  mouseDown(now);
  mouseUp(now);
  EXPECT_EQ(clicks, 1);
}

TEST_F(Scrolling, ContentOutsideTheViewportCannotBeHit) {
  engine::Image& far = makeImage("Far", *content, {600, 100}, {150, 150});
  const Vec2 p = far.rectTransform()->screenRect().center();  // on screen, right of the view
  ASSERT_GT(p.x, 840);
  EXPECT_EQ(events.raycast(p), nullptr);
  content->anchoredPosition.x = -400;  // scrolls it into view
  EXPECT_EQ(events.raycast(far.rectTransform()->screenRect().center()), &far);
}

}  // namespace
