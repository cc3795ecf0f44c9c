// Going back with Escape: which back action is on top, and quitting on request.
#include <algorithm>
#include <vector>

#include "engine/scene/game_object.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

// Where an action sits in the drawing: its root canvas's place in the draw order (-1 outside
// every canvas) and the sibling indices from that canvas down to the action's object. A larger
// key is drawn later, so it is on top.
struct DrawKey {
  int canvas = -1;
  std::vector<size_t> path;
  bool operator<(const DrawKey& o) const {
    if (canvas != o.canvas) return canvas < o.canvas;
    return path < o.path;  // a prefix (the parent) comes before its children
  }
};

DrawKey drawKeyOf(const BackAction& action, const std::vector<Canvas*>& canvases) {
  DrawKey key;
  const Transform* root = nullptr;
  for (const Transform* t = &action.transform(); t; t = t->parent())
    if (const Canvas* c = t->gameObject().getComponent<Canvas>(); c && c->isRoot()) {
      const auto it = std::find(canvases.begin(), canvases.end(), c);
      if (it != canvases.end()) {
        key.canvas = static_cast<int>(it - canvases.begin());
        root = t;
      }
      break;
    }
  for (const Transform* t = &action.transform(); t && t != root; t = t->parent()) {
    const Transform* parent = t->parent();
    if (!parent) break;
    const auto& siblings = parent->children();
    key.path.push_back(
        static_cast<size_t>(std::find(siblings.begin(), siblings.end(), t) - siblings.begin()));
  }
  std::reverse(key.path.begin(), key.path.end());
  return key;
}

}  // namespace

void BackAction::onEnable() { EventSystem::of(world()).addBackAction(*this); }
void BackAction::onDisable() { EventSystem::of(world()).removeBackAction(*this); }

void QuitApplication::Quit() { world().requestQuit(); }

void EventSystem::addBackAction(BackAction& action) {
  removeBackAction(action);
  backActions_.emplace_back(&action);
}

void EventSystem::removeBackAction(BackAction& action) {
  std::erase_if(backActions_, [&](const Ref<BackAction>& a) { return !a || a.get() == &action; });
}

BackAction* EventSystem::topBackAction() const {
  const std::vector<Canvas*> canvases = canvasesInDrawOrder();
  BackAction* top = nullptr;
  DrawKey topKey;
  // Of equal keys (two actions on one object) the later enabled wins.
  for (const Ref<BackAction>& ref : backActions_) {
    BackAction* a = ref.get();
    if (!a || !a->isActiveAndEnabled()) continue;
    DrawKey key = drawKeyOf(*a, canvases);
    if (!top || !(key < topKey)) {
      top = a;
      topKey = std::move(key);
    }
  }
  return top;
}

}  // namespace engine
