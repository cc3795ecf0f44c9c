// The crosshair's hit markers as a HUD holds them, built in code for the tests of the shots that
// show them (on the vehicle and on foot).
#pragma once

#include <optional>

#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/level/hud_feedback.h"

namespace testing_support {

struct HitMarkers {
  game::HitMarkerDisplay* display = nullptr;
  engine::Image* hit = nullptr;
  engine::Image* head = nullptr;
  engine::Image* kill = nullptr;
};

/// A "HitMarkers" object with the display and its three marker images (of `size` pixels, when
/// given), offered to the display as its onCreate would find them.
inline HitMarkers makeHitMarkers(engine::World& world, std::optional<engine::Vec2> size = {}) {
  engine::GameObject& hud = world.createObject("HitMarkers");
  hud.addComponent<engine::RectTransform>();
  HitMarkers m;
  m.display = &hud.addComponent<game::HitMarkerDisplay>();
  engine::Image** images[] = {&m.hit, &m.head, &m.kill};
  const char* names[] = {"Hit", "Head", "Kill"};
  for (int i = 0; i < 3; ++i) {
    engine::GameObject& marker = world.createObject(names[i], &hud.transform());
    auto& rect = marker.addComponent<engine::RectTransform>();
    if (size) rect.sizeDelta = *size;
    *images[i] = &marker.addComponent<engine::Image>();
  }
  m.display->hitMarker = m.hit;
  m.display->headMarker = m.head;
  m.display->killMarker = m.kill;
  m.display->onCreate();  // offers the marker now that its images are set
  return m;
}

}  // namespace testing_support
