// Interface widgets: canvases, rectangles laid out by anchors, images, text, buttons, scroll
// views, on-screen touch controls, the event system that routes the pointer and touches to them,
// and the value-animation service (position shake). Everything is data plus behaviour; a
// renderer reads the components later. Details are in docs/services/ui.md.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/input/input.h"
#include "engine/reflect/call_list.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/scene/world.h"

namespace engine {

class ClassRegistry;
class RectTransform;
struct Screen;

/// Registers every interface component class for content files.
void registerUiClasses(ClassRegistry& registry);

/// An axis-aligned rectangle: `min` is its bottom-left corner.
struct Rect {
  Vec2 min{0, 0};
  Vec2 size{0, 0};
  Vec2 max() const { return min + size; }
  Vec2 center() const { return min + size * 0.5f; }
  /// Bottom and left edges inside, top and right edges outside.
  bool contains(Vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x < min.x + size.x && p.y < min.y + size.y;
  }
  Rect scaled(float s) const { return {min * s, size * s}; }
  /// The overlap of two rectangles (empty size when they do not overlap).
  Rect intersect(const Rect& o) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// ---- canvas and layout --------------------------------------------------------------------------

enum class RenderMode : uint8_t { ScreenSpaceOverlay };

/// How a canvas scales its reference layout to the area it lays out in.
enum class ScreenMatchMode : uint8_t {
  /// The whole reference layout stays visible: the area is at least the reference resolution
  /// in both directions (the smaller of the two ratios), so a 1280 x 720 layout fits 4:3, 21:9
  /// and portrait screens alike and what is anchored to the edges moves apart, never together.
  Expand,
  /// Between the width and height ratios by matchWidthOrHeight (see scaleFactor).
  MatchWidthOrHeight,
  /// The area is at most the reference resolution (the larger ratio): the layout may be cut.
  Shrink,
};

/// The root of an interface hierarchy, drawn over the screen.
class Canvas final : public Component {
  LC_COMPONENT(Canvas)

 public:
  static void describe(ClassBuilder<Canvas>& b);
  void onEnable() override;
  void onDisable() override;

  /// Pixels per canvas unit, from the ratios of the area the canvas lays out in (the screen,
  /// or its safe area with fitSafeArea) to the reference resolution: the smaller ratio with
  /// Expand, the larger with Shrink, and with MatchWidthOrHeight 2^lerp(log2(width ratio),
  /// log2(height ratio), matchWidthOrHeight), so 0 follows the width, 1 the height.
  float scaleFactor() const;
  /// The area children lay out in, in canvas units from the screen's bottom-left corner: the
  /// whole screen, or its safe area with fitSafeArea.
  Rect rootRect() const;
  /// True when no ancestor has a canvas (nested canvases lay out as plain rectangles).
  bool isRoot() const;

  Vec2 referenceResolution{1280, 720};
  ScreenMatchMode screenMatchMode = ScreenMatchMode::Expand;
  float matchWidthOrHeight = 0.5f;
  int32_t sortingOrder = 0;
  bool fitSafeArea = false;
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;  // the only mode there is
};

/// Placement of an interface object relative to its parent's rectangle, in canvas units. The
/// Transform's local position x/y adds to it (value animations such as shakes move that).
class RectTransform final : public Component {
  LC_COMPONENT(RectTransform)

 public:
  static void describe(ClassBuilder<RectTransform>& b);

  /// Rectangle in canvas units, measured from the screen's bottom-left corner. Outside a
  /// canvas, the parent is the screen in pixels.
  Rect rect() const;
  /// Rectangle in pixels, origin bottom-left.
  Rect screenRect() const;
  /// The root canvas above (or on) this object, or nullptr.
  Canvas* canvas() const;
  /// Pixels per canvas unit of the root canvas (1 outside a canvas).
  float scaleFactor() const;

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
  /// Under a canvas that fits the safe area: this rectangle lays out in the whole screen
  /// instead of its parent's rectangle (a shade behind a panel reaches under the notch while the
  /// panel's buttons stay inside the safe area).
  bool ignoreSafeArea = false;
};

/// The rectangles of one root canvas's objects laid out from the top down, each from its
/// parent's, with the same arithmetic as RectTransform::rect() and screenRect(): for walks that
/// visit every object, where rect() would walk up the chain again for each one.
class CanvasLayout {
 public:
  /// Under the root canvas `root`; outside a canvas (nullptr), in the screen's pixels.
  CanvasLayout(const Canvas* root, const Screen& screen);
  /// The root canvas's object's own rectangle (canvas units): where its children lay out.
  const Rect& rootRect() const { return base_; }
  /// The rectangle of `t` whose parent's rectangle is `parent` (the parent's when `t` has no
  /// RectTransform).
  Rect rectOf(const Transform& t, const Rect& parent) const;
  /// The rectangle of `t` at or below the root canvas's object, walking up to it.
  Rect rectOf(const Transform& t) const;
  /// A rectangle in canvas units, in pixels.
  Rect toScreen(const Rect& r) const { return r.scaled(scale_); }

