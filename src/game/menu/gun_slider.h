// The gun strip of the main menu: the guns' models stand side by side on a strip inside a scroll
// view, filmed by a camera of their own. MainMenuSliderHandler glides the strip to the selected
// gun's slot and turns a swipe into a step of one gun; GunScalingInUI (one per model) shrinks a
// model the further it stands from the middle and makes the middle one the selected gun;
// GunStripSlot keeps a model where its slot of the scroll view is on screen. GunUISlider and
// GunUiSliderUpdate are simpler strip movers stepping in units of 3; SelectionCamMovemoment is
// an orbiting display camera.
#pragma once

#include <cstdint>

#include "engine/core/math.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "game/state/single_instance.h"

namespace engine {
class Camera;
class Input;
class RectTransform;
class ScrollRect;
class Transform;
}  // namespace engine

namespace game {

class MainMenuController;

class MainMenuSliderHandler final : public engine::Component,
                                    public SingleInstance<MainMenuSliderHandler> {
  LC_COMPONENT(MainMenuSliderHandler)

 public:
  enum class MoveDirection : int32_t { MovingLeft = 0, MovingRight = 1 };
  /// A swipe must move the pointer further than this many pixels to step the strip.
  static constexpr float kSwipePixels = 10;
  /// Only presses and releases above this share of the screen height count (the buttons are
  /// below).
  static constexpr float kLowestCountedHeight = 0.45f;
  /// The glide closes this share of the distance per second (times the frame time).
  static constexpr float kGlideRate = 10;

  static void describe(engine::ClassBuilder<MainMenuSliderHandler>& b);
  void onCreate() override;
  void onEnable() override;
  /// After every frame update: glide or follow the finger, then count a swipe.
  void onLateUpdate() override;

  /// The strip's local x: the anchored x of its rectangle when it has one (what the scroll view
  /// drags), else its transform's local x.
  float contentX() const;
  void setContentX(float x);

  engine::Ref<engine::ScrollRect> scrollRect;  // designer-set; not touched by the code
  engine::Ref<engine::GameObject> content;
  float moveOffset = -378;  // strip offset per gun slot, in the strip's local units
  int32_t selectedGun = 0;  // slot the strip glides to; not clamped

  // Read-only state of the last counted press and release.
  engine::Vec3 startContentPosition() const { return startContentPosition_; }
  engine::Vec3 endContentPosition() const { return endContentPosition_; }
  engine::Vec3 startMousePosition() const { return startMousePosition_; }
  engine::Vec3 endMousePosition() const { return endMousePosition_; }
  MoveDirection moveDirection() const { return moveDirection_; }

 private:
  void countSwipe(const engine::Input& input, MainMenuController& menu);
  engine::Vec3 contentWorldPosition() const;

  engine::Vec3 startContentPosition_{0}, endContentPosition_{0};
  engine::Vec3 startMousePosition_{0}, endMousePosition_{0};
  bool startAutoMove_ = false;  // cleared at each counted press; nothing reads it
  MoveDirection moveDirection_ = MoveDirection::MovingLeft;
};

/// What a projection through a strip's camera is made from: the camera, its transform's change
/// count, its field of view and clip planes, the screen's size and the point projected. Equal
/// (bit for bit) views give equal results, so the strip's parts project only when one changed.
struct StripView {
  engine::ComponentId camera;  // by id: a camera made later in a freed one's memory differs
  uint64_t cameraChanges = 0;
  float fieldOfView = 0, nearClipPlane = 0, farClipPlane = 0;
  int32_t screenWidth = 0, screenHeight = 0;
  engine::Vec3 point{0};

  /// The view of `point` through `camera` on `world`'s screen now.
  static StripView of(const engine::Camera& camera, const engine::Vec3& point);
  /// Bit for bit: a value that is not a number matches itself, -0 does not match 0.
  [[nodiscard]] bool same(const StripView& o) const;
};

/// Sizes one gun model by its place on screen and selects it when it stands in the middle.
class GunScalingInUI final : public engine::Component {
  LC_COMPONENT(GunScalingInUI)

 public:
  static void describe(engine::ClassBuilder<GunScalingInUI>& b);
  void onUpdate() override;

  /// The scale of a model at viewport x `v`: 1 in the middle, shrinking linearly towards both
  /// edges, `minSize` below 0.3 on the left and below 0.4 (or above 1) on the right.
  static float ScaleAt(float v, float minSize);
  /// A model is selected strictly between these viewport x.
  static constexpr float kMiddleFrom = 0.45f, kMiddleTo = 0.55f;

