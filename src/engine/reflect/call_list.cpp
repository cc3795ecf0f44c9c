/*
 * Reads, clones and runs calls that name their target, component and operation as text. Loading
 * checks a call's class, operation and argument kind against the registry and defers its target
 * reference, which bindCallTarget fills in through the call's address, so the list is sized before
 * its entries are read. Cloning copies the calls and maps their targets through the clone context.
 * Running goes through CallList::invoke, which hands calls one by one to invokeCall; names are
 * looked up again there, so a call that no longer fits its target logs an error instead of
 * running. The flag invoking_ decides whether running_ may be overwritten.
 */
#include "engine/reflect/call_list.h"

#include <fmt/format.h>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

const MethodInfo* findMethod(const ClassInfo& cls, const std::string& name) {
  return cls.method(name);
}

// Handles calls with an empty component name. The argument must already hold a bool: SetActive
// with the integer 1 is not converted and ends in the logged error.
bool objectOperation(GameObject& target, const PersistentCall& call) {
  if (call.method == "SetActive" && argKindOf(call.arg) == ArgKind::Bool) {
    target.setActive(std::get<bool>(call.arg));
    return true;
  }
  target.world().log().error(fmt::format("call {} on \"{}\": objects answer only SetActive(yes/no)",
                                         call.method, target.path()));
  return false;
}

// The argument as the operation takes it: `arg` itself (not copied: a text would allocate) or
// its conversion, made in `converted`.
const CallArg& convert(const CallArg& arg, ArgKind want, CallArg& converted) {
  // Integer to float is the only conversion of a value: 3 for a float operation becomes 3.0f,
  // while 2.5 for an integer operation comes back unchanged and fails the caller's kind check.
  if (want == ArgKind::Float && argKindOf(arg) == ArgKind::Int) {
    converted = static_cast<float>(std::get<int32_t>(arg));
    return converted;
  }
  // An operation without a parameter accepts a call that carries an argument; the argument is
  // dropped here.
  if (want == ArgKind::None) {
    converted = std::monostate{};
    return converted;
  }
  return arg;
}

}  // namespace

// True means the operation was found and started, even if it then threw; the exception is logged,
// so the calls after it in a list still run.
bool invokeCall(const PersistentCall& call) {
  GameObject* target = call.target.get();
  if (!target) return false;  // the target has been destroyed: nothing to call
  if (call.component.empty()) return objectOperation(*target, call);
  for (Component* c : target->components()) {
    if (c->isDestroyed()) continue;
    bool matches = false;
    // Walks from the component's own class up through its bases, so a call naming a base class
    // also reaches a component of a derived class.
    for (const ClassInfo* k = &c->classInfo(); k && !matches; k = k->base)
      matches = k->name == call.component;
    if (!matches) continue;
    // Looked up in the component's actual class, not in the class the call names, so operations
    // declared by the derived class are found too.
    const MethodInfo* m = findMethod(c->classInfo(), call.method);
    CallArg converted;
    const CallArg& arg = m ? convert(call.arg, m->arg, converted) : converted;
    // The first living component that matches decides: if it lacks the operation or the argument
    // has the wrong kind, later components of the same class are not tried.
    if (!m || (m->arg != ArgKind::None && argKindOf(arg) != m->arg)) break;
    try {
      // `c` must be passed as a Component*: the invoker takes a void* and casts it back to exactly
      // that type before going down to the class.
      m->invoke(c, arg);
    } catch (const std::exception& e) {
      target->world().log().error(fmt::format("call {}.{} on \"{}\" failed: {}", call.component,
                                              call.method, target->path(), e.what()));
    }
    return true;
  }
  target->world().log().error(fmt::format("call {}.{} on \"{}\": no such component or operation",
                                          call.component, call.method, target->path()));
  return false;
}

void CallList::invoke() const {
  // From a copy: a call may change this list (a listener destroying its own object, say).
  if (invoking_) {
    // An outer invoke is still looping over running_ here, so assigning to it would pull the
    // elements from under that loop.
    const std::vector<PersistentCall> snapshot = calls;
    for (const PersistentCall& c : snapshot) invokeCall(c);
  } else if (!calls.empty()) {
    invoking_ = true;
    // Clears the flag when the block is left, also by an exception that invokeCall does not catch.
    // The block ends before the listeners run, so a listener that invokes this list again may use
    // running_.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{invoking_};
    running_ = calls;
    for (const PersistentCall& c : running_) invokeCall(c);
  }
  if (listeners_.empty()) return;
  // Copied so that a listener may add or remove listeners without disturbing the loop; such
  // changes count from the next invoke.
  const auto listeners = listeners_;
  for (const auto& l : listeners) l();
}