 private:
  const Transform* stop_ = nullptr;  // the root canvas's object
  Rect base_;
  Rect whole_;             // the whole screen in canvas units, for ignoreSafeArea
  bool useWhole_ = false;  // under a canvas that fits the safe area
  float scale_ = 1.0f;     // pixels per canvas unit
};

// ---- pointer events -----------------------------------------------------------------------------

/// Identifies the pointer in PointerEventData: the mouse, or a finger's id.
inline constexpr int kMousePointerId = -1;

struct PointerEventData {
  int pointerId = kMousePointerId;
  Vec2 position{0, 0};  // pixels, origin bottom-left
  Vec2 delta{0, 0};     // since the last frame
  Vec2 pressPosition{0, 0};
  bool over = false;      // the pointer is over the receiver (its hit area or a child's)
  bool canceled = false;  // the press ended without a click (a drag took it, finger canceled)
};

/// Implemented by interactive widgets; the event system finds receivers by walking up from the
/// topmost raycast target under the pointer.
class PointerReceiver {
 public:
  virtual ~PointerReceiver() = default;
  virtual bool acceptsPress() const { return false; }
  virtual bool acceptsDrag() const { return false; }
  /// A press on this receiver is never handed to a drag (on-screen controls).
  virtual bool capturesPointer() const { return false; }
  virtual void pointerDown(const PointerEventData&) {}
  /// Every frame after the press frame while the pointer stays down.
  virtual void pointerHeld(const PointerEventData&) {}
  virtual void pointerUp(const PointerEventData&) {}
  virtual void pointerClick(const PointerEventData&) {}
  /// The mouse came over (true) or left (false) this receiver; never sent for fingers.
  virtual void pointerHover(bool) {}
  virtual void beginDrag(const PointerEventData&) {}
  virtual void drag(const PointerEventData&) {}
  virtual void endDrag(const PointerEventData&) {}
};

// ---- graphics -----------------------------------------------------------------------------------

/// Base of drawn widgets: a colour and whether the pointer can hit it.
class Graphic : public Component {
 public:
  /// The colour the renderer uses: color times the tint a button applies.
  Color renderColor() const;
  RectTransform* rectTransform() const;

  Color color;
  bool raycastTarget = true;
  Color tint;  // set by buttons at run time; not saved
};

enum class ImageType : uint8_t { Simple, Filled };
enum class FillMethod : uint8_t { Horizontal, Radial360 };

class Image final : public Graphic {
  LC_COMPONENT(Image)

 public:
  static void describe(ClassBuilder<Image>& b);
  void onCreate() override { setFillAmount(fillAmount_); }

  /// Share of the image shown when filled, in [0, 1].
  float fillAmount() const { return fillAmount_; }
  /// Clamps to [0, 1]; anything not a number reads as 0.
  void setFillAmount(float amount);

  std::string sprite;  // picture file under content, resolved by the renderer
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  /// Horizontal: 0 from the left, 1 from the right. Radial360: 0 bottom, 1 right, 2 top, 3 left.
  int32_t fillOrigin = 0;
  bool fillClockwise = true;

 private:
  float fillAmount_ = 1;
};

class RawImage final : public Graphic {
  LC_COMPONENT(RawImage)

 public:
  static void describe(ClassBuilder<RawImage>& b);
  std::string texture;
  Vec4 uvRect{0, 0, 1, 1};  // x, y, width, height in texture coordinates
};

enum class TextAnchor : uint8_t {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

class Text final : public Graphic {
  LC_COMPONENT(Text)

