// ClassBuilder and the type codecs: include this in the .cpp that describes a class.
//
//   void GameStateHandler::describe(engine::ClassBuilder<GameStateHandler>& b) {
//     b.field("enemiesToKill", &GameStateHandler::enemiesToKill)
//      .method("UpdateLevelProgressionBar", &GameStateHandler::...)
//      .message("Damage", &Enemy::Damage);
//   }
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/layer_mask.h"
#include "engine/core/math.h"
#include "engine/reflect/class_info.h"
#include "engine/reflect/content_node.h"
#include "engine/reflect/contexts.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/handle.h"

namespace engine {

/// Names of an enumeration's values for content files; specialise with LC_ENUM_NAMES.
struct EnumEntry {
  const char* name;
  int value;
};
// Left undefined on purpose: an enumeration without a specialisation fails the NamedEnum test and
// is read without names. The specialisation must be visible before the codec of that enumeration
// is first used.
template <class E>
struct EnumNames;

/// Use at global scope: LC_ENUM_NAMES(game::Foo::Kind, {"A", 0}, {"B", 1})
#define LC_ENUM_NAMES(Enum, ...)                                 \
  template <>                                                    \
  struct engine::EnumNames<Enum> {                               \
    static constexpr engine::EnumEntry values[] = {__VA_ARGS__}; \
  };

// Declared ahead of its definition because the list codec below asks for the codec of its element
// type, while the definition in turn refers to the list codec.
template <class T>
const TypeOps& typeOps();

namespace detail {

const TypeOps& boolOps();
const TypeOps& int32Ops();
const TypeOps& uint32Ops();
const TypeOps& floatOps();
const TypeOps& doubleOps();
const TypeOps& stringOps();
const TypeOps& vec2Ops();
const TypeOps& vec3Ops();
const TypeOps& vec4Ops();
const TypeOps& quatOps();
const TypeOps& colorOps();
const TypeOps& layerMaskOps();
const TypeOps& objectRefOps();

bool readEnum(int* dst, const ContentNode& node, LoadContext& ctx, const EnumEntry* names,
              size_t count, const char* typeName);
bool readRecord(void* dst, const ContentNode& node, LoadContext& ctx, const ClassInfo& cls);
void copyRecord(void* dst, const void* src, const CloneContext& ctx, const ClassInfo& cls);
bool readReferenceText(void* slot, const ContentNode& node, LoadContext& ctx,
                       LoadContext::Binder bind);
Asset* readAssetPath(const ContentNode& node, LoadContext& ctx, const ClassInfo& expected,
                     bool& ok);
bool expectArray(const ContentNode& node, LoadContext& ctx);
/// Most elements one content list may hold: a longer list is an error, so that a list of a
/// million entries cannot exhaust memory or time.
inline constexpr size_t kMaxListElements = 65536;
/// A list of at most kMaxListElements entries whose `elementBytes` each fit the file's list
/// budget (LoadContext::reserveListStorage); otherwise reports why and returns false.
bool expectList(const ContentNode& node, LoadContext& ctx, size_t elementBytes);
/// The number of `node` as a float; false (nothing reported) when `node` is not a number or its
/// value is not finite or beyond the range of a float.
bool asFiniteFloat(const ContentNode& node, float& out);
/// An argument of a call or event: yes/no, integer, number, text or null (no argument); numbers
/// are range-checked like fields. Reports `kindError` for other values.
bool readCallArg(const ContentNode& node, LoadContext& ctx, CallArg& out,
                 std::string_view kindError);
std::string indexLabel(size_t i);

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// True only if describe can be called from here with a builder of exactly T. A class that merely
// inherits its base's describe does not pass, since ClassBuilder<T> is not a ClassBuilder of the
// base.
template <class T>
concept Described = requires(ClassBuilder<T>& b) {
  T::describe(b);
};
// Described types that are stored by value inside their owner. Components and assets are left out
// because fields refer to them through Ref or a pointer.
template <class T>
concept RecordType =
    Described<T> && !std::is_base_of_v<Component, T> && !std::is_base_of_v<Asset, T>;
template <class E>
concept NamedEnum = requires {
  EnumNames<E>::values;
};

// Codec for enumerations, passing through an int so that one readEnum serves them all. Without
// LC_ENUM_NAMES it gets a null table and a count of 0.
template <class E>
const TypeOps& enumOps() {
  static const TypeOps ops{"enum",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             int v = static_cast<int>(*static_cast<E*>(dst));
                             bool ok;
                             if constexpr (NamedEnum<E>)
                               ok = readEnum(&v, node, ctx, EnumNames<E>::values,
                                             std::size(EnumNames<E>::values), "enumeration");
                             else
                               ok = readEnum(&v, node, ctx, nullptr, 0, "enumeration");
                             // Written back only on success, so a bad name or number leaves the
                             // field as it was.
                             if (ok) *static_cast<E*>(dst) = static_cast<E>(v);
                             return ok;
                           },
                           [](void* dst, const void* src, const CloneContext&) {
                             *static_cast<E*>(dst) = *static_cast<const E*>(src);
                           }};
  return ops;
}

// Binder for one component class. The slot arrives as void*, so this must be paired with a Ref<T>
// of the same T, as componentRefOps does.
template <class T>
bool bindComponent(void* slot, GameObject& target, std::string& whyNot) {
  T* c = target.getComponent<T>();
  if (!c) {
    whyNot = std::string("it has no ") + T::kClassName;
    return false;
  }
  *static_cast<Ref<T>*>(slot) = c;
  return true;
}

template <class T>
const TypeOps& componentRefOps() {
  static const TypeOps ops{std::string("reference to ") + T::kClassName,
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readReferenceText(dst, node, ctx, &bindComponent<T>);
                           },
                           [](void* dst, const void* src, const CloneContext& ctx) {
                             // A reference that is empty or whose component is gone becomes null
                             // in the copy. The cast is unchecked, so mapComponent has to give
                             // back a component that is a T.
                             T* p = static_cast<const Ref<T>*>(src)->get();
                             *static_cast<Ref<T>*>(dst) =
                                 p ? static_cast<T*>(ctx.mapComponent(p)) : nullptr;
                           }};
  return ops;
}

