// The event system: hit tests of the pointer and touches, press/release/click and drags.
#include <algorithm>
#include <cmath>

#include "engine/core/screen.h"
#include "engine/scene/game_object.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

const Rect kEverywhere{{-1e30f, -1e30f}, {2e30f, 2e30f}};

PointerReceiver* receiverOf(Component* c) {
  if (!c || c->isDestroyed() || !c->isActiveAndEnabled()) return nullptr;
  return dynamic_cast<PointerReceiver*>(c);
}

// An object's rectangle (canvas units) during a visit, laid out from its parent's when first
// asked for and kept: only the chains above the graphics that are tested are laid out, each
// object once.
class VisitRect {
 public:
  VisitRect(const CanvasLayout& layout, const Rect& root) : layout_(&layout), rect_(root) {}
  VisitRect(const VisitRect& parent, const Transform& t)
      : layout_(parent.layout_), parent_(&parent), t_(&t), done_(false) {}
  const Rect& get() const {
    if (!done_) {
      rect_ = layout_->rectOf(*t_, parent_->get());
      done_ = true;
    }
    return rect_;
  }
  Rect screen() const { return layout_->toScreen(get()); }

 private:
  const CanvasLayout* layout_;
  const VisitRect* parent_ = nullptr;
  const Transform* t_ = nullptr;
  mutable Rect rect_;
  mutable bool done_ = true;
};

// Visits the active graphics of a hierarchy in draw order with the clip rectangle (pixels)
// that scroll views above them impose and, with a layout, the object's rectangle. A template,
// so a visit makes no allocation.
template <class Fn>
void visitGraphics(const EventSystem& es, const Transform& t, const Rect& clip,
                   const VisitRect* rect, Fn& fn) {
  const GameObject& o = t.gameObject();
  if (!o.activeInHierarchy()) return;
  const ScrollRect* scroll = nullptr;
  for (Component* c : o.components()) {
    const EventSystem::VisitKind kind = es.visitKindOf(*c);
    if (kind == EventSystem::VisitKind::Graphic) {
      auto* g = static_cast<Graphic*>(c);
      if (!g->isDestroyed() && g->enabled()) fn(*g, clip, rect);
    } else if (kind == EventSystem::VisitKind::ScrollRect && !scroll && !c->isDestroyed()) {
      scroll = static_cast<const ScrollRect*>(c);
    }
  }
  Rect inner = clip;
  if (scroll && scroll->enabled())
    if (const RectTransform* view = scroll->getComponent<RectTransform>())
      inner = clip.intersect(rect ? rect->screen() : view->screenRect());
  for (const Transform* child : t.children()) {
    if (!rect) {
      visitGraphics(es, *child, inner, nullptr, fn);
      continue;
    }
    const VisitRect childRect(*rect, *child);
    visitGraphics(es, *child, inner, &childRect, fn);
  }
}

}  // namespace

EventSystem& EventSystem::of(World& world) {
  Input::of(world);  // input folds the frame's events first
  EventSystem& es = world.service<EventSystem>();
  if (!es.world_) {
    es.world_ = &world;
    world.addSubsystem(es);
  }
  return es;
}

EventSystem::~EventSystem() {
  if (world_) world_->removeSubsystem(*this);
}

void EventSystem::addCanvas(Canvas& canvas) {
  removeCanvas(canvas);
  canvases_.emplace_back(&canvas);
}

void EventSystem::removeCanvas(Canvas& canvas) {
  std::erase_if(canvases_, [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; });
}

std::vector<Canvas*> EventSystem::rootCanvases() const {
  std::vector<Canvas*> out;
  for (const Ref<Canvas>& ref : canvases_)
    if (Canvas* c = ref.get(); c && c->isActiveAndEnabled() && c->isRoot()) out.push_back(c);
  return out;
}

std::vector<Canvas*> EventSystem::canvasesInDrawOrder() const {
  std::vector<Canvas*> out;
  canvasesInDrawOrder(out);
  return out;
}

void EventSystem::canvasesInDrawOrder(std::vector<Canvas*>& out) const {
  out.clear();
  for (const Ref<Canvas>& ref : canvases_)
    if (Canvas* c = ref.get(); c && c->isActiveAndEnabled() && c->isRoot()) out.push_back(c);
  // Insertion sort: stable, without the buffer std::stable_sort takes, and canvases are few.
  for (size_t i = 1; i < out.size(); ++i)
    for (size_t k = i; k > 0 && out[k]->sortingOrder < out[k - 1]->sortingOrder; --k)
      std::swap(out[k], out[k - 1]);
}