 public:
  static void describe(ClassBuilder<Text>& b);
  std::string text;
  int32_t fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
};

// ---- interactive widgets ------------------------------------------------------------------------

/// Runs onClick when pressed and released over it while interactable; tints its target graphic.
class Button final : public Component, public PointerReceiver {
  LC_COMPONENT(Button)

 public:
  static void describe(ClassBuilder<Button>& b);
  void onEnable() override { applyTint(); }
  void onDisable() override;
  void onUpdate() override { applyTint(); }

  bool acceptsPress() const override { return interactable; }
  void pointerDown(const PointerEventData& e) override;
  void pointerHeld(const PointerEventData& e) override;
  void pointerUp(const PointerEventData& e) override;
  void pointerClick(const PointerEventData& e) override;
  void pointerHover(bool over) override;
  /// True while a pointer that pressed it is down over it.
  bool isPressed() const { return pressed_ && over_; }
  /// True while the mouse is over it (no finger hovers).
  bool isHovered() const { return hovered_; }

  bool interactable = true;
  CallList onClick;
  Ref<Image> targetGraphic;
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{1.22f, 1.22f, 1.22f, 1};  // under the mouse: brighter
  Color pressedColor{0.62f, 0.62f, 0.62f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

 private:
  void applyTint();
  bool pressed_ = false, over_ = false, hovered_ = false;
};

/// Escape (and the phone's back key, which arrives as Escape) goes back one step: of the active
/// BackActions, the one on top runs its `onBack` once per press. On top is the one under the root
/// canvas drawn last (highest sorting order, then the later enabled), and within a canvas the
/// one latest in draw order (a child above its parent, a later sibling above an earlier one);
/// actions outside every canvas come below all of them. A panel closes itself, play pauses, a
/// main menu asks whether to quit; an empty `onBack` swallows the key (a panel that must be
/// answered).
class BackAction final : public Component {
  LC_COMPONENT(BackAction)

 public:
  static void describe(ClassBuilder<BackAction>& b);
  void onEnable() override;
  void onDisable() override;

  CallList onBack;
};

/// Ends the application (the world's quit request) when `Quit` is called, for a confirmation
/// panel's button.
class QuitApplication final : public Component {
  LC_COMPONENT(QuitApplication)

 public:
  static void describe(ClassBuilder<QuitApplication>& b);
  void Quit();
};

enum class MovementType : uint8_t { Unrestricted, Elastic, Clamped };

/// A scroll view: dragging moves `content` inside this object's rectangle (the viewport).
/// Descendants are clipped to the viewport for hit tests.
class ScrollRect final : public Component, public PointerReceiver {
  LC_COMPONENT(ScrollRect)

 public:
  static void describe(ClassBuilder<ScrollRect>& b);
  void onDisable() override;
  void onLateUpdate() override;

  bool acceptsDrag() const override;
  void beginDrag(const PointerEventData& e) override;
  void drag(const PointerEventData& e) override;
  void endDrag(const PointerEventData& e) override;

  /// Canvas units per second of the content.
  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v) { velocity_ = v; }
  bool isDragging() const { return dragging_; }
  void stopMovement() { velocity_ = {0, 0}; }

  Ref<RectTransform> content;
  bool horizontal = true;
  bool vertical = false;
  bool inertia = true;
  /// Velocity is multiplied by decelerationRate^dt each frame (unscaled time).
  float decelerationRate = 0.135f;
  MovementType movementType = MovementType::Elastic;
  /// Seconds an elastic view takes to spring back into bounds.
  float elasticity = 0.1f;

 private:
  Vec2 boundsOffset(Vec2 delta) const;
  void setContentPosition(Vec2 p);
  Vec2 axisMask() const;
  bool dragging_ = false;
  Vec2 velocity_{0, 0};
  Vec2 pointerStart_{0, 0}, contentStart_{0, 0};
  Vec2 prevPosition_{0, 0};
  bool hasPrev_ = false;
};

// ---- on-screen touch controls -------------------------------------------------------------------

/// Holds the virtual button `buttonName` while a finger that pressed it is on it.
class TouchButton final : public Component, public PointerReceiver {
  LC_COMPONENT(TouchButton)

