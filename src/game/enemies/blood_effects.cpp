/*
 * Drives the visuals around damage and death. A hit activates one hidden splash object; the fade
 * component restarts its fade and downward drift on activation and deactivates the object after
 * kHideAfter, which makes it available to a later hit. A separate component picks a body's leaning
 * animation when it is enabled. The last one declines the revive offer when its countdown ends,
 * but holds back while the pending reward code still names a revive.
 */
#include "game/enemies/blood_effects.h"

#include "engine/animation/animation.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "game/enemies/dead_body_anim.h"
#include "game/state/level_interfaces.h"
#include "game/state/player_prefs.h"
#include "game/state/single_instance.h"

LC_ENUM_NAMES(game::DeadAnimationChooser::DeathAnimationType, {"LeftRotate", 0}, {"RightRotate", 1})

namespace game {

LC_DEFINE_CLASS(BloodImagesHandler)
LC_DEFINE_CLASS(BloodImageFadeWithTime)
LC_DEFINE_CLASS(DeadAnimationChooser)
LC_DEFINE_CLASS(NoReviveOnAnimator)

void BloodImagesHandler::describe(engine::ClassBuilder<BloodImagesHandler>& b) {
  b.field("bloodImages", &BloodImagesHandler::bloodImages)
      .method("PlayerDamageTriggered", &BloodImagesHandler::PlayerDamageTriggered);
}

void BloodImagesHandler::PlayerDamageTriggered() {
  const auto hidden = [](const engine::Ref<engine::GameObject>& o) {
    // An empty reference does not count as hidden, so it is never picked.
    return o && !o->activeInHierarchy();
  };
  // With no hidden splash, the draws below would never end: show nothing.
  if (std::none_of(bloodImages.begin(), bloodImages.end(), hidden)) return;
  const int32_t count = static_cast<int32_t>(bloodImages.size());
  // Redraws until a hidden splash comes up, which gives each hidden one the same chance; with one
  // hidden out of four that takes four draws on average.
  int32_t i = world().random().range(0, count);
  while (!hidden(bloodImages[static_cast<size_t>(i)])) i = world().random().range(0, count);
  bloodImages[static_cast<size_t>(i)]->setActive(true);
}

void BloodImageFadeWithTime::describe(engine::ClassBuilder<BloodImageFadeWithTime>& b) {
  b.field("waitTime", &BloodImageFadeWithTime::waitTime)
      .range(0, 3600)
      .field("moveDownSpeed", &BloodImageFadeWithTime::moveDownSpeed)
      .atLeast(0);
}

void BloodImageFadeWithTime::onCreate() {
  bloodImage = getComponent<engine::SpriteRenderer>();
  // Taken once, so every reuse starts from the authored spot and not from where the last drift
  // ended.
  startPosition = transform().localPosition();
}

void BloodImageFadeWithTime::onEnable() {
  toggle_ = false;
  transform().setLocalPosition(startPosition);
  currentPos = startPosition;
  if (engine::SpriteRenderer* s = bloodImage.get()) s->color.a = 0;
  startRoutine(disableImage());
}

engine::Routine BloodImageFadeWithTime::disableImage() {
  co_await engine::waitSeconds(kHideAfter);
  gameObject().setActive(false);
}

void BloodImageFadeWithTime::onUpdate() {
  engine::SpriteRenderer* s = bloodImage.get();
  if (!s) return;
  imageAlphaColor = s->color;
  const float dt = world().time().deltaTime();
  // Fading in at 1.5 per second reaches full alpha after about 0.67 s; fading out at 1 per second
  // then ends at about 1.67 s, before the object is hidden at 2 s.
  imageAlphaColor.a += toggle_ ? -dt : dt * 1.5f;  // not clamped: below 0 draws nothing
  s->color = imageAlphaColor;
  if (imageAlphaColor.a >= 1 && !toggle_) toggle_ = true;
}

void BloodImageFadeWithTime::onFixedUpdate() {
  currentPos.y -= moveDownSpeed * world().time().deltaTime();
  transform().setLocalPosition(currentPos);
}

void DeadAnimationChooser::describe(engine::ClassBuilder<DeadAnimationChooser>& b) {
  b.field("deathAnimationType", &DeadAnimationChooser::deathAnimationType);
}

void DeadAnimationChooser::onEnable() {
  engine::Animator* a = getComponent<engine::Animator>();
  if (!a) return;
  if (deathAnimationType == DeathAnimationType::LeftRotate)
    a->SetTrigger(dead_body_anim::kLeftLean);
  if (deathAnimationType == DeathAnimationType::RightRotate)
    a->SetTrigger(dead_body_anim::kRightLean);
}

void NoReviveOnAnimator::describe(engine::ClassBuilder<NoReviveOnAnimator>& b) {
  b.message("NoReviveAfterTTime", &NoReviveOnAnimator::NoReviveAfterTTime);
}

void NoReviveOnAnimator::NoReviveAfterTTime() {
  if (PlayerPrefsHandler(world()).adWatched() == static_cast<int32_t>(RewardPurpose::Revive)) {
    startRoutine(DeclineAfterVideo());
    return;
  }
  withInterface<HudDisplay>(world(), [](HudDisplay& hud) { hud.NoReviveBtnClick(); });
}

engine::Routine NoReviveOnAnimator::DeclineAfterVideo() {
  engine::World* w = &world();
  // RewardedAdWatched clears the code and calls the receiver within one call, so when this wait
  // ends after a reward the receiver has already run.
  co_await engine::waitUntil([w] {
    return PlayerPrefsHandler(*w).adWatched() != static_cast<int32_t>(RewardPurpose::Revive);
  });
  // A revived player's panel is gone (and this routine with it); otherwise decline now.
  if (gameObject().activeInHierarchy())
    withInterface<HudDisplay>(world(), [](HudDisplay& hud) { hud.NoReviveBtnClick(); });
}

}  // namespace game