std::vector<Graphic*> EventSystem::graphicsInDrawOrder(const Canvas& canvas) const {
  std::vector<Graphic*> out;
  graphicsInDrawOrder(canvas, out);
  return out;
}

void EventSystem::graphicsInDrawOrder(const Canvas& canvas, std::vector<Graphic*>& out) const {
  out.clear();
  auto add = [&out](Graphic& g, const Rect&, const VisitRect*) { out.push_back(&g); };
  visitGraphics(*this, canvas.transform(), kEverywhere, nullptr, add);
}

EventSystem::VisitKind EventSystem::findVisitKind(const Component& c,
                                                  const std::type_info* type) const {
  auto& recent = recentKinds_[(reinterpret_cast<uintptr_t>(type) >> 4) % kRecentKinds];
  for (const auto& [known, kind] : visitKinds_)
    if (known == type) {
      recent = {known, kind};
      return kind;
    }
  VisitKind kind = VisitKind::Other;
  if (dynamic_cast<const Graphic*>(&c))
    kind = VisitKind::Graphic;
  else if (dynamic_cast<const ScrollRect*>(&c))
    kind = VisitKind::ScrollRect;
  visitKinds_.emplace_back(type, kind);
  recent = {type, kind};
  return kind;
}

Graphic* EventSystem::raycast(Vec2 p) const {
  std::vector<Canvas*>& order = raycastOrder_;
  canvasesInDrawOrder(order);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Graphic* top = nullptr;
    // The rectangles are laid out on the way down instead of walking up from every graphic.
    const CanvasLayout layout(*it, world_->service<Screen>());
    auto hit = [&](Graphic& g, const Rect& clip, const VisitRect* rect) {
      if (!g.raycastTarget || !clip.contains(p)) return;
      if (g.rectTransform() && rect->screen().contains(p)) top = &g;  // later is on top
    };
    const VisitRect root(layout, layout.rootRect());
    visitGraphics(*this, (*it)->transform(), kEverywhere, &root, hit);
    if (top) return top;
  }
  return nullptr;
}

Component* EventSystem::receiverAt(Vec2 p, bool (PointerReceiver::*accepts)() const) const {
  return receiverAbove(raycast(p), accepts);
}

Component* EventSystem::receiverAbove(const Graphic* hit,
                                      bool (PointerReceiver::*accepts)() const) const {
  if (!hit) return nullptr;
  for (const Transform* t = &hit->transform(); t; t = t->parent())
    for (Component* c : t->gameObject().components())
      if (PointerReceiver* r = receiverOf(c); r && (r->*accepts)()) return c;
  return nullptr;
}

bool EventSystem::isPointerOverUI() const {
  if (!world_) return false;
  const Input& in = Input::of(*world_);
  // On a touch screen there is no pointer while no finger is down.
  if (in.pointerFromTouch() && !in.getMouseButton(0) && !in.getMouseButtonUp(0)) return false;
  return raycast(in.mousePosition()) != nullptr;
}

bool EventSystem::isPointerOverUI(int fingerId) const {
  if (!world_) return false;
  const std::optional<Touch> t = Input::of(*world_).touchByFinger(fingerId);
  return t && raycast(t->position) != nullptr;
}

// ---- the frame ----------------------------------------------------------------------------------

void EventSystem::beginFrame(World& world) {
  const Input& in = Input::of(world);
  for (PointerState& st : pointers_) st.seen = false;
  if (in.touchCount() > 0) {
    // Fingers are the pointers; the primary pointer they drive is not handled twice.
    for (int i = 0; i < in.touchCount(); ++i) {
      const Touch t = in.getTouch(i);
      pointerFrame(t.fingerId, t.position, t.phase == TouchPhase::Began,
                   t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled,
                   t.phase == TouchPhase::Canceled);
    }
  } else {
    pointerFrame(kMousePointerId, in.mousePosition(), in.getMouseButtonDown(0),
                 in.getMouseButtonUp(0), false);
  }
  // Pointers that vanished without a release (the mouse while fingers are down, say).
  for (size_t i = 0; i < pointers_.size();) {
    if (pointers_[i].seen) {
      ++i;
      continue;
    }
    PointerState st = pointers_[i];
    pointers_.erase(pointers_.begin() + static_cast<std::ptrdiff_t>(i));
    releasePointer(st, st.lastPosition, true);
  }
  hoverFrame(in);
  if (in.getKeyDown(Key::Escape))
    if (BackAction* back = topBackAction()) back->onBack.invoke();
}

