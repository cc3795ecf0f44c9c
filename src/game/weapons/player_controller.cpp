/*
 * Moves the player's body and keeps its health, once a frame from onUpdate(). The view's yaw gives
 * the forward and right directions, climb() or walk() turns the axes into moveDirection (a
 * velocity), and a single Move() applies it. land() then compares the ground contact after the
 * move with that of the frame before. Damage() only lowers hitpoints; death() looks at them in the
 * next update, and the HUD and pain overlay follow at the end of each update. The order of these
 * steps matters, since airTime_, speed and the stance flags carry over from one frame to the next.
 */
#include "game/weapons/player_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/state/game_state.h"
#include "game/state/level_interfaces.h"
#include "game/weapons/camera_rotate.h"
#include "game/weapons/player_anim.h"
#include "game/weapons/weapon_selector.h"

namespace game {

LC_DEFINE_CLASS(playercontroller)

void playercontroller::describe(engine::ClassBuilder<playercontroller>& b) {
  using P = playercontroller;
  // speed, crouching, running and the ladder fields are not registered, being state that changes
  // during play. hitpoints may go below zero because Damage() does not stop there.
  b.field("respondstoInput", &P::respondstoInput)
      .field("mycamera", &P::mycamera)
      .field("jumpHeight", &P::jumpHeight)
      .range(0, 100)
      .field("jumpinterval", &P::jumpinterval)
      .range(0, 60)
      .field("nextjump", &P::nextjump)
      .field("maxhitpoints", &P::maxhitpoints)
      .positive()
      .atMost(1e9)
      .field("hitpoints", &P::hitpoints)
      .range(-1e9, 1e9)
      .field("regen", &P::regen)
      .range(0, 1e6)
      .field("healthtext", &P::healthtext)
      .field("hurtsounds", &P::hurtsounds)
      .maxCount(32)
      .field("painflashtexture", &P::painflashtexture)
      .field("recoilCamera", &P::recoilCamera)
      .field("gravity", &P::gravity)
      .range(0, 1000)
      .field("normalspeed", &P::normalspeed)
      .range(0, 100)
      .field("runspeed", &P::runspeed)
      .range(0, 100)
      .field("crouchspeed", &P::crouchspeed)
      .range(0, 100)
      .field("crouchHeight", &P::crouchHeight)
      .positive()
      .atMost(10)
      .field("normalHeight", &P::normalHeight)
      .positive()
      .atMost(10)
      .field("camerahighposition", &P::camerahighposition)
      .field("cameralowposition", &P::cameralowposition)
      .field("dampTime", &P::dampTime)
      .positive()
      .field("climbspeed", &P::climbspeed)
      .range(0, 100)
      .field("myAudioSource", &P::myAudioSource)
      .field("myAudioSource2", &P::myAudioSource2)
      .field("walkloop", &P::walkloop)
      .field("runloop", &P::runloop)
      .field("crouchloop", &P::crouchloop)
      .field("climbloop", &P::climbloop)
      .field("jumpclip", &P::jumpclip)
      .field("landclip", &P::landclip)
      .field("falldamage", &P::falldamage)
      .range(0, 1e6)
      .field("falltreshold", &P::falltreshold)
      .range(0, 3600)
      .field("weaponroot", &P::weaponroot)
      .field("head", &P::head)
      .field("mask", &P::mask)
      .message("Damage", &P::Damage)
      .method("Revive", &P::Revive);
}

// Health of 5 or less already reads as 0 (0.5 rounds to 0) while death() still counts the player
// as alive.
float playercontroller::hudFigure(float hitpoints) {
  return std::nearbyint(hitpoints / 10);  // the default rounding mode: halves to even
}

// The whole time in the air counts, not just the part over the threshold: with a threshold of 2
// and falldamage 10, 3 seconds cost 60 and exactly 2 seconds cost nothing.
float playercontroller::fallDamage(float airTime, float falltreshold, float falldamage) {
  return airTime > falltreshold ? airTime * falldamage * 2 : 0;
}

bool playercontroller::isGrounded() const {
  const engine::CharacterController* c = controller.get();
  return c && c->isGrounded();
}

void playercontroller::onCreate() {
  // A separate object that carries only the camera's yaw. It is not part of the player's own
  // object, so onDestroy() has to remove it.
  engine::GameObject& ref = world().createObject("PlayerReference");
  reference = &ref.transform();
  if (engine::Transform* w = weaponroot.get())
    weaponanimator = w->gameObject().getComponent<engine::Animator>();
  if (engine::Transform* h = head.get())
    headanimator = h->gameObject().getComponent<engine::Animator>();
  controller = getComponent<engine::CharacterController>();
  rotatescript = getComponent<playerrotate>();
  inventory = getComponent<weaponselector>();
  GameObjectsContainer::WithInstance(world(), [&](GameObjectsContainer& r) {
    r.player = &gameObject();
    if (engine::Transform* cam = mycamera.get())
      r.playerCamera = cam->gameObject().getComponent<engine::Camera>();
  });
}

void playercontroller::onDestroy() {
  if (engine::Transform* r = reference.get()) world().destroy(r->gameObject());
}

void playercontroller::onStart() {
  speed = normalspeed;
  painAlpha_ = 0;
  if (engine::RawImage* pain = painflashtexture.get()) pain->color.a = 0;
  cameranextposition = camerahighposition;
  updateHud();
}

void playercontroller::onUpdate() {
  const float dt = world().time().deltaTime();
  engine::Input& input = engine::Input::of(world());
  if (engine::Transform* cam = mycamera.get(); cam && reference) {
    // Leaving out the pitch keeps forward_ level, so looking down neither slows the walk nor
    // pushes into the ground. Without a camera, forward_ keeps its last value.
    reference->setRotation(engine::quatFromEuler({0, cam->eulerAngles().y, 0}));
    forward_ = reference->forward();
  }
  // A quarter turn of forward_ about the vertical axis: forward (0, 0, 1) gives right (1, 0, 0).
  right_ = {forward_.z, 0, -forward_.x};
  const float h = input.getAxisRaw("Horizontal");
  const float v = input.getAxisRaw("Vertical");
  engine::CharacterController* c = controller.get();
  localvelocity = c ? transform().inverseTransformDirection(c->velocity()) : engine::Vec3(0);
  // Cleared before walk() so that the animators see a jump for one frame only.
  jumped_ = false;
  const bool grounded = c && c->isGrounded();
  // A player standing on the ground walks even at a ladder, and so can step away from its foot.
  if (climbladder && !grounded && canclimb)
    climb(v);
  else
    walk(h, v);
  death();
  if (engine::Transform* cam = mycamera.get()) {
    engine::Vec3 p = cam->localPosition();
    // Covers 4 * dt of the remaining height: with 0.02 seconds, crouching takes the camera from
    // 1.75 to 1.682 in the first frame. Only y is changed.
    p.y = engine::lerpClamped(p.y, cameranextposition, 4 * dt);
    cam->setLocalPosition(p);
  }
  setAnimators(grounded, glm::length(localvelocity), jumped_, dt);
  if (c) c->Move(moveDirection * dt);
  // Asks for the ground contact again, because Move() may have changed it since `grounded` was
  // read.
  land(c && c->isGrounded());
  if (hitpoints < maxhitpoints) {
    const float gain = regen * dt;
    hitpoints += gain;
    regenerated_ += gain;
  }
  updateHud();
  // The overlay's opacity follows the missing health over half a second.
  const float target = std::clamp(1 - hitpoints / 1000, 0.0f, 1.0f);
  // At 750 hit points the target is 0.25; a frame of 0.02 seconds closes 0.04 of the gap, so the
  // opacity goes from 0 to 0.01.
  painAlpha_ += (target - painAlpha_) * std::clamp(dt / kPainFadeSeconds, 0.0f, 1.0f);
  if (engine::RawImage* pain = painflashtexture.get()) pain->color.a = painAlpha_;
}

void playercontroller::climb(float v) {
  if (weaponselector* inv = inventory.get()) inv->hideweapons = true;
  // Time on the ladder is not a fall, so a drop from it counts only from the moment of letting go.
  airTime_ = 0;
  crouching = false;
  const float local = speed > 0 ? glm::length(localvelocity) / speed : 0;
  if (local >= 0.1f)
    playLoop(climbloop);
  else if (engine::AudioSource* s = myAudioSource.get())
    s->Stop();
  const engine::Vec3 toLadder = ladderposition - transform().position();
  const float distance = glm::length(toLadder);
  // A unit pull toward the ladder. Within 0.05 it drops out, which avoids dividing by a distance
  // near zero and lets the player hang still when v is 0.
  const engine::Vec3 addVector = distance > 0.05f ? toLadder / distance : engine::Vec3(0);
  if (playerrotate* r = rotatescript.get()) {
    r->climbing = true;
    r->ladderforward = ladderforward;
  }
  const engine::Vec3 along = v * climbdirection;
  const float length = glm::length(along);
  const engine::Vec3 targetDirection = length > 1e-6f ? along / length : engine::Vec3(0);
  // Replaces y as well, so no falling speed is carried onto the ladder.
  moveDirection = (targetDirection + addVector) * climbspeed;
}

void playercontroller::walk(float h, float v) {
  engine::Input& input = engine::Input::of(world());
  const float dt = world().time().deltaTime();
  if (weaponselector* inv = inventory.get()) inv->hideweapons = false;
  if (playerrotate* r = rotatescript.get()) r->climbing = false;
  const engine::Vec3 wanted = h * right_ + v * forward_;
  const float length = glm::length(wanted);
  // Unit length, so walking diagonally is no faster than straight ahead. The threshold avoids
  // dividing by zero when no axis is pressed.
  targetVelocity = length > 1e-6f ? wanted / length : engine::Vec3(0);
  engine::CharacterController* c = controller.get();
  if (c && c->isGrounded()) {
    airTime_ = 0;
    // crouchcheck() comes before stance() so that the new height, camera target and flags apply in
    // the same frame.
    if (input.getButtonDown("Crouch")) crouchcheck();
    stance();
    jump();
    footsteps(speed > 0 && glm::length(localvelocity) / speed >= 0.1f);
  } else {
    airTime_ += dt;
    moveDirection.y -= gravity * dt;
    // Pushed forward in each airborne frame, so the wait for the next jump runs from the landing:
    // with an interval of 1.5, a landing at second 10 allows a jump after 11.5.
    nextjump = world().time().time() + jumpinterval;
    if (engine::AudioSource* s = myAudioSource.get()) s->Pause();
  }
  // Running needs real forward motion, measured from the controller, so pushing against a wall or
  // walking backwards does not start it.
  if (input.getButton("Fire2") && canrun && canrun2 && localvelocity.z > 0.5f) {
    running = true;
    speed = runspeed;
  } else {
    running = false;
    speed = crouching ? crouchspeed : normalspeed;
  }
  // Only x and z are replaced; y keeps what gravity, jump() and land() made of it.
  const engine::Vec3 horizontal = respondstoInput ? targetVelocity * speed : engine::Vec3(0);
  moveDirection.x = horizontal.x;
  moveDirection.z = horizontal.z;
}

void playercontroller::stance() {
  if (engine::CharacterController* c = controller.get()) {
    const float height = crouching ? crouchHeight : normalHeight;
    if (c->height != height) {
      c->height = height;
      // Half the height keeps the bottom of the capsule at the object's origin: 2 gives a center
      // of 1, and 1 gives 0.5. Changing the height alone would lift or sink the feet.
      c->center = {0, height / 2, 0};
    }
  }
  // Written in each grounded frame, which overrules a value another component set before. In the
  // air the last values stay.
  canrun = canrun2 = canclimb = !crouching;
  cameranextposition = crouching ? cameralowposition : camerahighposition;
}

void playercontroller::jump() {
  engine::Input& input = engine::Input::of(world());
  const float now = world().time().time();
  if (input.getButton("Jump") && now > nextjump) {
    nextjump = now + jumpinterval;
    // Used as a take-off speed, not a height: with gravity 20, a value of 8 rises about 1.6 (8 * 8
    // / 40).
    moveDirection.y = jumpHeight;
    if (engine::AudioSource* s = myAudioSource.get(); s && jumpclip && s->isActiveAndEnabled())
      s->PlayOneShot(jumpclip);
    jumped_ = true;
    if (crouching) crouchcheck();
  }
}

void playercontroller::playLoop(engine::AudioClip* clip) {
  engine::AudioSource* s = myAudioSource.get();
  if (!s || !clip || !s->isActiveAndEnabled()) return;
  if (s->clip != clip) s->setClip(clip);
  s->loop = true;
  // Resumes a paused loop where it stopped; Play() is then needed only if the source is still
  // silent.
  if (s->isPaused()) s->UnPause();
  if (!s->isPlaying()) s->Play();
}

void playercontroller::footsteps(bool moving) {
  engine::AudioSource* s = myAudioSource.get();
  if (!s) return;
  if (!moving) {
    s->Pause();
    return;
  }
  engine::AudioClip* current = s->clip;
  engine::AudioClip* next = walkloop;
  // Exact comparison works because walk() copies speed from these very fields. A source without a
  // clip begins with walkloop and changes to runloop or crouchloop in the next frame.
  if (speed == runspeed)
    next = current == walkloop || current == crouchloop ? runloop : current;
  else if (speed == crouchspeed)
    next = current == walkloop || current == runloop ? crouchloop : current;
  playLoop(next ? next : walkloop);
}

void playercontroller::crouchcheck() {
  engine::RaycastHit hit;
  // The ray blocks both directions of the change: under a low ceiling a crouched player stays
  // down. Only layers in mask count.
  if (engine::PhysicsWorld::of(world()).raycast(transform().position(), {0, 1, 0}, kHeadRoom, mask,
                                                hit))
    return;
  crouching = !crouching;
}

void playercontroller::land(bool grounded) {
  engine::AudioSource* second = myAudioSource2.get();
  const bool canPlay = second && second->isActiveAndEnabled();
  if (prevGrounded && !grounded && canPlay && jumpclip) second->PlayOneShot(jumpclip);
  if (!prevGrounded && grounded) {
    // airTime_ still holds the length of the fall, since walk() resets it only in the next
    // grounded frame.
    const float fall = fallDamage(airTime_, falltreshold, falldamage);
    if (fall > 0) Damage(fall);
    const float now = world().time().time();
    engine::AudioSource* first = myAudioSource.get();
    if ((!first || !first->isPlaying()) && now > nextcheck && canPlay && landclip)
      second->PlayOneShot(landclip);
    // Moved on by each landing, heard or not: of landings at seconds 10, 10.5 and 11 only the
    // first can sound, as the limit goes to 10.8 and then 11.3.
    nextcheck = now + kLandSoundSeconds;
    // Landing ends the fall: the ground takes the falling speed (a small push keeps contact).
    moveDirection.y = std::max(moveDirection.y, -1.0f);
  }
  prevGrounded = grounded;
}

void playercontroller::Damage(float damage) {
  // A NaN or infinity would stick in hitpoints, and no regeneration could bring it back.
  if (!std::isfinite(damage)) return;
  engine::AudioSource* first = myAudioSource.get();
  engine::AudioSource* second = myAudioSource2.get();
  const bool silent = !first || !first->isPlaying();
  // Two clips at least: the pick never repeats the clip played last (held at position 0).
  if (silent && hitpoints >= 0 && hurtsounds.size() >= 2 && second &&
      second->isActiveAndEnabled()) {
    const int32_t count = static_cast<int32_t>(hurtsounds.size());
    const int32_t i = world().random().range(1, count);
    engine::AudioClip* clip = hurtsounds[static_cast<size_t>(i)];
    second->pitch = 0.9f + 0.1f * world().random().value();
    if (clip) second->PlayOneShot(clip);
    // Swaps the chosen clip with the one at position 0. With A, B, C and i = 2, C plays and the
    // list becomes C, B, A, so the next pick is B or A.
    hurtsounds[static_cast<size_t>(i)] = hurtsounds[0];
    hurtsounds[0] = clip;
  }
  hitpoints -= damage;
  // Negative damage heals but is left out of the total.
  if (damage > 0) damageTaken_ += damage;
}

void playercontroller::death() {
  if (hitpoints > 0) return;
  auto* state = GameStateHandler::Instance(world());
  // The panel flag makes the offer start once, although this runs in each frame with no health
  // left.
  if (!state || state->isRevivePanelEnabled()) return;
  state->setRevivePanelEnabled(true);
  withInterface<LevelFlow>(world(), [](LevelFlow& flow) { flow.EnableRevivePannel(); });
  withInterface<HudDisplay>(world(), [](HudDisplay& hud) { hud.hideDamageOverlay(); });
}

void playercontroller::Revive() { hitpoints = maxhitpoints; }

void playercontroller::updateHud() {
  const float shown = hudFigure(hitpoints);
  const float full = hudFigure(maxhitpoints);
  withInterface<HudDisplay>(world(), [&](HudDisplay& hud) { hud.UpdateHealth(shown, full); });
}

void playercontroller::setAnimators(bool grounded, float localSpeed, bool jumped, float dt) {
  (void)dt;
  // Both rigs get the same values; one without an Animator is skipped.
  for (auto* ref : {&weaponanimator, &headanimator})
    if (engine::Animator* a = ref->get()) {
      a->SetBool(player_anim::kGrounded, grounded);
      a->SetFloat(player_anim::kSpeed, localSpeed, dampTime, 0.1f);
      a->SetBool(player_anim::kJump, jumped);
    }
}

}  // namespace game
