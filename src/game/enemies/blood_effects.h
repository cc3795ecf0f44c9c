// The damage presentation: blood splashes on the player's view for every hit on the player, dead
// bodies that lean as they fall, and the end of the revive offer's countdown.
#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class SpriteRenderer;
}

namespace game {

class BloodImagesHandler final : public engine::Component {
  LC_COMPONENT(BloodImagesHandler)

 public:
  static void describe(engine::ClassBuilder<BloodImagesHandler>& b);
  /// Shows one more hidden splash, chosen at random; with every splash showing, nothing.
  void PlayerDamageTriggered();
  std::vector<engine::Ref<engine::GameObject>> bloodImages;
};

class BloodImageFadeWithTime final : public engine::Component {
  LC_COMPONENT(BloodImageFadeWithTime)

 public:
  static constexpr float kHideAfter = 2.0f;
  static void describe(engine::ClassBuilder<BloodImageFadeWithTime>& b);
  void onCreate() override;
  void onEnable() override;
  void onUpdate() override;
  void onFixedUpdate() override;

  /// Faded fully in: from now on it fades out.
  bool toggle() const { return toggle_; }

  float waitTime = 2;  // designer data, not read: the splash hides after kHideAfter
  float moveDownSpeed = 0.1f;

 private:
  engine::Routine disableImage();

  engine::Vec3 startPosition{0, 0, 0};
  engine::Ref<engine::SpriteRenderer> bloodImage;
  engine::Color imageAlphaColor;
  bool toggle_ = false;
  engine::Vec3 currentPos{0, 0, 0};
};

class DeadAnimationChooser final : public engine::Component {
  LC_COMPONENT(DeadAnimationChooser)

 public:
  enum class DeathAnimationType : int32_t { LeftRotate = 0, RightRotate = 1 };
  static void describe(engine::ClassBuilder<DeadAnimationChooser>& b);
  void onEnable() override;
  DeathAnimationType deathAnimationType = DeathAnimationType::LeftRotate;
};

class NoReviveOnAnimator final : public engine::Component {
  LC_COMPONENT(NoReviveOnAnimator)

 public:
  static void describe(engine::ClassBuilder<NoReviveOnAnimator>& b);
  /// The revive panel's countdown ran out: decline the revive as the button does. While the
  /// revive's video is on screen the decline waits for the video's end (a reward revives).
  void NoReviveAfterTTime();

 private:
  engine::Routine DeclineAfterVideo();
};

}  // namespace game
