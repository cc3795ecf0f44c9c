/*
 * Moves the menu's row of guns and turns the place where it rests into the selected gun. A swipe
 * changes the slot that MainMenuSliderHandler heads for, and its late update glides the content
 * there. GunStripSlot then holds each model over its slot on screen, and GunScalingInUI projects
 * that model, sizes it and reports the one in the middle to MainMenuController. The "SelectedGun"
 * setting is the shared starting point: it is read on enabling, while the pointer is held and when
 * a swipe ends. StripView lets the placing and the projecting be skipped while nothing they depend
 * on has changed.
 */
#include "game/menu/gun_slider.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/reflect/class_builder.h"
#include "engine/render/render.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/level/sound_manager.h"
#include "game/menu/main_menu.h"
#include "game/state/player_prefs.h"

// The numbers repeat the values MoveDirection has in the header, so a change there has to be made
// here too.
LC_ENUM_NAMES(game::MainMenuSliderHandler::MoveDirection, {"MovingLeft", 0}, {"MovingRight", 1})

namespace game {

// One line for each class that carries LC_COMPONENT in the header; StripView is a plain struct and
// needs none.
LC_DEFINE_CLASS(MainMenuSliderHandler)
LC_DEFINE_CLASS(GunScalingInUI)
LC_DEFINE_CLASS(GunStripSlot)
LC_DEFINE_CLASS(GunStripModel)
LC_DEFINE_CLASS(GunUISlider)
LC_DEFINE_CLASS(GunUiSliderUpdate)
LC_DEFINE_CLASS(SelectionCamMovemoment)

namespace {

// The z of 0 lets the pointer be subtracted from other points and passed straight to a camera's
// screenToViewportPoint.
engine::Vec3 pointer3(const engine::Input& input) {
  const engine::Vec2 p = input.mousePosition();
  return {p.x, p.y, 0};
}

}  // namespace

// The values are matched to StripView's fields by position, so their order has to follow the
// declaration. Swapping width and height, both int32_t, would compile without complaint.
StripView StripView::of(const engine::Camera& camera, const engine::Vec3& point) {
  const engine::Screen& screen = camera.world().service<engine::Screen>();
  return {camera.id(),         camera.transform().changeCount(),
          camera.fieldOfView,  camera.nearClipPlane,
          camera.farClipPlane, screen.width,
          screen.height,       point};
}

bool StripView::same(const StripView& o) const {
  return camera == o.camera && cameraChanges == o.cameraChanges &&
         engine::sameBits(fieldOfView, o.fieldOfView) &&
         engine::sameBits(nearClipPlane, o.nearClipPlane) &&
         engine::sameBits(farClipPlane, o.farClipPlane) && screenWidth == o.screenWidth &&
         screenHeight == o.screenHeight && engine::sameBits(point, o.point);
}

// ---- MainMenuSliderHandler -------------------------------------------------------------------

void MainMenuSliderHandler::describe(engine::ClassBuilder<MainMenuSliderHandler>& b) {
  using S = MainMenuSliderHandler;
  // A limit belongs to the field named just before it: the range here bounds moveOffset and leaves
  // selectedGun open.
  b.field("scrollRect", &S::scrollRect)
      .field("content", &S::content)
      .field("moveOffset", &S::moveOffset)
      .range(-100000, 100000)
      .field("selectedGun", &S::selectedGun);
}

void MainMenuSliderHandler::onCreate() { (void)claimInstance(); }

void MainMenuSliderHandler::onEnable() {
  // With nothing stored the strip starts at gun 0. With the default moveOffset of -378, gun 2 puts
  // the content at x = -756.
  selectedGun = world().settings().getInt("SelectedGun", 0);
  // The menu opens on the gun last chosen: the strip starts at its slot instead of gliding there
  // from the first gun (which would select every gun on the way for a moment).
  setContentX(moveOffset * static_cast<float>(selectedGun));
}

// Must read the same coordinate that setContentX writes, because the glide feeds one into the
// other. Without content it gives 0, and setContentX does nothing.
float MainMenuSliderHandler::contentX() const {
  const engine::GameObject* c = content.get();
  if (!c) return 0;
  if (const auto* rect = c->getComponent<engine::RectTransform>()) return rect->anchoredPosition.x;
  return c->transform().localPosition().x;
}

void MainMenuSliderHandler::setContentX(float x) {
  engine::GameObject* c = content.get();
  if (!c) return;
  if (auto* rect = c->getComponent<engine::RectTransform>()) {
    rect->anchoredPosition.x = x;
    return;
  }
  engine::Vec3 p = c->transform().localPosition();
  p.x = x;
  c->transform().setLocalPosition(p);
}

// The unit depends on the content: with a rectangle this is the centre of its screen rectangle in
// pixels, otherwise the transform's world position. Values of the two kinds can't be compared.
engine::Vec3 MainMenuSliderHandler::contentWorldPosition() const {
  const engine::GameObject* c = content.get();
  if (!c) return engine::Vec3{0};
  if (const auto* rect = c->getComponent<engine::RectTransform>()) {
    const engine::Vec2 centre = rect->screenRect().center();
    return {centre.x, centre.y, 0};
  }
  return c->transform().position();
}

void MainMenuSliderHandler::onLateUpdate() {
  const engine::Input& input = engine::Input::of(world());
  MainMenuController* menu = MainMenuController::Instance(world());
  // While the button is held the strip isn't glided, so it doesn't pull against the scroll view's
  // drag, and selectedGun falls back to the stored gun. The glide comes before countSwipe, so a
  // step counted in this frame starts to move the strip in a later one.
  if (input.getMouseButton(0)) {
    selectedGun = world().settings().getInt("SelectedGun", 0);
  } else {
    const float target = moveOffset * static_cast<float>(selectedGun);
    // At 60 frames per second the factor is about 0.167, so from 0 towards -378 the first frame
    // covers 63 units and later ones less and less. The clamp makes a frame longer than 0.1 s land
    // on the target instead of passing it.
    setContentX(engine::lerpClamped(contentX(), target, world().time().deltaTime() * kGlideRate));
  }
  if (!menu || menu->isTryMode()) return;  // the tutorial stages ignore swipes
  countSwipe(input, *menu);
}

void MainMenuSliderHandler::countSwipe(const engine::Input& input, MainMenuController& menu) {
  const engine::Vec3 pointer = pointer3(input);
  const engine::Screen& screen = world().service<engine::Screen>();
  // Without a UI camera the height is taken as a share of the screen: y = 540 of 1080 gives 0.5
  // and counts, y = 400 gives about 0.37 and does not. The max keeps a screen height of 0 from
  // dividing by zero.
  const float viewportY = menu.uiCamera
                              ? menu.uiCamera->screenToViewportPoint(pointer).y
                              : pointer.y / static_cast<float>(std::max(screen.height, 1));
  if (!(viewportY > kLowestCountedHeight)) return;
  if (input.getMouseButtonDown(0)) {
    startAutoMove_ = false;
    startMousePosition_ = pointer;
    startContentPosition_ = contentWorldPosition();
  }
  if (!input.getMouseButtonUp(0)) return;
  endMousePosition_ = pointer;
  endContentPosition_ = contentWorldPosition();
  // The step is counted from the stored gun and is one slot however long the swipe was.
  const int32_t stored = world().settings().getInt("SelectedGun", 0);
  const int32_t last = static_cast<int32_t>(menu.gunSpecifications.size()) - 1;
  // The flag governs the sound alone; callers clear it at the first gun for a step back and at the
  // last gun for a step on.
  auto step = [&](int32_t by, bool sounds) {
    selectedGun = stored;
    if (sounds)
      SoundManager::WithInstance(world(), [](SoundManager& s) { s.PlayerSound(s.gunChangeSound); });
    selectedGun += by;
  };
  // The threshold itself doesn't count: from a press at x = 300, a release at 310 changes nothing
  // and one at 311 steps to the previous gun. A shorter move leaves moveDirection_ as it was.
  if (endMousePosition_.x > startMousePosition_.x + kSwipePixels) {
    moveDirection_ = MoveDirection::MovingRight;  // the finger moved right: the previous gun
    step(-1, stored != 0);
  } else if (startMousePosition_.x > endMousePosition_.x + kSwipePixels) {
    moveDirection_ = MoveDirection::MovingLeft;  // the finger moved left: the next gun
    step(+1, stored != last);
  }
}

// ---- GunScalingInUI -----------------------------------------------------------------------------

void GunScalingInUI::describe(engine::ClassBuilder<GunScalingInUI>& b) {
  b.field("currentGunNo", &GunScalingInUI::currentGunNo)
      .atLeast(0)
      .field("gunCamera", &GunScalingInUI::gunCamera)
      .field("minSize", &GunScalingInUI::minSize)
      .range(0, 10);
}

// On the left, v = 0.35 gives 0.7, while v = 0.1 gives 0.2 and so minSize, as does a negative v.
// On the right, v = 0.7 gives 0.6 and v = 0.85 gives 0.3, which is under 0.4 and becomes minSize.
// The cut therefore comes at 0.15 on the left but already at 0.8 on the right.
float GunScalingInUI::ScaleAt(float v, float minSize) {
  if (v < 0.5f) {
    const float s = 2 * v;
    return s < 0.3f ? minSize : s;
  }
  if (v == 0.5f) return 1;
  const float s = std::fabs(2 * (v - 1));
  return s < 0.4f || s > 1 ? minSize : s;
}

void GunScalingInUI::onUpdate() {
  engine::Camera* camera = gunCamera.get();
  if (!camera) return;
  const StripView view = StripView::of(*camera, transform().position());
  // The projected points are kept in members because frames with an unchanged view go on using
  // them for the size and the selection below.
  if (!view.same(projected_)) {
    worldToScreenPoint_ = camera->worldToScreenPoint(view.point);
    viewerPortPosition_ = camera->screenToViewportPoint(worldToScreenPoint_);
    projected_ = view;
  }
  const float v = viewerPortPosition_.x;
  const float s = ScaleAt(v, minSize);
  // Written only when it changes: a write would make the model's placement (read above every
  // frame) be computed again.
  if (const engine::Vec3 scale{s, s, s}; !engine::sameBits(transform().localScale(), scale))
    transform().setLocalScale(scale);
  MainMenuController* menu = MainMenuController::Instance(world());
  if (!menu) return;
  // In try mode the place on screen selects nothing. On the level named by level3Tut its gun is
  // set every frame, and the slider is given the same number so that the strip glides to it; on
  // other levels the selection is left alone.
  if (menu->isTryMode()) {
    if (PlayerPrefsHandler(world()).CurrentLevel() != menu->level3Tut.levelNo) return;
    menu->setCurrentSelectedGun(menu->level3Tut.gunNo);
    MainMenuSliderHandler::WithInstance(
        world(), [menu](MainMenuSliderHandler& s) { s.selectedGun = menu->level3Tut.gunNo; });
    menu->UpdateUi();
  } else if (v > kMiddleFrom && v < kMiddleTo) {
    // Runs every frame while the model stands in the middle, not just on arrival. Neighbours must
    // be at least a tenth of the viewport apart, or two of them could claim the selection in one
    // frame.
    menu->setCurrentSelectedGun(currentGunNo);
    menu->UpdateUi();
  }
}

// ---- GunStripSlot -------------------------------------------------------------------------------

void GunStripSlot::describe(engine::ClassBuilder<GunStripSlot>& b) {
  b.field("slot", &GunStripSlot::slot)
      .field("stripCamera", &GunStripSlot::stripCamera)
      .field("distance", &GunStripSlot::distance)
      .positive()
      .atMost(1000);
}

// A distance of 6 on a screen 1440 pixels high at 2 pixels per unit stays 6, since 720 * 2 = 1440.
// At 1280 pixels and 1 pixel per unit it becomes about 10.67.
float GunStripSlot::distanceFor(float distance, float screenHeight, float pixelsPerUnit) {
  if (!(screenHeight > 0) || !(pixelsPerUnit > 0)) return distance;
  return distance * screenHeight / (kReferenceHeight * pixelsPerUnit);
}

void GunStripSlot::follow() {
  const engine::RectTransform* rect = slot.get();
  const engine::Camera* camera = stripCamera.get();
  if (!rect || !camera) return;
  // rect() and screenRect() from one layout: the chain to the canvas is walked once.
  const engine::Screen& screen = world().service<engine::Screen>();
  const engine::CanvasLayout layout(rect->canvas(), screen);
  const engine::Rect units = layout.rectOf(rect->transform());
  const engine::Rect px = layout.toScreen(units);
  // A slot with no height gives 0, which distanceFor takes as unknown and answers with the plain
  // distance.
  const float pixelsPerUnit = units.size.y > 0 ? px.size.y / units.size.y : 0;
  const float height = static_cast<float>(screen.height);
  const engine::Vec2 centre = px.center();
  const StripView view =
      StripView::of(*camera, {centre.x, centre.y, distanceFor(distance, height, pixelsPerUnit)});
  engine::Transform& t = transform();
  const engine::Transform* parent = t.parent();
  const engine::ComponentId parentId = parent ? parent->id() : engine::ComponentId{};
  const uint64_t parentChanges = parent ? parent->changeCount() : 0;
  // The model's own local position is part of the test, so a model moved by something else is put
  // back at its slot even when camera, slot and parent are unchanged.
  if (placed_ && view.same(placedFrom_) && parentId == placedUnder_ &&
      parentChanges == placedUnderChanges_ && engine::sameBits(t.localPosition(), placedLocal_))
    return;
  t.setPosition(camera->screenToWorldPoint(view.point));
  placedFrom_ = view;
  placedUnder_ = parentId;
  placedUnderChanges_ = parentChanges;
  // Read back after the write because the position was set in world space, while the next call
  // compares the local one.
  placedLocal_ = t.localPosition();
  placed_ = true;
}

// ---- GunStripModel ------------------------------------------------------------------------------

namespace {
void setLayerOfAll(engine::Transform& t, int layer) {
  t.gameObject().setLayer(layer);
  for (engine::Transform* child : t.children()) setLayerOfAll(*child, layer);
}
}  // namespace

void GunStripModel::describe(engine::ClassBuilder<GunStripModel>& b) {
  b.field("model", &GunStripModel::model);
}

// A second call keeps the existing copy. When no copy could be made, shown_ stays empty. The layer
// is taken once, so a later change of this object's layer doesn't reach the copy.
void GunStripModel::onCreate() {
  const engine::GameObject* original = model.get();
  if (!original || shown_) return;
  engine::GameObject* copy = world().instantiate(*original, &transform(), false);
  if (!copy) return;  // logged by the world
  // Only the strip's camera films the models, whatever layer the template was made on.
  setLayerOfAll(copy->transform(), gameObject().layer());
  shown_ = copy;
}

// ---- GunUISlider --------------------------------------------------------------------------------

void GunUISlider::describe(engine::ClassBuilder<GunUISlider>& b) {
  b.field("turnSpeed", &GunUISlider::turnSpeed)
      .field("panSpeed", &GunUISlider::panSpeed)
      .range(-1000, 1000)
      .field("zoomSpeed", &GunUISlider::zoomSpeed);
}

// A press starts panning and stops any settling, so the two don't move the strip against each
// other; the release records where the pointer ended and starts settling in the same update.
void GunUISlider::onUpdate() {
  const engine::Input& input = engine::Input::of(world());
  const engine::Vec3 pointer = pointer3(input);
  if (input.getMouseButtonDown(0)) {
    mouseOrigin_ = pointer;
    isPanning_ = true;
    autoSet_ = false;
  }
  if (input.getMouseButtonUp(0)) mouseUp_ = pointer;
  if (!input.getMouseButton(0)) isPanning_ = false;
  if (input.getMouseButtonUp(0)) autoSet_ = true;
  engine::Transform& t = transform();
  if (isPanning_) {
    const engine::Camera* camera = engine::Camera::main(world());
    const engine::Vec3 moved = pointer - mouseOrigin_;
    // The offset from the press sets a speed, not a place: with panSpeed 4, a pointer held a
    // quarter of the viewport away moves the strip 1 unit per second for as long as it is held.
    // Without a main camera the strip stays put.
    const float dx = camera ? camera->screenToViewportPoint(moved).x : 0;
    t.translate({dx * panSpeed * world().time().deltaTime(), 0, 0}, engine::Space::Self);
  }
  if (!autoSet_) return;
  engine::Vec3 p = t.localPosition();
  const int i = static_cast<int>(p.x);
  const float m = mouseUp_.x - mouseOrigin_.x;
  // Off a multiple of 3, the strip creeps 0.1 per frame. After a left swipe, x = -4.25 climbs to
  // -3.95, whose whole part is -3, and the last branch then takes it to -6. After a right swipe, x
  // falls until its whole part is a multiple of 3 and is set to exactly that.
  if (i % 3 != 0) {
    if (m < 0) p.x += 0.1f;
    if (m > 0) p.x -= 0.1f;
    t.setLocalPosition(p);
  } else if (m > 0) {
    p.x = static_cast<float>(i);
    t.setLocalPosition(p);
  } else if (mouseOrigin_.x > 0.5f && m < 0) {
    p.x = static_cast<float>(static_cast<int>(p.x - 3));
    t.setLocalPosition(p);
    // Settling has to end here, since the new place is again a multiple of 3 and the next frame
    // would take off another 3. The right-swipe branch writes the same value each time and can
    // stay on.
    autoSet_ = false;
  }
}

// ---- GunUiSliderUpdate --------------------------------------------------------------------------

void GunUiSliderUpdate::describe(engine::ClassBuilder<GunUiSliderUpdate>& b) {
  b.field("turnSpeed", &GunUiSliderUpdate::turnSpeed)
      .field("panSpeed", &GunUiSliderUpdate::panSpeed)
      .field("zoomSpeed", &GunUiSliderUpdate::zoomSpeed);
}

void GunUiSliderUpdate::onUpdate() {
  const engine::Input& input = engine::Input::of(world());
  if (input.getMouseButtonDown(0)) mouseOrigin_ = pointer3(input);
  // The step is taken when the swipe ends: measured before the release, from a press with no
  // release yet, it would step at the press and step back at the release.
  if (!input.getMouseButtonUp(0)) return;
  mouseUp_ = pointer3(input);
  const float m = mouseUp_.x - mouseOrigin_.x;
  if (m == 0) return;
  // Only the sign of the swipe counts: a press at x = 200 released at 350 gives -3, and so does
  // one released at 201. A tap without movement has already returned.
  const float step = m > 0 ? -3.0f : 3.0f;
  engine::Transform& t = transform();
  const engine::Vec3 w = t.position();
  const engine::Vec3 target{w.x + step, w.y, w.z};
  if (target != t.localPosition()) {
    t.setLocalPosition(target);
    mouseOrigin_ = engine::Vec3{0};
    mouseUp_ = engine::Vec3{0};
  }
}

// ---- SelectionCamMovemoment ---------------------------------------------------------------------

void SelectionCamMovemoment::describe(engine::ClassBuilder<SelectionCamMovemoment>& b) {
  using S = SelectionCamMovemoment;
  b.field("vehicleRoot", &S::vehicleRoot)
      .field("cameraRotateSpeed", &S::cameraRotateSpeed)
      .range(-1000, 1000)
      .field("uiChildCount", &S::uiChildCount)
      .field("zoomValue", &S::zoomValue)
      .field("x", &S::x)
      .field("y", &S::y);
}

void SelectionCamMovemoment::onUpdate() {
  const engine::Input& input = engine::Input::of(world());
  const float dt = world().time().deltaTime();
  const bool oneTouch = input.touchCount() == 1;
  const engine::Touch touch = oneTouch ? input.getTouch(0) : engine::Touch{};
  // With no touch, several touches or a finger on the interface, x eases to the idle drift, 5 *
  // 0.02 = 0.1 degrees per frame at the default speed, and the field of view eases to 60.
  if (!oneTouch || engine::EventSystem::of(world()).isPointerOverUI(touch.fingerId)) {
    x = engine::lerpClamped(x, cameraRotateSpeed * 0.02f, dt * 3);
    if (engine::Camera* main = engine::Camera::main(world()))
      main->fieldOfView = engine::lerpClamped(main->fieldOfView, 60, dt);
  } else if (touch.phase == engine::TouchPhase::Moved) {
    // The finger's movement is cut to 2 either way, so at the default speed the turn heads for at
    // most 10 degrees per frame. A finger resting off the interface reaches neither branch, and x
    // keeps its last value.
    x = engine::lerpClamped(x, std::clamp(touch.deltaPosition.x, -2.0f, 2.0f) * cameraRotateSpeed,
                            dt * 3);
  }
  if (const engine::Transform* root = vehicleRoot.get())
    transform().rotateAround(root->position(), engine::kVecUp, x);
}

}  // namespace game