void EventSystem::hoverFrame(const Input& in) {
  // Only a mouse hovers: a finger is over something only while it presses it. With no screen
  // nobody sees a hover, so the hit test of every frame is left out and nothing is hovered
  // (what was lets go; it is tested again on the first frame the screen is shown).
  Component* now = nullptr;
  if (in.touchCount() == 0 && !in.pointerFromTouch() && world_->service<Screen>().shown)
    now = receiverAt(in.mousePosition(), &PointerReceiver::acceptsPress);
  Component* was = hovered_.get();
  if (now == was) return;
  if (PointerReceiver* r = receiverOf(was)) r->pointerHover(false);
  hovered_ = now;
  if (PointerReceiver* r = receiverOf(now)) r->pointerHover(true);
}

void EventSystem::pointerFrame(int id, Vec2 position, bool pressedNow, bool releasedNow,
                               bool canceled) {
  auto find = [&] {
    return std::find_if(pointers_.begin(), pointers_.end(),
                        [&](const PointerState& s) { return s.id == id; });
  };
  auto it = find();
  if (pressedNow) {
    if (it != pointers_.end()) {  // a press we never saw end
      PointerState stale = *it;
      pointers_.erase(it);
      releasePointer(stale, stale.lastPosition, true);
    }
    PointerState st;
    st.id = id;
    st.seen = true;
    pressPointer(st, position);
    pointers_.push_back(st);
    return;
  }
  if (it == pointers_.end()) return;
  it->seen = true;
  if (releasedNow) {
    PointerState st = *it;
    pointers_.erase(it);
    releasePointer(st, position, canceled);
    return;
  }
  PointerState& st = *it;
  PointerEventData data{id, position, position - st.lastPosition, st.pressPosition};
  Component* press = st.press.get();
  PointerReceiver* pr = receiverOf(press);
  if (press && !pr) st.press.reset();  // disabled or destroyed while pressed
  if (pr) {
    data.over = receiverAt(position, &PointerReceiver::acceptsPress) == press;
    pr->pointerHeld(data);
  }
  if (!st.dragging && st.dragger && !(pr && pr->capturesPointer()) &&
      glm::length(position - st.pressPosition) >= dragThreshold) {
    Component* d = st.dragger.get();
    PointerReceiver* dr = receiverOf(d);
    if (dr && dr->acceptsDrag()) {
      st.dragging = true;
      if (pr && press != d) {  // the drag takes the press: no click
        PointerEventData cancel = data;
        cancel.canceled = true;
        cancel.over = false;
        pr->pointerUp(cancel);
        st.press.reset();
      }
      dr->beginDrag(data);
    } else {
      st.dragger.reset();
    }
  }
  if (st.dragging) {
    PointerReceiver* dr = receiverOf(st.dragger.get());
    if (dr && dr->acceptsDrag()) {
      dr->drag(data);
    } else {  // the scroll view was disabled: dragging stops
      st.dragging = false;
      st.dragger.reset();
    }
  }
  st.lastPosition = position;
}

void EventSystem::pressPointer(PointerState& st, Vec2 position) {
  st.pressPosition = st.lastPosition = position;
  // One hit test for both: nothing changes between the two walks up from the hit.
  const Graphic* hit = raycast(position);
  Component* press = receiverAbove(hit, &PointerReceiver::acceptsPress);
  st.press = press;
  st.dragger = receiverAbove(hit, &PointerReceiver::acceptsDrag);
  if (PointerReceiver* pr = receiverOf(press)) {
    PointerEventData data{st.id, position, {0, 0}, position, true, false};
    pr->pointerDown(data);
  }
}

void EventSystem::releasePointer(PointerState& st, Vec2 position, bool canceled) {
  PointerEventData data{st.id, position, position - st.lastPosition, st.pressPosition,
                        false, canceled};
  Component* press = st.press.get();
  if (PointerReceiver* pr = receiverOf(press)) {
    data.over = !canceled && receiverAt(position, &PointerReceiver::acceptsPress) == press;
    pr->pointerUp(data);
    if (data.over) pr->pointerClick(data);
  }
  if (st.dragging)
    if (PointerReceiver* dr = receiverOf(st.dragger.get())) dr->endDrag(data);
}

}  // namespace engine
