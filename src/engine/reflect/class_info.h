// Reflection: each component, data asset and plain record declares its fields and operations
// once (describe); the same declaration serves content loading, cloning and call lists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

class Component;
class Asset;
class ContentNode;
class LoadContext;
class CloneContext;
template <class T>
class ClassBuilder;

/// Argument of a named message or of a designer-configured call.
using CallArg = std::variant<std::monostate, bool, int32_t, float, std::string>;
enum class ArgKind : uint8_t { None, Bool, Int, Float, Text };
ArgKind argKindOf(const CallArg& arg);
std::string_view argKindName(ArgKind kind);

/// How values of one C++ type are read from content and copied when cloning.
struct TypeOps {
  std::string name;
  /// Reads `node` into `dst`; reports problems through `ctx` and returns false on error.
  bool (*read)(void* dst, const ContentNode& node, LoadContext& ctx) = nullptr;
  /// Copies `src` to `dst`, mapping references into the cloned hierarchy.
  void (*copy)(void* dst, const void* src, const CloneContext& ctx) = nullptr;
};

enum class ClassKind : uint8_t { Component, Asset, Record };

struct FieldInfo {
  std::string name;
  const TypeOps* type = nullptr;
  /// Address of the field inside an instance (a Component*, Asset* or record pointer).
  std::function<void*(void*)> address;
};

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  bool answersMessage = false;
  std::function<void(void* self, const CallArg& arg)> invoke;  // self: a Component*
};

/// Lifecycle hooks a component class overrides (the world skips the others).
enum HookBits : uint32_t {
  kHookUpdate = 1u << 0,
  kHookFixedUpdate = 1u << 1,
  kHookLateUpdate = 1u << 2,
};

struct ClassInfo {
  std::string name;
  ClassKind kind = ClassKind::Record;
  const ClassInfo* base = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  uint32_t hooks = 0;
  std::function<std::unique_ptr<Component>()> createComponent;
  std::function<std::unique_ptr<Asset>()> createAsset;

  bool isA(const ClassInfo& other) const;
  const FieldInfo* field(std::string_view name) const;
  const MethodInfo* method(std::string_view name) const;
};

/// Name-to-class table used by content loading; filled once at start-up.
class ClassRegistry {
 public:
  template <class T>
  void add();
  void add(const ClassInfo& info);
  const ClassInfo* find(std::string_view name) const;
  const std::vector<const ClassInfo*>& all() const { return classes_; }

 private:
  std::vector<const ClassInfo*> classes_;
};

template <class T>
const ClassInfo& classInfoOf();

template <class T>
void ClassRegistry::add() {
  add(classInfoOf<T>());
}

}  // namespace engine