template <class E>
const TypeOps& vectorOps() {
  // The elements are read through their addresses, and vector<bool> packs its values into bits
  // that have none.
  static_assert(!std::is_same_v<E, bool>, "use std::vector<uint8_t> or a record, not vector<bool>");
  static const TypeOps ops{
      "list of " + typeOps<E>().name,
      [](void* dst, const ContentNode& node, LoadContext& ctx) {
        auto& v = *static_cast<std::vector<E>*>(dst);
        if (!expectList(node, ctx, sizeof(E))) return false;
        // Emptied before the resize so that each element starts from its default value; otherwise
        // keys omitted in the file would keep what the old element at that index held.
        v.clear();
        v.resize(node.size());  // sized once: deferred references point into the elements
        bool ok = true;
        for (size_t i = 0; i < v.size(); ++i) {
          FieldScope scope(ctx, indexLabel(i));
          // Goes on after a bad element so that the others are read and reported too. The list
          // then holds a mix of read and default values, and the result is false.
          ok &= typeOps<E>().read(&v[i], node.at(i), ctx);
        }
        return ok;
      },
      [](void* dst, const void* src, const CloneContext& ctx) {
        auto& d = *static_cast<std::vector<E>*>(dst);
        const auto& s = *static_cast<const std::vector<E>*>(src);
        d.clear();
        d.resize(s.size());
        // Copied through the element codec rather than by assigning the vector, so that references
        // inside the elements are mapped to the clone's objects.
        for (size_t i = 0; i < s.size(); ++i) typeOps<E>().copy(&d[i], &s[i], ctx);
      }};
  return ops;
}

template <class T>
const TypeOps& assetOps() {
  static const TypeOps ops{std::string("asset ") + T::kClassName,
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             bool ok = true;
                             Asset* a = readAssetPath(node, ctx, classInfoOf<T>(), ok);
                             *static_cast<T**>(dst) = dynamic_cast<T*>(a);
                             return ok;
                           },
                           [](void* dst, const void* src, const CloneContext&) {
                             *static_cast<T**>(dst) = *static_cast<T* const*>(src);
                           }};
  return ops;
}

// The class info is fetched when the codec runs, not while this table is built. A record whose
// describe declares a list of its own type comes through here with its info unfinished, and asking
// for it then would enter the same static initialisation again.
template <class T>
const TypeOps& recordOps() {
  static const TypeOps ops{T::kClassName,
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readRecord(dst, node, ctx, classInfoOf<T>());
                           },
                           [](void* dst, const void* src, const CloneContext& ctx) {
                             copyRecord(dst, src, ctx, classInfoOf<T>());
                           }};
  return ops;
}

}  // namespace detail

