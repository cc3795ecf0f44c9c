// Images and buttons.
#include <algorithm>
#include <cmath>

#include "engine/ui/ui.h"

namespace engine {

// NaN would pass through std::clamp unchanged, so non-finite input is caught first and becomes 0:
// 1.7 gives 1, -0.2 gives 0, and infinity gives 0, not 1.
void Image::setFillAmount(float amount) {
  fillAmount_ = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : 0.0f;
}

// ---- button -------------------------------------------------------------------------------------

void Button::applyTint() {
  Image* g = targetGraphic.get();
  if (!g) return;
  // The order ranks the states: a disabled button shows disabledColor even while pressed, and
  // pressed beats hovered.
  g->tint = !interactable ? disabledColor
            : isPressed() ? pressedColor
            : hovered_    ? highlightedColor
                          : normalColor;
}

void Button::pointerHover(bool over) {
  hovered_ = over;
  applyTint();
}

// The flags and the tint are reset together, so a button switched off mid-press does not come back
// looking pressed.
void Button::onDisable() {
  pressed_ = over_ = hovered_ = false;
  if (Image* g = targetGraphic.get()) g->tint = normalColor;
}

void Button::pointerDown(const PointerEventData&) {
  pressed_ = over_ = true;
  applyTint();
}

void Button::pointerHeld(const PointerEventData& e) {
  over_ = e.over;
  applyTint();
}

void Button::pointerUp(const PointerEventData&) {
  pressed_ = over_ = false;
  applyTint();
}

void Button::pointerClick(const PointerEventData&) {
  if (interactable && isActiveAndEnabled()) onClick.invoke();
}

}  // namespace engine