  int32_t currentGunNo = 0;
  engine::Ref<engine::Camera> gunCamera;
  float minSize = 0.1f;

  engine::Vec3 worldToScreenPoint() const { return worldToScreenPoint_; }
  engine::Vec3 viewerPortPosition() const { return viewerPortPosition_; }

 private:
  engine::Vec3 worldToScreenPoint_{0}, viewerPortPosition_{0};
  // What the two points were last projected from: a model standing still before an unchanged
  // camera projects to the same points (the strip rests most of the time).
  StripView projected_;
};

/// Keeps its object where `slot` (a rectangle of the strip's scroll view) is on screen, at
/// `distance` in front of `stripCamera`, so the 3D models move with the scroll view. `distance`
/// holds on a 720-unit-high layout; on other shapes (a tall portrait screen) the model goes
/// nearer or farther so it keeps its size to the slot, as the interface around it does.
class GunStripSlot final : public engine::Component {
  LC_COMPONENT(GunStripSlot)

 public:
  static void describe(engine::ClassBuilder<GunStripSlot>& b);
  void onStart() override { follow(); }
  void onLateUpdate() override { follow(); }
  void follow();

  engine::Ref<engine::RectTransform> slot;
  engine::Ref<engine::Camera> stripCamera;
  float distance = 6;

  /// The canvas's reference height the `distance` is set for.
  static constexpr float kReferenceHeight = 720;
  /// The distance for `distance` on a screen `screenHeight` pixels high whose canvas draws
  /// `pixelsPerUnit` (`distance` itself when either is unknown).
  [[nodiscard]] static float distanceFor(float distance, float screenHeight, float pixelsPerUnit);

 private:
  // The last placement: the view it was projected from, the parent it was under (with that
  // parent's change count) and the local position it gave. The same view under the same parent
  // gives the same local position, so the model is left as it stands instead of being written
  // again (a write makes every reader of its placement compute it again).
  StripView placedFrom_;
  engine::ComponentId placedUnder_;  // none without a parent
  uint64_t placedUnderChanges_ = 0;
  engine::Vec3 placedLocal_{0};
  bool placed_ = false;
};

/// The model a strip slot shows: a copy of `model` (a template) made its child when it is
/// created, on this object's layer. The strip takes each gun's look from its template, so a
/// better model needs only its template changed.
class GunStripModel final : public engine::Component {
  LC_COMPONENT(GunStripModel)

 public:
  static void describe(engine::ClassBuilder<GunStripModel>& b);
  void onCreate() override;

  engine::Ref<engine::GameObject> model;
  engine::GameObject* shown() const { return shown_.get(); }

 private:
  engine::Ref<engine::GameObject> shown_;
};

/// A strip mover that pans with the pointer and settles on multiples of 3 local units.
class GunUISlider final : public engine::Component {
  LC_COMPONENT(GunUISlider)

 public:
  static void describe(engine::ClassBuilder<GunUISlider>& b);
  void onUpdate() override;

  float turnSpeed = 4, panSpeed = 4, zoomSpeed = 4;
  bool isPanning() const { return isPanning_; }
  bool autoSet() const { return autoSet_; }

 private:
  engine::Vec3 mouseOrigin_{0}, mouseUp_{0};
  bool isPanning_ = false, isRotating_ = false, isZooming_ = false, move_ = false;
  bool autoSet_ = false;
};

/// A strip mover that steps by exactly 3 local units per swipe.
class GunUiSliderUpdate final : public engine::Component {
  LC_COMPONENT(GunUiSliderUpdate)

 public:
  static void describe(engine::ClassBuilder<GunUiSliderUpdate>& b);
  void onUpdate() override;

  float turnSpeed = 4, panSpeed = 4, zoomSpeed = 4;

 private:
  engine::Vec3 mouseOrigin_{0}, mouseUp_{0};
  bool move_ = false, autoSet_ = false;
};

/// An orbiting display camera: drifts slowly around `vehicleRoot`, and a one-finger swipe that
/// is not on the interface spins it.
class SelectionCamMovemoment final : public engine::Component {
  LC_COMPONENT(SelectionCamMovemoment)

 public:
  static void describe(engine::ClassBuilder<SelectionCamMovemoment>& b);
  void onUpdate() override;

  engine::Ref<engine::Transform> vehicleRoot;
  float cameraRotateSpeed = 5;
  int32_t uiChildCount = 0;           // unused
  float zoomValue = 0, x = 0, y = 0;  // x: degrees turned per frame
};

}  // namespace game
