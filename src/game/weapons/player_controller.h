// playercontroller: the on-foot player's body. Turns the movement axes into motion relative to
// the view (walk, run, crouch with a head-room check, jump, gravity, ladders), plays footstep,
// jump, landing and hurt sounds, drives the weapon and head rigs' animator parameters, lowers
// the camera when crouching, takes damage (zombie strikes, falls, any "Damage" message),
// regenerates, feeds the HUD's health and the pain overlay and starts the revive offer.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class Animator;
class AudioClip;
class AudioSource;
class CharacterController;
class RawImage;
class Text;
}  // namespace engine

namespace game {

class playerrotate;
class weaponselector;

class playercontroller final : public engine::Component {
  LC_COMPONENT(playercontroller)

 public:
  /// Length of the head-room ray of crouching and standing up.
  static constexpr float kHeadRoom = 2.2f;
  /// Least time between two landing sounds.
  static constexpr float kLandSoundSeconds = 0.8f;
  /// Seconds over which the pain overlay follows the health.
  static constexpr float kPainFadeSeconds = 0.5f;

  static void describe(engine::ClassBuilder<playercontroller>& b);
  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  void onDestroy() override;

  /// A hurt sound (when the hurt source is silent and the player alive), then the damage.
  void Damage(float damage);
  /// Flips crouching when nothing blocks the head room above.
  void crouchcheck();
  /// The revive: back to full health.
  void Revive();

  /// The HUD figure of a health value: tenths rounded half to even (72.5 -> 72, 73.5 -> 74).
  static float hudFigure(float hitpoints);
  /// Fall damage on landing after `airTime` seconds.
  static float fallDamage(float airTime, float falltreshold, float falldamage);

  // ---- read access for tests and the bot ----
  bool isGrounded() const;
  float airTime() const { return airTime_; }
  float painAlpha() const { return painAlpha_; }
  float damageTaken() const { return damageTaken_; }
  float regenerated() const { return regenerated_; }
  engine::Transform* referenceTransform() const { return reference.get(); }

  // ---- designer data and the fields other components read and write ----
  bool respondstoInput = true;
  engine::Ref<engine::Transform> mycamera;
  float jumpHeight = 2;
  float jumpinterval = 1.5f;
  float nextjump = 1.2f;
  float maxhitpoints = 1000;
  float hitpoints = 1000;
  float regen = 100;
  engine::Ref<engine::Text> healthtext;
  std::vector<engine::AudioClip*> hurtsounds;
  engine::Ref<engine::RawImage> painflashtexture;
  engine::Ref<engine::Transform> recoilCamera;
  float gravity = 20;
  float speed = 4;
  float normalspeed = 4;
  float runspeed = 8;
  float crouchspeed = 1;
  float crouchHeight = 1;
  bool crouching = false;
  float normalHeight = 2;
  float camerahighposition = 1.75f;
  float cameralowposition = 0.9f;
  float dampTime = 2;
  bool climbladder = false;
  engine::Vec3 ladderposition{0, 0, 0};
  engine::Vec3 ladderforward{0, 0, 1};
  engine::Vec3 climbdirection{0, 1, 0};
  float climbspeed = 2;
  bool canclimb = true;
  bool running = false;
  bool canrun = true;
  bool canrun2 = true;
  engine::Ref<engine::AudioSource> myAudioSource;
  engine::Ref<engine::AudioSource> myAudioSource2;
  engine::AudioClip* walkloop = nullptr;
  engine::AudioClip* runloop = nullptr;
  engine::AudioClip* crouchloop = nullptr;
  engine::AudioClip* climbloop = nullptr;
  engine::AudioClip* jumpclip = nullptr;
  engine::AudioClip* landclip = nullptr;
  float falldamage = 0;
  float falltreshold = 2;
  engine::Ref<engine::Transform> weaponroot;
  engine::Ref<engine::Transform> head;
  engine::LayerMask mask;

 private:
  void climb(float v);
  void walk(float h, float v);
  void stance();
  void jump();
  void footsteps(bool moving);
  void land(bool grounded);
  void death();
  void updateHud();
  void setAnimators(bool grounded, float localSpeed, bool jumped, float dt);
  void playLoop(engine::AudioClip* clip);

  engine::Ref<engine::Transform> reference;
  engine::Ref<engine::Animator> weaponanimator;
  engine::Ref<engine::Animator> headanimator;
  engine::Ref<engine::CharacterController> controller;
  engine::Ref<playerrotate> rotatescript;
  engine::Ref<weaponselector> inventory;
  engine::Vec3 forward_{0, 0, 1};
  engine::Vec3 right_{1, 0, 0};
  engine::Vec3 moveDirection{0, 0, 0};
  engine::Vec3 localvelocity{0, 0, 0};
  engine::Vec3 targetVelocity{0, 0, 0};
  float cameranextposition = 1.75f;
  float airTime_ = 0;
  bool prevGrounded = false;
  bool jumped_ = false;
  float nextcheck = 0;
  float painAlpha_ = 0;
  float damageTaken_ = 0;
  float regenerated_ = 0;
};

}  // namespace game