// Picks the codec at compile time by exact type, so std::vector<float> leads to vectorOps<float>
// and from there to floatOps. Ref<GameObject> must be tested before the general Ref case, which
// would treat it as a component. The last assertion depends on T so that it fires only for a type
// that no branch accepts. Types with a codec of their own, such as CallList, specialise this
// template, and their header must be included where the field is declared.
template <class T>
const TypeOps& typeOps() {
  using namespace detail;
  if constexpr (std::is_same_v<T, bool>)
    return boolOps();
  else if constexpr (std::is_same_v<T, int32_t>)
    return int32Ops();
  else if constexpr (std::is_same_v<T, uint32_t>)
    return uint32Ops();
  else if constexpr (std::is_same_v<T, float>)
    return floatOps();
  else if constexpr (std::is_same_v<T, double>)
    return doubleOps();
  else if constexpr (std::is_same_v<T, std::string>)
    return stringOps();
  else if constexpr (std::is_same_v<T, Vec2>)
    return vec2Ops();
  else if constexpr (std::is_same_v<T, Vec3>)
    return vec3Ops();
  else if constexpr (std::is_same_v<T, Vec4>)
    return vec4Ops();
  else if constexpr (std::is_same_v<T, Quat>)
    return quatOps();
  else if constexpr (std::is_same_v<T, Color>)
    return colorOps();
  else if constexpr (std::is_same_v<T, LayerMask>)
    return layerMaskOps();
  else if constexpr (std::is_same_v<T, Ref<GameObject>>)
    return objectRefOps();
  else if constexpr (std::is_enum_v<T>)
    return enumOps<T>();
  else if constexpr (IsRef<T>::value)
    return componentRefOps<typename T::element_type>();
  else if constexpr (IsVector<T>::value)
    return vectorOps<typename T::value_type>();
  else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<Asset, std::remove_pointer_t<T>>)
    return assetOps<std::remove_pointer_t<T>>();
  else if constexpr (RecordType<T>)
    return recordOps<T>();
  else
    static_assert(sizeof(T) == 0, "no codec for this field type");
}

