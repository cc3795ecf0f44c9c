// The HUD's feedback beyond the rules: the crosshair's hit marker (a hit, a head hit, a kill),
// arrows at the screen's edge towards enemies outside the view, and a number counting down
// beside a dial (the revive offer's). None of it changes what happens in the level.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/level_interfaces.h"

namespace engine {
class ClassRegistry;
class Image;
class Text;
}  // namespace engine

namespace game {

class ZombieAiController;

/// Registers the classes of this file for content.
void registerHudFeedbackClasses(engine::ClassRegistry& registry);

/// The hit marker on the crosshair: one image per kind, shown when a shot hits and faded out
/// over `showSeconds` (real time, so it also fades while the game stands still). A new hit
/// replaces the marker shown; a kill's marker starts larger and settles.
class HitMarkerDisplay final : public engine::Component, public HitMarkers {
  LC_COMPONENT(HitMarkerDisplay)

 public:
  static void describe(engine::ClassBuilder<HitMarkerDisplay>& b);
  void onCreate() override;
  void onUpdate() override;
  void showHitMarker(HitMarkerKind kind) override;

  /// The marker shown now (its image active), if any.
  const engine::Image* shownMarker() const { return shown_.get(); }

  engine::Ref<engine::Image> hitMarker;
  engine::Ref<engine::Image> headMarker;
  engine::Ref<engine::Image> killMarker;
  float showSeconds = 0.3f;
  float killStartScale = 1.6f;  // the kill marker's size at first, times its designed size

 private:
  void place(float shownFor);

  engine::Ref<engine::Image> shown_;
  engine::Vec2 shownSize_{0, 0};  // the designed size of the marker shown
  engine::Color shownColor_;
  bool isKill_ = false;
  float remaining_ = 0;
};

/// Arrows at the edge of the screen pointing to the nearest live enemies outside the player
/// camera's view (within `range` metres), nearest first, one arrow per direction (enemies whose
/// arrows would sit together share the nearest one's): the horde coming round the side is seen
/// before it strikes.
class ThreatIndicators final : public engine::Component {
  LC_COMPONENT(ThreatIndicators)

 public:
  static void describe(engine::ClassBuilder<ThreatIndicators>& b);
  void onLateUpdate() override;

  /// Where an arrow goes for a direction in view space (x right, y up, z ahead): the point on
  /// the edge of `area` (canvas units, centred on 0) less `margin`, and its turn in degrees
  /// (0 points up, counter-clockwise). Nothing for a point inside the view.
  struct Placement {
    engine::Vec2 position{0, 0};
    float degrees = 0;
  };
  static bool placeArrow(const engine::Vec3& viewDirection, float tanHalfFovY, float aspect,
                         engine::Vec2 area, float margin, Placement& out);
  /// The enemies the arrows point at now, nearest first.
  const std::vector<engine::Ref<ZombieAiController>>& targets() const { return targets_; }

  /// Designer data: the arrow images (their number is the most shown at once), all anchored
  /// at the middle of this object's rectangle.
  std::vector<engine::Ref<engine::Image>> arrows;
  float range = 45;
  float margin = 70;  // canvas units between an arrow and the screen's edge

 private:
  struct Seen {
    float distance;
    ZombieAiController* enemy;
    engine::Vec3 direction;
  };
  std::vector<engine::Ref<ZombieAiController>> targets_;
  // Kept from frame to frame so that a frame's arrows allocate nothing.
  std::vector<ZombieAiController*> enemies_;
  std::vector<Seen> seen_;
  std::vector<engine::Vec2> placed_;
};

/// Writes the whole seconds left on a dial that empties over `seconds` (its fill amount times
/// `seconds`, rounded up) into `label`: the revive offer's countdown as a number.
class CountdownLabel final : public engine::Component {
  LC_COMPONENT(CountdownLabel)

 public:
  static void describe(engine::ClassBuilder<CountdownLabel>& b);
  void onEnable() override { onLateUpdate(); }
  void onLateUpdate() override;

  engine::Ref<engine::Image> dial;
  engine::Ref<engine::Text> label;
  float seconds = 6;
};

}  // namespace game
