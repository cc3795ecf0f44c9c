// Content descriptions of the interface components and their registration.
#include "engine/content/content_path.h"
#include "engine/reflect/class_builder.h"
#include "engine/ui/ui.h"

// Each entry ties a name to the number of one enumerator, so both must stay in step with the
// enum's own declaration; an enumerator added there needs an entry here to have a name.
LC_ENUM_NAMES(engine::RenderMode, {"ScreenSpaceOverlay", 0})
LC_ENUM_NAMES(engine::ScreenMatchMode, {"Expand", 0}, {"MatchWidthOrHeight", 1}, {"Shrink", 2})
LC_ENUM_NAMES(engine::ImageType, {"Simple", 0}, {"Filled", 1})
LC_ENUM_NAMES(engine::FillMethod, {"Horizontal", 0}, {"Radial360", 1})
LC_ENUM_NAMES(engine::TextAnchor, {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2},
              {"MiddleLeft", 3}, {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6},
              {"LowerCenter", 7}, {"LowerRight", 8})
LC_ENUM_NAMES(engine::MovementType, {"Unrestricted", 0}, {"Elastic", 1}, {"Clamped", 2})

namespace engine {

LC_DEFINE_CLASS(Canvas)
LC_DEFINE_CLASS(RectTransform)
LC_DEFINE_CLASS(Image)
LC_DEFINE_CLASS(RawImage)
LC_DEFINE_CLASS(Text)
LC_DEFINE_CLASS(Button)
LC_DEFINE_CLASS(ScrollRect)
LC_DEFINE_CLASS(TouchButton)
LC_DEFINE_CLASS(TouchJoystick)
LC_DEFINE_CLASS(TouchLookArea)
LC_DEFINE_CLASS(BackAction)
LC_DEFINE_CLASS(QuitApplication)

void Canvas::describe(ClassBuilder<Canvas>& b) {
  // A limit applies to the field named just before it: positive() belongs to referenceResolution
  // and range(0, 1) to matchWidthOrHeight. Slipping a new field between a field and its limit
  // would hand the limit to the new one.
  b.field("referenceResolution", &Canvas::referenceResolution)
      .positive()
      .field("screenMatchMode", &Canvas::screenMatchMode)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .range(0, 1)
      .field("sortingOrder", &Canvas::sortingOrder)
      .field("fitSafeArea", &Canvas::fitSafeArea)
      .field("renderMode", &Canvas::renderMode);
}

void RectTransform::describe(ClassBuilder<RectTransform>& b) {
  // No limits are set on the rectangle, so this description does not refuse anchors outside 0 to 1
  // or an anchorMin above anchorMax.
  b.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .field("sizeDelta", &RectTransform::sizeDelta)
      .field("ignoreSafeArea", &RectTransform::ignoreSafeArea);
}

void Image::describe(ClassBuilder<Image>& b) {
  // fillAmount is bound straight to the member fillAmount_, while SetFillAmount names the setter
  // that clamps to 0 to 1. Callers that go through the method therefore get the clamping;
  // fillOrigin has its own limit of 0 to 3.
  b.field("color", &Image::color)
      .field("raycastTarget", &Image::raycastTarget)
      .field("sprite", &Image::sprite, contentFileOps())
      .field("type", &Image::type)
      .field("fillMethod", &Image::fillMethod)
      .field("fillOrigin", &Image::fillOrigin)
      .range(0, 3)
      .field("fillClockwise", &Image::fillClockwise)
      .field("fillAmount", &Image::fillAmount_)
      .method("SetFillAmount", &Image::setFillAmount);
}

void RawImage::describe(ClassBuilder<RawImage>& b) {
  // The texture goes through contentFileOps() as Image::sprite does, because both refer to content
  // files rather than hold plain values.
  b.field("color", &RawImage::color)
      .field("raycastTarget", &RawImage::raycastTarget)
      .field("texture", &RawImage::texture, contentFileOps())
      .field("uvRect", &RawImage::uvRect);
}

void Text::describe(ClassBuilder<Text>& b) {
  b.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .range(1, 512)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("raycastTarget", &Text::raycastTarget);
}

void Button::describe(ClassBuilder<Button>& b) {
  // Only the settings are described. The pressed, over and hovered flags are left out because
  // pointer events set them at run time, and applyTint() picks among the four colours from them.
  b.field("interactable", &Button::interactable)
      .field("onClick", &Button::onClick)
      .field("targetGraphic", &Button::targetGraphic)
      .field("normalColor", &Button::normalColor)
      .field("highlightedColor", &Button::highlightedColor)
      .field("pressedColor", &Button::pressedColor)
      .field("disabledColor", &Button::disabledColor);
}

void ScrollRect::describe(ClassBuilder<ScrollRect>& b) {
  // elasticity may be 0 but not negative, unlike the strictly positive radius of TouchJoystick.
  // StopMovement is registered as a method, so it can be reached by name next to the fields.
  b.field("content", &ScrollRect::content)
      .field("horizontal", &ScrollRect::horizontal)
      .field("vertical", &ScrollRect::vertical)
      .field("inertia", &ScrollRect::inertia)
      .field("decelerationRate", &ScrollRect::decelerationRate)
      .range(0, 1)
      .field("movementType", &ScrollRect::movementType)
      .field("elasticity", &ScrollRect::elasticity)
      .atLeast(0)
      .method("StopMovement", &ScrollRect::stopMovement);
}

void TouchButton::describe(ClassBuilder<TouchButton>& b) {
  b.field("buttonName", &TouchButton::buttonName);
}

void TouchJoystick::describe(ClassBuilder<TouchJoystick>& b) {
  b.field("horizontalAxis", &TouchJoystick::horizontalAxis)
      .field("verticalAxis", &TouchJoystick::verticalAxis)
      .field("radius", &TouchJoystick::radius)
      .positive()
      .field("handle", &TouchJoystick::handle);
}

void TouchLookArea::describe(ClassBuilder<TouchLookArea>& b) {
  b.field("axisX", &TouchLookArea::axisX)
      .field("axisY", &TouchLookArea::axisY)
      .field("sensitivity", &TouchLookArea::sensitivity);
}

void BackAction::describe(ClassBuilder<BackAction>& b) { b.field("onBack", &BackAction::onBack); }

void QuitApplication::describe(ClassBuilder<QuitApplication>& b) {
  // There is nothing to configure here, only an action to call by name.
  b.method("Quit", &QuitApplication::Quit);
}

// Describing a component does not register it: a new one needs its LC_DEFINE_CLASS line, its
// describe() and an add() here.
void registerUiClasses(ClassRegistry& registry) {
  registry.add<Canvas>();
  registry.add<RectTransform>();
  registry.add<Image>();
  registry.add<RawImage>();
  registry.add<Text>();
  registry.add<Button>();
  registry.add<ScrollRect>();
  registry.add<TouchButton>();
  registry.add<TouchJoystick>();
  registry.add<TouchLookArea>();
  registry.add<BackAction>();
  registry.add<QuitApplication>();
}

}  // namespace engine