namespace detail {

// Values read into a temporary and checked before they are stored: nothing refers into them
// while the file loads (references and records are read in place).
template <class M>
inline constexpr bool kPlainValue =
    std::is_arithmetic_v<M> || std::is_enum_v<M> || std::is_same_v<M, std::string> ||
    std::is_same_v<M, Vec2> || std::is_same_v<M, Vec3> || std::is_same_v<M, Vec4> ||
    std::is_same_v<M, Quat> || std::is_same_v<M, Color> || std::is_same_v<M, LayerMask>;
// Lists that can be read into a temporary as a whole. A list of lists is not one of them, since
// its element is no plain value, and is read in place.
template <class M>
struct PlainList : std::false_type {};
template <class E, class A>
struct PlainList<std::vector<E, A>> : std::bool_constant<kPlainValue<E>> {};

// Bool, Quat, LayerMask and enumerations are not included, so putting a number rule on such a
// field fails to compile.
template <class M>
inline constexpr bool kNumberLike =
    (std::is_arithmetic_v<M> && !std::is_same_v<M, bool>) || std::is_same_v<M, Vec2> ||
    std::is_same_v<M, Vec3> || std::is_same_v<M, Vec4> || std::is_same_v<M, Color>;
// Fields whose number rules (atLeast, positive, range) have a meaning.
template <class M>
struct LimitsNumbers : std::bool_constant<kNumberLike<M>> {};
// Looks one level deep: std::vector<float> takes number rules, a list of such lists does not.
template <class E, class A>
struct LimitsNumbers<std::vector<E, A>> : std::bool_constant<kNumberLike<E>> {};
// Fields whose count rules (minCount, maxCount) have a meaning.
template <class M>
inline constexpr bool kCounted = IsVector<M>::value || std::is_same_v<M, std::string>;

std::string joinWhere(const std::string& where, const std::string& inner);
void addNumberProblem(const FieldRule& r, double v, bool isFloat, const std::string& where,
                      std::vector<RuleProblem>& out);
void addCountProblem(const FieldRule& r, size_t n, bool characters, const std::string& where,
                     std::vector<RuleProblem>& out);
void addRecordProblems(const ClassInfo& cls, const void* record, const std::string& where,
                       std::vector<RuleProblem>& out);
void reportProblems(const std::vector<RuleProblem>& problems, LoadContext& ctx);
bool countAllowed(const FieldRule& r, const ContentNode& node, LoadContext& ctx);

// Appends a problem for each broken rule and never stops at the first, so `out` left unchanged
// means the value is allowed. `where` is the path so far and grows by axis, channel or index on
// the way down. Types without a branch here are accepted as they are.
template <class M>
void valueProblems(const FieldRule& r, const M& v, const std::string& where,
                   std::vector<RuleProblem>& out) {
  if constexpr (std::is_arithmetic_v<M> && !std::is_same_v<M, bool>) {
    if (r.limitsNumbers())
      addNumberProblem(r, static_cast<double>(v), std::is_same_v<M, float>, where, out);
  } else if constexpr (std::is_same_v<M, Vec2> || std::is_same_v<M, Vec3> ||
                       std::is_same_v<M, Vec4>) {
    static constexpr const char* kAxes[] = {"x", "y", "z", "w"};
    // Each axis is held to the rule separately: with atLeast(0), a Vec3 of (1, -2, -3) breaks it
    // twice, at y and at z.
    if (r.limitsNumbers())
      for (int i = 0; i < M::length(); ++i)
        addNumberProblem(r, v[i], true, joinWhere(where, kAxes[i]), out);
  } else if constexpr (std::is_same_v<M, Color>) {
    if (r.limitsNumbers()) {
      const std::pair<const char*, float> channels[] = {
          {"r", v.r}, {"g", v.g}, {"b", v.b}, {"a", v.a}};
      for (const auto& [name, c] : channels)
        addNumberProblem(r, c, true, joinWhere(where, name), out);
    }
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (r.limitsCount()) addCountProblem(r, v.size(), true, where, out);
  } else if constexpr (IsVector<M>::value) {
    using E = typename M::value_type;
    if (r.limitsCount()) addCountProblem(r, v.size(), false, where, out);
    if constexpr (kNumberLike<E>) {
      // The same rule is applied to each entry. With atLeast(1), the list {3, 0, 5} gives one
      // problem, labelled with index 1.
      if (r.limitsNumbers())
        for (size_t i = 0; i < v.size(); ++i) valueProblems(r, v[i], where + indexLabel(i), out);
    } else if constexpr (RecordType<E>) {
      // Entries that are records are checked against the rules of their own fields, whatever rule
      // `r` holds for the list.
      for (size_t i = 0; i < v.size(); ++i)
        addRecordProblems(classInfoOf<E>(), &v[i], where + indexLabel(i), out);
    }
  } else if constexpr (RecordType<M>) {
    addRecordProblems(classInfoOf<M>(), &v, where, out);
  }
}

// Gives valueProblems the type that the void* has lost. `slot` is the address of the field, not of
// the object, and M must be the field's declared type.
template <class M>
void checkFieldValue(const FieldInfo& f, const void* slot, const std::string& where,
                     std::vector<RuleProblem>& out) {
  valueProblems(f.rule, *static_cast<const M*>(slot), where, out);
}

// Reads one field and applies its rule. Plain values are stored only if they pass: a field holding
// 5 with atLeast(1) stays 5 when the file says 0, and the result is false.
template <class M>
bool readFieldChecked(const FieldInfo& f, void* slot, const ContentNode& node, LoadContext& ctx) {
  if constexpr (kPlainValue<M> || PlainList<M>::value) {
    // Starts from the present value because a codec may look at it before reading, as the one for
    // enumerations does.
    M value = *static_cast<const M*>(slot);
    if (!typeOps<M>().read(&value, node, ctx)) return false;
    std::vector<RuleProblem> problems;
    valueProblems(f.rule, value, "", problems);
    if (!problems.empty()) {
      reportProblems(problems, ctx);
      return false;
    }
    *static_cast<M*>(slot) = std::move(value);
    return true;
  } else {
    // Records check their own fields as they are read; a list of them is checked for its
    // length before anything is read.
    if (!countAllowed(f.rule, node, ctx)) return false;
    return typeOps<M>().read(slot, node, ctx);
  }
}

}  // namespace detail