namespace {

// Binder for deferReference: `slot` is the PersistentCall itself, not its target field, because
// the component name is needed to check the object. On failure the target stays unset and `whyNot`
// says why.
bool bindCallTarget(void* slot, GameObject& target, std::string& whyNot) {
  auto* call = static_cast<PersistentCall*>(slot);
  if (!call->component.empty()) {
    bool found = false;
    for (Component* c : target.components())
      for (const ClassInfo* k = &c->classInfo(); k && !found; k = k->base)
        found = k->name == call->component;
    if (!found) {
      whyNot = "it has no " + call->component;
      return false;
    }
  }
  call->target = &target;
  return true;
}

// Carries on after most errors so that one load reports several of them; only a node that is no
// object, or a missing target or method, ends the reading at once.
bool readCall(PersistentCall& call, const ContentNode& node, LoadContext& ctx) {
  if (!node.isObject()) {
    ctx.error("expected a call {\"target\": ..., \"component\": ..., \"method\": ...}");
    return false;
  }
  bool ok = true;
  for (const std::string& key : node.keys())
    if (key != "target" && key != "component" && key != "method" && key != "arg") {
      ctx.error(fmt::format("unknown key \"{}\" in a call", key));
      ok = false;
    }
  auto method = node.member("method");
  auto target = node.member("target");
  if (!method || !method->isString() || !target || !target->isString()) {
    ctx.error("a call needs a \"target\" reference and a \"method\" name");
    return false;
  }
  call.method = method->asString();
  if (auto comp = node.member("component")) call.component = comp->asString();
  if (auto arg = node.member("arg");
      arg && !detail::readCallArg(*arg, ctx, call.arg,
                                  "a call argument must be yes/no, a number or a text"))
    ok = false;
  // Bool is the kind SetActive needs; it stands for calls on the object itself, and a component's
  // operation replaces it below.
  ArgKind want = ArgKind::Bool;
  if (call.component.empty()) {
    if (call.method != "SetActive") {
      ctx.error(fmt::format("objects answer only SetActive, not {}", call.method));
      ok = false;
    }
  } else if (const ClassInfo* cls = ctx.registry().find(call.component); !cls) {
    ctx.error(fmt::format("unknown class {} in a call", call.component));
    ok = false;
  } else if (const MethodInfo* m = cls->method(call.method); !m) {
    ctx.error(fmt::format("{} has no operation {}", call.component, call.method));
    ok = false;
  } else {
    want = m->arg;
    // Converted once at load, so 2 for a float operation is stored as 2.0f and invokeCall finds
    // the right kind already.
    if (want == ArgKind::Float && argKindOf(call.arg) == ArgKind::Int)
      call.arg = static_cast<float>(std::get<int32_t>(call.arg));
  }
  if (ok && want != ArgKind::None && argKindOf(call.arg) != want) {
    ctx.error(fmt::format("{} takes {}", call.method, argKindName(want)));
    ok = false;
  }
  // Keeps the address of `call`, so the vector holding it must not grow or move until the
  // reference is bound.
  ctx.deferReference(&call, target->asString(), &bindCallTarget);
  return ok;
}

}  // namespace

template <>
const TypeOps& typeOps<CallList>() {
  static const TypeOps ops{"list of calls",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             auto& list = *static_cast<CallList*>(dst);
                             // Checked before the resize below, so an overlong list is refused
                             // before storage is taken for it.
                             if (!detail::expectList(node, ctx, sizeof(PersistentCall)))
                               return false;
                             list.calls.clear();
                             list.calls.resize(node.size());
                             bool ok = true;
                             for (size_t i = 0; i < node.size(); ++i) {
                               FieldScope scope(ctx, detail::indexLabel(i));
                               ok &= readCall(list.calls[i], node.at(i), ctx);
                             }
                             list.prepareInvoke();
                             return ok;
                           },
                           [](void* dst, const void* src, const CloneContext& ctx) {
                             auto& d = *static_cast<CallList*>(dst);
                             const auto& s = *static_cast<const CallList*>(src);
                             d.calls = s.calls;
                             // The copied targets still point at the source's objects; each one
                             // that is alive is replaced by what the clone context maps it to.
                             for (PersistentCall& c : d.calls)
                               if (GameObject* t = c.target.get()) c.target = ctx.mapObject(t);
                             d.prepareInvoke();
                           }};
  return ops;
}

}  // namespace engine