 public:
  static void describe(ClassBuilder<TouchButton>& b);
  void onDisable() override;
  bool acceptsPress() const override { return true; }
  bool capturesPointer() const override { return true; }
  void pointerDown(const PointerEventData& e) override;
  void pointerHeld(const PointerEventData& e) override;
  void pointerUp(const PointerEventData& e) override;
  bool isHeld() const { return !fingers_.empty(); }

  std::string buttonName = "Fire1";

 private:
  void setFinger(int id, bool on);
  std::vector<int> fingers_;  // pointers down over it
};

/// A virtual stick: the finger's offset from the centre of this object's rectangle, over
/// `radius` canvas units and clamped to the unit circle, drives two virtual axes.
class TouchJoystick final : public Component, public PointerReceiver {
  LC_COMPONENT(TouchJoystick)

 public:
  static void describe(ClassBuilder<TouchJoystick>& b);
  void onDisable() override;
  bool acceptsPress() const override { return true; }
  bool capturesPointer() const override { return true; }
  void pointerDown(const PointerEventData& e) override;
  void pointerHeld(const PointerEventData& e) override;
  void pointerUp(const PointerEventData& e) override;
  /// The stick's value, each axis in [-1, 1], inside the unit circle.
  Vec2 value() const { return value_; }

  std::string horizontalAxis = "Horizontal";
  std::string verticalAxis = "Vertical";
  float radius = 60;
  Ref<RectTransform> handle;  // optional knob, moved to show the stick

 private:
  void follow(Vec2 screenPosition);
  void release();
  int finger_ = kNoFinger;
  Vec2 value_{0, 0};
  static constexpr int kNoFinger = -1000000;
};

/// A look area: each frame, the finger's movement in canvas units times `sensitivity` is
/// written to two virtual axes (like mouse movement).
class TouchLookArea final : public Component, public PointerReceiver {
  LC_COMPONENT(TouchLookArea)

 public:
  static void describe(ClassBuilder<TouchLookArea>& b);
  void onDisable() override;
  bool acceptsPress() const override { return true; }
  bool capturesPointer() const override { return true; }
  void pointerDown(const PointerEventData& e) override;
  void pointerHeld(const PointerEventData& e) override;
  void pointerUp(const PointerEventData& e) override;

  std::string axisX = "Mouse X";
  std::string axisY = "Mouse Y";
  float sensitivity = 0.1f;

 private:
  void write(Vec2 delta);
  int finger_ = kNoFinger;
  static constexpr int kNoFinger = -1000000;
};

// ---- the event system ---------------------------------------------------------------------------

/// Routes the pointer and touches to the widgets of active canvases. Runs in beginFrame, right
/// after Input has folded the frame's events.
class EventSystem final : public Subsystem {
 public:
  /// The world's event system (created and registered, after Input, on first use).
  static EventSystem& of(World& world);
  EventSystem() = default;
  ~EventSystem() override;
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  /// True when the primary pointer (the mouse, or the first finger while it is down) is over a
  /// raycast target.
  bool isPointerOverUI() const;
  /// True when that finger is on the screen over a raycast target.
  bool isPointerOverUI(int fingerId) const;
  /// The topmost raycast target at a point in pixels: highest canvas sorting order first (the
  /// later enabled of equal ones), then the last in draw order; nullptr when none.
  Graphic* raycast(Vec2 screenPoint) const;
  /// Enabled root canvases in draw order (lowest sorting order first).
  std::vector<Canvas*> canvasesInDrawOrder() const;
  /// The same into `out` (cleared first), reusing its storage: no allocation once it is grown.
  void canvasesInDrawOrder(std::vector<Canvas*>& out) const;
  /// The active, enabled graphics of a canvas in draw order (parents before children, siblings
  /// in order).
  std::vector<Graphic*> graphicsInDrawOrder(const Canvas& canvas) const;
  void graphicsInDrawOrder(const Canvas& canvas, std::vector<Graphic*>& out) const;

  /// Pixels a pressed pointer must move before it starts a drag.
  float dragThreshold = 10;

  /// The back action Escape would run now, or nullptr.
  BackAction* topBackAction() const;

