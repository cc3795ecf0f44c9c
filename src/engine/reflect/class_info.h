// Reflection: each component, data asset and plain record declares its fields and operations
// once (describe); the same declaration serves content loading, cloning and call lists.
#pragma once

#include <cstddef>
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

/// Limits a field's value keeps, declared with the field in describe (`.atLeast(1)`,
/// `.positive()`, `.range(0, 100)`, `.maxCount(64)`). Numbers are checked against the bounds
/// (vectors and colours component by component, lists of numbers entry by entry); lists and
/// texts against the counts. A value outside them is a content error and is not stored.
struct FieldRule {
  bool hasMin = false, hasMax = false;
  bool aboveMin = false;  // `positive()`: the minimum itself is refused
  double min = 0, max = 0;
  size_t minCount = 0, maxCount = SIZE_MAX;

  bool limitsNumbers() const { return hasMin || hasMax; }
  bool limitsCount() const { return minCount > 0 || maxCount != SIZE_MAX; }
  /// Empty when `v` keeps the bounds, otherwise why not ("must be at least 1, found 0"). For a
  /// float value the bounds are compared as floats, so that "0.01" in a file keeps `atLeast(0.01)`.
  std::string numberProblem(double v, bool isFloat = false) const;
  /// Empty when `n` entries (or characters of a text) keep the counts ("must have at most 64
  /// entries, found 100").
  std::string countProblem(size_t n, bool characters = false) const;
};

/// One broken rule of a value: where inside the field ("", "[2]", "[2].count") and what.
struct RuleProblem {
  std::string where;
  std::string message;
};

struct FieldInfo {
  std::string name;
  const TypeOps* type = nullptr;
  /// Address of the field inside an instance (a Component*, Asset* or record pointer).
  std::function<void*(void*)> address;
  FieldRule rule;
  /// Reads content into the field at `slot` and applies `rule`; leaves the field as it was when
  /// the value is refused. Set by ClassBuilder for the field's type.
  bool (*readChecked)(const FieldInfo& f, void* slot, const ContentNode& node,
                      LoadContext& ctx) = nullptr;
  /// Adds the rules the field's current value at `slot` breaks, nested records included.
  void (*checkValue)(const FieldInfo& f, const void* slot, const std::string& where,
                     std::vector<RuleProblem>& out) = nullptr;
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

/// Reads field `f` of `instance` from `node`: the type's codec, then the field's rule. Every
/// loader of fields (objects' components, assets, records) goes through here.
bool readField(const FieldInfo& f, void* instance, const ContentNode& node, LoadContext& ctx);
/// The rules the current field values of `instance` break (lists of records and nested records
/// included), each with its field path ("enemiesWaves[1].waitTimeBtwEnemies").
std::vector<RuleProblem> ruleProblems(const ClassInfo& cls, const void* instance);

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
