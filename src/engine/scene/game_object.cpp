/*
 * Finds an object's scene, path and components, and delivers named messages to its component
 * handlers. The three ways of sending differ in which objects they choose; all of them pass
 * through deliver, which converts the argument and calls the handlers. Sending to several objects
 * collects the targets first and checks each again at its turn, since handlers may change the
 * hierarchy.
 */
#include "engine/scene/game_object.h"

#include <fmt/format.h>

#include <exception>

#include "engine/scene/scene_manager.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

GameObject::~GameObject() = default;

SceneHandle GameObject::scene() const {
  // The null handle, with generation 0, stands for no scene.
  if (sceneIndex_ == 0) return {};
  return WorldInternal::sceneHandle(world_->scenes(), sceneIndex_);
}

std::string GameObject::path() const {
  std::string p = name_;
  for (const Transform* t = transform_->parent(); t; t = t->parent())
    p = t->gameObject().name_ + "/" + p;
  return p;
}

Component* GameObject::getComponent(const ClassInfo& cls) const {
  for (Component* c : components_)
    if (!c->isDestroyed() && c->classInfo().isA(cls)) return c;
  return nullptr;
}

namespace {
// Converts the message argument for a handler; false if the handler cannot take it.
bool convertArg(ArgKind want, const CallArg& in, CallArg& out) {
  const ArgKind have = argKindOf(in);
  if (want == have) {
    out = in;
    return true;
  }
  // A handler without a parameter accepts a message with any argument, which is dropped.
  if (want == ArgKind::None) {
    out = std::monostate{};
    return true;
  }
  // Only this direction converts: Int 3 reaches a Float handler as 3.0, but a Float sent to an Int
  // handler is refused.
  if (want == ArgKind::Float && have == ArgKind::Int) {
    out = static_cast<float>(std::get<int32_t>(in));
    return true;
  }
  return false;
}
}  // namespace

bool GameObject::deliver(std::string_view message, const CallArg& arg) {
  bool received = false;
  // Goes by index and rereads the size, because a handler may add components and so move the
  // vector's storage; iterators would then dangle.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c->isDestroyed()) continue;
    const MethodInfo* m = c->classInfo().method(message);
    if (!m || !m->answersMessage) continue;
    CallArg converted;
    if (!convertArg(m->arg, arg, converted)) {
      world_->log().error(fmt::format("message {} to {} on \"{}\": expects {}, got {}", message,
                                      c->classInfo().name, path(), argKindName(m->arg),
                                      argKindName(argKindOf(arg))));
      continue;
    }
    // Set before the call, so a handler that throws still counts as a receiver, while one that
    // refused the argument does not.
    received = true;
    try {
      m->invoke(c, converted);
    } catch (const std::exception& e) {
      world_->log().error(fmt::format("message {} to {} on \"{}\" failed: {}", message,
                                      c->classInfo().name, path(), e.what()));
    }
  }
  return received;
}

void GameObject::missingReceiver(std::string_view message) const {
  world_->log().error(fmt::format("message {} to \"{}\" has no receiver", message, path()));
}

bool GameObject::sendMessage(std::string_view message, const CallArg& arg, MessageOptions options) {
  // Messages reach active objects only.
  const bool received = activeInHierarchy_ && deliver(message, arg);
  if (!received && options == MessageOptions::RequireReceiver) missingReceiver(message);
  return received;
}

bool GameObject::broadcastMessage(std::string_view message, const CallArg& arg,
                                  MessageOptions options) {
  // Collect first: a handler may change the hierarchy.
  std::vector<Ref<GameObject>> targets;
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* o = stack.back();
    stack.pop_back();
    // Skips the whole subtree, since nothing below an inactive object is active in the hierarchy.
    if (!o->activeInHierarchy_) continue;
    targets.emplace_back(const_cast<GameObject*>(o));
    const auto& kids = o->transform_->children();
    // Pushed last to first so the first child is popped first: children A, B are pushed as B, A,
    // and A's subtree is collected before B.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
  bool received = false;
  // The handle gives null for a target that is gone, and one deactivated by an earlier handler is
  // passed over.
  for (auto& t : targets)
    if (GameObject* o = t.get(); o && o->activeInHierarchy_) received |= o->deliver(message, arg);
  if (!received && options == MessageOptions::RequireReceiver) missingReceiver(message);
  return received;
}

bool GameObject::sendMessageUpwards(std::string_view message, const CallArg& arg,
                                    MessageOptions options) {
  std::vector<Ref<GameObject>> targets;
  // Inactive objects are collected too and dropped below, so a message sent from an inactive
  // object still reaches its active ancestors.
  for (Transform* t = transform_; t; t = t->parent()) targets.emplace_back(&t->gameObject());
  bool received = false;
  for (auto& t : targets)
    if (GameObject* o = t.get(); o && o->activeInHierarchy_) received |= o->deliver(message, arg);
  if (!received && options == MessageOptions::RequireReceiver) missingReceiver(message);
  return received;
}

}  // namespace engine
