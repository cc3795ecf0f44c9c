// A world with input and the event system, helpers that build interface objects, and pointer
// and touch steps that each run one frame.
#pragma once

#include <string>

#include "engine/core/screen.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"
#include "support/world_fixture.h"

namespace ui_testing {

using engine::Vec2;

// Members are public so that tables of cases (lambdas) can drive the fixture.
class UiFixture : public testing_support::WorldFixture {
 public:
  UiFixture() : input(engine::Input::of(*world)), events(engine::EventSystem::of(*world)) {}

  void setScreen(int width, int height, engine::SafeArea safe = {}) {
    auto& s = world->service<engine::Screen>();
    s.width = width;
    s.height = height;
    s.safeArea = safe;
  }

  engine::Canvas& makeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
    engine::GameObject& o = make(name);
    o.addComponent<engine::RectTransform>();
    auto& c = o.addComponent<engine::Canvas>();
    c.sortingOrder = sortingOrder;
    return c;
  }

  engine::RectTransform& makeRect(const std::string& name, engine::Component& parent,
                                  Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position,
                                  Vec2 size) {
    engine::GameObject& o = make(name, &parent.transform());
    auto& rt = o.addComponent<engine::RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.pivot = pivot;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    return rt;
  }

  /// An image centred at `center` (canvas units from the parent's bottom-left corner).
  engine::Image& makeImage(const std::string& name, engine::Component& parent, Vec2 center,
                           Vec2 size) {
    auto& rt = makeRect(name, parent, {0, 0}, {0, 0}, {0.5f, 0.5f}, center, size);
    return rt.gameObject().addComponent<engine::Image>();
  }

  // Mouse steps (one frame each).
  void mouseDown(Vec2 p) { step(engine::PointerButtonEvent{0, true, p}); }
  void mouseMove(Vec2 p) { step(engine::PointerMoveEvent{p}); }
  void mouseUp(Vec2 p) { step(engine::PointerButtonEvent{0, false, p}); }
  // Touch steps (one frame each).
  void fingerDown(int id, Vec2 p) { step(engine::TouchEvent{id, engine::TouchPhase::Began, p}); }
  void fingerMove(int id, Vec2 p) { step(engine::TouchEvent{id, engine::TouchPhase::Moved, p}); }
  void fingerUp(int id, Vec2 p) { step(engine::TouchEvent{id, engine::TouchPhase::Ended, p}); }

  void step(engine::InputEvent e) {
    input.queue(std::move(e));
    frames(1);
  }

  engine::Input& input;
  engine::EventSystem& events;
};

}  // namespace ui_testing