/// The field just declared, for adding its rules; declarations of the class go on from here.
///   b.field("enemiesToKill", &L::enemiesToKill).atLeast(1).field(...)
template <class T, class M>
class FieldDecl {
 public:
  // Keeps a reference to the builder, so it is only usable while describe runs.
  FieldDecl(ClassBuilder<T>& builder, size_t index) : builder_(builder), index_(index) {}

  /// At least `v` (vectors and colours: each component; lists of numbers: each entry).
  FieldDecl& atLeast(double v) {
    // Member functions of a template are compiled only when used, so a text field may have a
    // FieldDecl and fails here only if it is given a number rule.
    static_assert(detail::LimitsNumbers<M>::value, "atLeast: not a number field");
    rule().hasMin = true;
    rule().min = v;
    // Makes the limit inclusive again: the last call wins, so positive().atLeast(0) allows 0.
    rule().aboveMin = false;
    return *this;
  }
  /// Above 0, not 0 itself.
  FieldDecl& positive() {
    atLeast(0);
    // Set after atLeast, which clears it; the other way round 0 would be allowed.
    rule().aboveMin = true;
    return *this;
  }
  /// At most `v`.
  FieldDecl& atMost(double v) {
    static_assert(detail::LimitsNumbers<M>::value, "atMost: not a number field");
    rule().hasMax = true;
    rule().max = v;
    return *this;
  }
  /// From `lo` to `hi`, both included.
  FieldDecl& range(double lo, double hi) { return atLeast(lo).atMost(hi); }
  /// Lists (and texts) of at least `n` entries.
  FieldDecl& minCount(size_t n) {
    static_assert(detail::kCounted<M>, "minCount: not a list or text field");
    rule().minCount = n;
    return *this;
  }
  FieldDecl& nonEmpty() { return minCount(1); }
  /// Lists (and texts) of at most `n` entries.
  FieldDecl& maxCount(size_t n) {
    static_assert(detail::kCounted<M>, "maxCount: not a list or text field");
    rule().maxCount = n;
    return *this;
  }

  // Returns a declaration for the new field, so the rules that follow in the chain belong to that
  // field and no longer to this one.
  template <class M2, class C>
  FieldDecl<T, M2> field(const char* name, M2 C::*member) {
    return builder_.field(name, member);
  }
  // Gives back the builder, not a FieldDecl: fields with a codec of their own take no rules. The
  // same holds after method and message.
  template <class M2, class C>
  ClassBuilder<T>& field(const char* name, M2 C::*member, const TypeOps& ops) {
    return builder_.field(name, member, ops);
  }
  template <class F>
  ClassBuilder<T>& method(const char* name, F fn) {
    return builder_.method(name, fn);
  }
  template <class F>
  ClassBuilder<T>& message(const char* name, F fn) {
    return builder_.message(name, fn);
  }

 private:
  FieldRule& rule();
  ClassBuilder<T>& builder_;
  // An index rather than a pointer, because declaring further fields can make the vector
  // reallocate.
  size_t index_;
};

