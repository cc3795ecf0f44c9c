// Contexts handed to the type codecs while loading content and while cloning.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/scene/handle.h"

namespace engine {

class GameObject;
class Component;
class Asset;
struct ClassInfo;
class Log;

/// What a reference text in content names.
enum class RefTarget { Object, Template };

/// Loading: reports errors at the current location and resolves references once every object of
/// the file exists.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  /// Records a problem with the value being read (file, object path and field are added).
  virtual void error(std::string_view message) = 0;
  /// Enters a nested field name (e.g. "enemiesWaves[2]") for error locations.
  virtual void pushField(std::string_view name) = 0;
  virtual void popField() = 0;
  /// Defers a reference: once the file's objects exist, `bind` is called with the object named
  /// by `text` and must return false if that object is unsuitable (it is then reported).
  using Binder = bool (*)(void* slot, GameObject& target, std::string& whyNot);
  virtual void deferReference(void* slot, std::string_view text, Binder bind) = 0;
  /// The data asset at `path` (loading it if needed), or nullptr after reporting why.
  virtual Asset* asset(std::string_view path, const ClassInfo* expected) = 0;
  /// Index of a layer name, or -1 after reporting.
  virtual int layer(std::string_view name) = 0;
  /// The classes content may name.
  virtual const class ClassRegistry& registry() const = 0;
  /// Takes `bytes` of the memory the lists of one file may fill when loaded; false (nothing
  /// taken) when that would pass the file's budget.
  virtual bool reserveListStorage(size_t bytes) {
    (void)bytes;
    return true;
  }
};

/// Cloning: maps objects and components inside the cloned hierarchy to their copies.
class CloneContext {
 public:
  virtual ~CloneContext() = default;
  /// The copy of `source` when it lies inside the cloned hierarchy, otherwise `source` itself.
  virtual GameObject* mapObject(GameObject* source) const = 0;
  virtual Component* mapComponent(Component* source) const = 0;
};

/// RAII helper for LoadContext::pushField.
class FieldScope {
 public:
  FieldScope(LoadContext& ctx, std::string_view name) : ctx_(ctx) { ctx_.pushField(name); }
  ~FieldScope() { ctx_.popField(); }
  FieldScope(const FieldScope&) = delete;
  FieldScope& operator=(const FieldScope&) = delete;

 private:
  LoadContext& ctx_;
};

}  // namespace engine