  void beginFrame(World& world) override;
  const char* profileName() const override { return "UI events"; }
  // Called by canvases as they are enabled and disabled.
  void addCanvas(Canvas& canvas);
  void removeCanvas(Canvas& canvas);
  // Called by back actions as they are enabled and disabled.
  void addBackAction(BackAction& action);
  void removeBackAction(BackAction& action);

 private:
  struct PointerState {
    int id = kMousePointerId;
    Ref<Component> press;    // receiver of the press
    Ref<Component> dragger;  // receiver that would take (or took) a drag
    bool dragging = false;
    Vec2 pressPosition{0, 0}, lastPosition{0, 0};
    bool seen = false;
  };
  void pointerFrame(int id, Vec2 position, bool pressedNow, bool releasedNow, bool canceled);
  void pressPointer(PointerState& st, Vec2 position);
  void releasePointer(PointerState& st, Vec2 position, bool canceled);
  Component* receiverAt(Vec2 position, bool (PointerReceiver::*accepts)() const) const;
  // The first receiver that accepts, from the object of `hit` upwards (nullptr for no hit).
  Component* receiverAbove(const Graphic* hit, bool (PointerReceiver::*accepts)() const) const;
  std::vector<Canvas*> rootCanvases() const;

  World* world_ = nullptr;
  void hoverFrame(const Input& in);

 public:
  /// What a component's class is to a visit of the interface's graphics.
  enum class VisitKind : uint8_t { Other, Graphic, ScrollRect };
  /// The kind of `c`'s class, tested with a cast once per class: the hover test visits every
  /// interface object each frame, and a cast per component walked the class tree.
  VisitKind visitKindOf(const Component& c) const {
    const std::type_info* type = &typeid(c);
    const auto& recent = recentKinds_[(reinterpret_cast<uintptr_t>(type) >> 4) % kRecentKinds];
    return recent.first == type ? recent.second : findVisitKind(c, type);
  }

 private:
  VisitKind findVisitKind(const Component& c, const std::type_info* type) const;
  mutable std::vector<std::pair<const std::type_info*, VisitKind>> visitKinds_;
  // The last kinds found, by the type record's address: most lookups end here instead of
  // going through the list (one lookup per component of every visited object, each frame).
  static constexpr size_t kRecentKinds = 64;
  mutable std::array<std::pair<const std::type_info*, VisitKind>, kRecentKinds> recentKinds_{};
  // raycast's canvases, kept so that the hover test of every frame allocates nothing.
  mutable std::vector<Canvas*> raycastOrder_;

  std::vector<Ref<Canvas>> canvases_;         // in the order they were enabled
  std::vector<Ref<BackAction>> backActions_;  // in the order they were enabled
  std::vector<PointerState> pointers_;
  Ref<Component> hovered_;  // the receiver under the mouse
};

// ---- value animation ----------------------------------------------------------------------------

/// Value animations over game time; updated after the frame's onUpdate and routines.
class Tween final : public Subsystem {
 public:
  /// The world's value-animation service (created and registered on first use).
  static Tween& of(World& world);
  Tween() = default;
  ~Tween() override;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  /// Jitters the transform's local position around where it rests with random offsets that
  /// shrink to nothing over `duration` seconds of game time, then puts it back exactly.
  /// `vibrato` is the number of offsets per second; `randomness` (0 to 180 degrees) is how far
  /// each offset's direction strays from the reverse of the last. A new shake of the same
  /// transform replaces the running one and keeps its rest position.
  void shakePosition(Transform& target, float duration, Vec3 strength, int vibrato = 10,
                     float randomness = 90);
  /// Ends the transform's shake, putting it back at its rest position; false if none ran.
  bool kill(Transform& target);
  bool isShaking(const Transform& target) const;
  size_t activeCount() const { return shakes_.size(); }

  void afterUpdate(World& world) override;
  const char* profileName() const override { return "tweens"; }

 private:
  struct Shake {
    Ref<Transform> target;
    Vec3 rest{0, 0, 0};
    double start = 0;
    float duration = 0;
    std::vector<Vec3> points;  // offsets reached at the end of each equal segment; last is 0
  };
  World* world_ = nullptr;
  std::vector<Shake> shakes_;
  Random random_{0x5eed};
};

}  // namespace engine