/// Declares fields and operations of class T.
template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  /// Inherits the fields and operations of a described base class.
  template <class P>
  ClassBuilder& base() {
    static_assert(std::is_base_of_v<P, T>);
    const ClassInfo& b = classInfoOf<P>();
    info_.base = &b;
    info_.fields.insert(info_.fields.end(), b.fields.begin(), b.fields.end());
    info_.methods.insert(info_.methods.end(), b.methods.begin(), b.methods.end());
    return *this;
  }

  /// Declares a field; its rules follow on the result (see FieldDecl).
  template <class M, class C>
  FieldDecl<T, M> field(const char* name, M C::*member) {
    // C may differ from T: the address of an inherited member has the base class in its type, and
    // the declaration still belongs to T.
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
    FieldInfo f;
    f.name = name;
    f.type = &typeOps<M>();
    // The address is worked out per object from the captured member pointer, so one FieldInfo
    // serves all instances.
    f.address = [member](void* p) -> void* { return &(self(p)->*member); };
    // These two instances remember M; after this point the field is known only by void* and its
    // TypeOps, so all three must be made from the same type.
    f.readChecked = &detail::readFieldChecked<M>;
    f.checkValue = &detail::checkFieldValue<M>;
    info_.fields.push_back(std::move(f));
    return FieldDecl<T, M>(*this, info_.fields.size() - 1);
  }
  /// A field read and copied by a codec of its own (for example contentFileOps() for a text
  /// that names a file); the codec works on a value of type M.
  template <class M, class C>
  ClassBuilder& field(const char* name, M C::*member, const TypeOps& ops) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
    // Only name, codec and address are given, so readChecked and checkValue keep the defaults of
    // FieldInfo. The address of `ops` is stored, so it must outlive the class info: pass a static,
    // not a temporary.
    info_.fields.push_back(
        {name, &ops, [member](void* p) -> void* { return &(self(p)->*member); }});
    return *this;
  }

  /// An operation that designer-configured call lists may name.
  template <class C, class... A>
  ClassBuilder& method(const char* name, void (C::*fn)(A...)) {
    addMethod(name, fn, false);
    return *this;
  }
  /// An operation that also answers the named message `name`.
  template <class C, class... A>
  ClassBuilder& message(const char* name, void (C::*fn)(A...)) {
    addMethod(name, fn, true);
    return *this;
  }

 private:
  // Turns the untyped pointer back into a T. It must have been a Component* or Asset* when it
  // became void*, for only then does the second cast shift it correctly when that base does not
  // lie at the start of T. A record's address is used as it is, with no shift, so a base record's
  // fields resolve properly only if the base starts at the same address as the whole record.
  static T* self(void* p) {
    if constexpr (std::is_base_of_v<Component, T>)
      return static_cast<T*>(static_cast<Component*>(p));
    else if constexpr (std::is_base_of_v<Asset, T>)
      return static_cast<T*>(static_cast<Asset*>(p));
    else
      return static_cast<T*>(p);
  }

  template <class C>
  void addMethod(const char* name, void (C::*fn)(), bool message) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
    info_.methods.push_back(
        {name, ArgKind::None, message, [fn](void* s, const CallArg&) { (self(s)->*fn)(); }});
  }
  template <class C, class A>
  void addMethod(const char* name, void (C::*fn)(A), bool message) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
    using Arg = std::remove_cvref_t<A>;
    ArgKind kind;
    if constexpr (std::is_same_v<Arg, bool>)
      kind = ArgKind::Bool;
    else if constexpr (std::is_same_v<Arg, int32_t>)
      kind = ArgKind::Int;
    else if constexpr (std::is_same_v<Arg, float>)
      kind = ArgKind::Float;
    else if constexpr (std::is_same_v<Arg, std::string>)
      kind = ArgKind::Text;
    else
      static_assert(sizeof(Arg) == 0, "argument must be bool, int32_t, float or text");
    // std::get throws if the argument holds another kind, so callers compare it with the stored
    // kind first, as invokeCall does.
    info_.methods.push_back({name, kind, message, [fn](void* s, const CallArg& a) {
                               (self(s)->*fn)(std::get<Arg>(a));
                             }});
  }

  // FieldDecl reaches through info_ to change the rule of a field already declared.
  template <class, class>
  friend class FieldDecl;
  ClassInfo& info_;
};

// Finds the field again on each call. The reference must not be kept across another field
// declaration, which may move the entries.
template <class T, class M>
FieldRule& FieldDecl<T, M>::rule() {
  return builder_.info_.fields[index_].rule;
}

// Built once, on first use, and then unchanged, so its address can be kept, as base pointers do.
// describe runs inside the initialisation and must therefore not ask for the info of T itself,
// directly or through a codec.
template <class T>
const ClassInfo& classInfoOf() {
  static const ClassInfo info = [] {
    ClassInfo ci;
    ci.name = T::kClassName;
    if constexpr (std::is_base_of_v<Component, T>) {
      ci.kind = ClassKind::Component;
      ci.hooks = T::lcHooks();
      // An abstract class, or one without an accessible default constructor, still gets its fields
      // and operations but no factory: it can serve as a base without being created by name.
      if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        ci.createComponent = [] { return std::unique_ptr<Component>(new T()); };
    } else if constexpr (std::is_base_of_v<Asset, T>) {
      ci.kind = ClassKind::Asset;
      if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        ci.createAsset = [] { return std::unique_ptr<Asset>(new T()); };
    } else {
      ci.kind = ClassKind::Record;
    }
    // The builder writes into the local `ci`, so describe must finish its declarations before
    // returning and keep neither the builder nor a FieldDecl.
    ClassBuilder<T> builder(ci);
    T::describe(builder);
    return ci;
  }();
  return info;
}

}  // namespace engine
