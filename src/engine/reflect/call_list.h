// CallList: a designer-configured list of calls to named operations of components on named
// objects (event responses, button clicks).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/reflect/class_info.h"
#include "engine/scene/handle.h"

namespace engine {

class GameObject;

/// One call: operation `method` of the first component of class `component` on `target`
/// (or, with no component, an operation of the object itself: "SetActive").
struct PersistentCall {
  Ref<GameObject> target;
  std::string component;
  std::string method;
  CallArg arg;
};

class CallList {
 public:
  std::vector<PersistentCall> calls;

  /// Runs the calls in order, then the listeners added by code. A call whose target is gone is
  /// skipped; one whose component or operation is missing logs an error. Allocates nothing once
  /// the list has been read, cloned or invoked (a call that invokes its own list again makes
  /// that invoke a copy of its own).
  void invoke() const;
  /// Adds a call made by code (not saved, not cloned).
  void addListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  /// Makes the working copy of the calls that invoke runs from (done when the list is read or
  /// cloned), so that the first invoke allocates nothing either.
  void prepareInvoke() const { running_ = calls; }

 private:
  std::vector<std::function<void()>> listeners_;
  // The calls as they stood when the invoke began (a call may change the list), kept from
  // invoke to invoke: assigning element by element reuses the strings' storage.
  mutable std::vector<PersistentCall> running_;
  mutable bool invoking_ = false;
};

template <class T>
const TypeOps& typeOps();
template <>
const TypeOps& typeOps<CallList>();

/// Runs one call; false (and an error in the target's log) if it could not be made.
bool invokeCall(const PersistentCall& call);

}  // namespace engine
