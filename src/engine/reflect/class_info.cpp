/*
 * Reads content values into typed C++ memory and copies them when objects are cloned. Each *Ops
 * function hands out one static table with a read and a copy function; both work on untyped
 * pointers, so the slot must really hold the type that the table was made for. Readers report a
 * problem through LoadContext and return false. readRecord sends every known key of an object
 * through readField, which leads back to such tables for nested values. Object references are only
 * queued while reading and are bound later. The class, field and method lookups at the top are
 * linear searches that return nullptr when nothing matches.
 */
#include "engine/reflect/class_info.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <utility>

#include "engine/reflect/class_builder.h"

namespace engine {

// The case numbers are positions in the CallArg variant, so reordering its alternatives changes
// the result here without a compile error. Position 0, the empty monostate, takes the default
// branch.
ArgKind argKindOf(const CallArg& arg) {
  switch (arg.index()) {
    case 1: return ArgKind::Bool;
    case 2: return ArgKind::Int;
    case 3: return ArgKind::Float;
    case 4: return ArgKind::Text;
    default: return ArgKind::None;
  }
}

std::string_view argKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "no argument";
    case ArgKind::Bool: return "yes/no";
    case ArgKind::Int: return "integer";
    case ArgKind::Float: return "number";
    case ArgKind::Text: return "text";
  }
  // Reached only if kind holds a value that is none of the enumerators. With no default label
  // above, a compiler can warn when a new enumerator lacks a case.
  return "?";
}

// Compares addresses, not names, while climbing the base chain. A class therefore counts as its
// own kind, and two ClassInfo objects with equal names are still different classes.
bool ClassInfo::isA(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == &other) return true;
  return false;
}

// Searches only this class's own vector and does not climb to base, so an inherited field is found
// only if it is listed here too. The first match wins, unlike in method(). The pointer refers into
// the vector and dies if that reallocates.
const FieldInfo* ClassInfo::field(std::string_view n) const {
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* ClassInfo::method(std::string_view n) const {
  // Later entries (the class's own) take precedence over inherited ones.
  for (auto it = methods.rbegin(); it != methods.rend(); ++it)
    if (it->name == n) return &*it;
  return nullptr;
}

// The first class registered under a name stays; a later one with the same name is dropped without
// notice. Only the address is kept, so info must live as long as the registry is used.
void ClassRegistry::add(const ClassInfo& info) {
  if (!find(info.name)) classes_.push_back(&info);
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
  for (const ClassInfo* c : classes_)
    if (c->name == name) return c;
  return nullptr;
}

namespace detail {

namespace {

// Returns false in every case, so that a reader can report and fail in a single return statement.
bool wrongKind(const ContentNode& node, LoadContext& ctx, std::string_view expected) {
  ctx.error(fmt::format("expected {}, found {} {}", expected, node.kindName(), node.describe()));
  return false;
}

// Ignores the clone context, so it suits only types that hold no reference into the cloned
// hierarchy. A type that does needs its own copy function that maps the pointer, as in
// objectRefOps.
template <class V>
void copyPlain(void* dst, const void* src, const CloneContext&) {
  *static_cast<V*>(dst) = *static_cast<const V*>(src);
}

// A number too large for a float would turn into infinity, NaN never compares: both refused.
bool outOfFloatRange(const ContentNode& node, LoadContext& ctx) {
  ctx.error(fmt::format("{} is out of the range of a number (-3.4e38 to 3.4e38)", node.describe()));
  return false;
}

// out needs room for maxCount floats. On failure some of them may already be overwritten and count
// is not set, so callers read into a local array and touch the field only after success.
bool readFloats(const ContentNode& node, LoadContext& ctx, float* out, size_t minCount,
                size_t maxCount, std::string_view what, size_t& count) {
  if (!node.isArray() || node.size() < minCount || node.size() > maxCount)
    return wrongKind(node, ctx, what);
  for (size_t i = 0; i < node.size(); ++i) {
    ContentNode e = node.at(i);
    // A non-number entry is reported against the whole list, because what names the shape of the
    // list; a number out of range is reported on its own.
    if (!e.isNumber()) return wrongKind(node, ctx, what);
    if (!asFiniteFloat(e, out[i])) return outOfFloatRange(e, ctx);
  }
  count = node.size();
  return true;
}

template <class I>
bool readInteger(void* dst, const ContentNode& node, LoadContext& ctx, std::string_view kind,
                 std::string_view what) {
  if (!node.isInteger()) return wrongKind(node, ctx, kind);
  const int64_t v = node.asInteger();  // saturated: huge values stay out of range
  // in_range compares by value across signedness. For uint32_t, -1 is refused instead of wrapping
  // to 4294967295, and 4294967296 is refused instead of becoming 0.
  if (!std::in_range<I>(v)) {
    ctx.error(fmt::format("{} is out of the range of {} ({} to {})", node.describe(), what,
                          std::numeric_limits<I>::min(), std::numeric_limits<I>::max()));
    return false;
  }
  *static_cast<I*>(dst) = static_cast<I>(v);
  return true;
}

// V must be indexable from 0 to N - 1. The message covers N of 2, 3 and 4; any other N would be
// described as 4 numbers. The lambda captures nothing, which lets it convert to the plain function
// pointer that TypeOps stores.
template <class V, size_t N>
TypeOps vectorCodec(const char* name) {
  return TypeOps{name,
                 [](void* dst, const ContentNode& node, LoadContext& ctx) {
                   float f[N];
                   size_t n = 0;
                   if (!readFloats(node, ctx, f, N, N,
                                   N == 2   ? "a list of 2 numbers"
                                   : N == 3 ? "a list of 3 numbers"
                                            : "a list of 4 numbers",
                                   n))
                     return false;
                   // The vector is touched only once the whole list has been accepted, so a bad
                   // third entry leaves all components as they were.
                   V& v = *static_cast<V*>(dst);
                   for (size_t i = 0; i < N; ++i) v[static_cast<int>(i)] = f[i];
                   return true;
                 },
                 &copyPlain<V>};
}

// Accepts both cases and gives -1 for anything that is not a hex digit; 'b' gives 'b' - 'a' + 10 =
// 11.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The table is built on the first call and keeps its address from then on, so a FieldInfo can hold
// a plain pointer to it. The same goes for the other *Ops functions.
const TypeOps& boolOps() {
  static const TypeOps ops{"yes/no",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             // Numbers are not converted: 0 and 1 are refused like any other
                             // non-boolean.
                             if (!node.isBool())
                               return wrongKind(node, ctx, "yes/no (true or false)");
                             *static_cast<bool*>(dst) = node.asBool();
                             return true;
                           },
                           &copyPlain<bool>};
  return ops;
}

const TypeOps& int32Ops() {
  static const TypeOps ops{"integer",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readInteger<int32_t>(dst, node, ctx, "an integer",
                                                         "a 32-bit integer");
                           },
                           &copyPlain<int32_t>};
  return ops;
}

const TypeOps& uint32Ops() {
  static const TypeOps ops{"unsigned integer",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readInteger<uint32_t>(dst, node, ctx,
                                                          "an unsigned 32-bit integer",
                                                          "an unsigned 32-bit integer");
                           },
                           &copyPlain<uint32_t>};
  return ops;
}

// Whole numbers are accepted too and are rounded to the nearest float: 16777217 is stored as
// 16777216.
const TypeOps& floatOps() {
  static const TypeOps ops{"number",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             if (!node.isNumber()) return wrongKind(node, ctx, "a number");
                             float v = 0;
                             if (!asFiniteFloat(node, v)) return outOfFloatRange(node, ctx);
                             *static_cast<float*>(dst) = v;
                             return true;
                           },
                           &copyPlain<float>};
  return ops;
}

const TypeOps& doubleOps() {
  static const TypeOps ops{"number",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             // Finiteness is the only limit here, since asNumber already yields a
                             // double and nothing gets narrowed.
                             if (!node.isNumber() || !std::isfinite(node.asNumber()))
                               return wrongKind(node, ctx, "a finite number");
                             *static_cast<double*>(dst) = node.asNumber();
                             return true;
                           },
                           &copyPlain<double>};
  return ops;
}

// An empty text is a valid value at this level; limits on its length belong to the field's rule.
const TypeOps& stringOps() {
  static const TypeOps ops{"text",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             if (!node.isString()) return wrongKind(node, ctx, "a text");
                             *static_cast<std::string*>(dst) = node.asString();
                             return true;
                           },
                           &copyPlain<std::string>};
  return ops;
}

const TypeOps& vec2Ops() {
  static const TypeOps ops = vectorCodec<Vec2, 2>("2D vector");
  return ops;
}
const TypeOps& vec3Ops() {
  static const TypeOps ops = vectorCodec<Vec3, 3>("3D vector");
  return ops;
}
const TypeOps& vec4Ops() {
  static const TypeOps ops = vectorCodec<Vec4, 4>("4D vector");
  return ops;
}

const TypeOps& quatOps() {
  static const TypeOps ops{
      "rotation",
      [](void* dst, const ContentNode& node, LoadContext& ctx) {
        float f[4];
        size_t n = 0;
        // The length of the list picks its meaning: three entries are Euler angles in degrees,
        // four are a quaternion. The latter is normalised before it is stored, so [0, 0, 0, 2]
        // ends up with w = 1. Content puts w last, whereas the Quat constructor takes it first.
        if (!readFloats(node, ctx, f, 3, 4, "Euler angles [x, y, z] in degrees or [x, y, z, w]", n))
          return false;
        const Quat q(f[3], f[0], f[1], f[2]);
        // A quaternion of (almost) no length has no direction: normalising it gives NaN.
        if (n == 4 && !(glm::length(q) > 1e-6f))
          return wrongKind(node, ctx, "a rotation [x, y, z, w] of non-zero length");
        *static_cast<Quat*>(dst) = n == 3 ? quatFromEuler({f[0], f[1], f[2]}) : glm::normalize(q);
        return true;
      },
      &copyPlain<Quat>};
  return ops;
}

const TypeOps& colorOps() {
  static const TypeOps ops{
      "colour",
      [](void* dst, const ContentNode& node, LoadContext& ctx) {
        Color& c = *static_cast<Color*>(dst);
        if (node.isString()) {
          const std::string s = node.asString();
          if ((s.size() != 7 && s.size() != 9) || s[0] != '#')
            return wrongKind(node, ctx, "a colour \"#rrggbb\" or \"#rrggbbaa\"");
          // Alpha starts at 1, so the short form "#rrggbb" gives an opaque colour.
          float ch[4] = {1, 1, 1, 1};
          // Each round takes the two digits after position i, skipping the '#'. With 7 characters
          // i runs over 0, 2, 4 and fills three channels; with 9 it also reaches 6 and fills alpha
          // from s[7] and s[8]. The pair "80" gives 8 * 16 + 0 = 128, and 128 / 255 is about
          // 0.502.
          for (size_t i = 0; i + 1 < s.size(); i += 2) {
            const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return wrongKind(node, ctx, "a colour \"#rrggbb\"");
            ch[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
          }
          c = {ch[0], ch[1], ch[2], ch[3]};
          return true;
        }
        float f[4] = {1, 1, 1, 1};
        size_t n = 0;
        // List entries are taken as they are, without a limit of 0 to 1, so a brighter value such
        // as 2.5 passes unless the field's rule refuses it.
        if (!readFloats(node, ctx, f, 3, 4, "a colour [r, g, b(, a)] or \"#rrggbb\"", n))
          return false;
        c = {f[0], f[1], f[2], n == 4 ? f[3] : 1.0f};
        return true;
      },
      &copyPlain<Color>};
  return ops;
}

const TypeOps& layerMaskOps() {
  static const TypeOps ops{
      "layer mask",
      [](void* dst, const ContentNode& node, LoadContext& ctx) {
        LayerMask& m = *static_cast<LayerMask*>(dst);
        if (node.isString() && node.asString() == "everything") {
          // "everything" is whatever a default-constructed LayerMask holds, so changing that
          // default changes the meaning of this word in content.
          m = LayerMask{};
          return true;
        }
        if (node.isString() && node.asString() == "nothing") {
          m = LayerMask::none();
          return true;
        }
        if (!node.isArray())
          return wrongKind(node, ctx, "a list of layer names, \"everything\" or \"nothing\"");
        uint32_t bits = 0;
        bool ok = true;
        // A bad entry does not end the loop, so one pass reports all wrong names in the list. The
        // mask is then stored from the names that were found, even when the result is false. An
        // empty list gives the same bits as no layer at all.
        for (size_t i = 0; i < node.size(); ++i) {
          ContentNode e = node.at(i);
          if (!e.isString()) {
            ok = wrongKind(e, ctx, "a layer name");
            continue;
          }
          // ctx.layer reports an unknown name itself, so a negative index only needs to clear ok.
          // Other indices must be below 32, the width of bits; layers 0 and 3 give 1 | 8 = 9.
          const int layer = ctx.layer(e.asString());
          if (layer >= 0)
            bits |= 1u << layer;
          else
            ok = false;
        }
        m.bits = bits;
        return ok;
      },
      &copyPlain<LayerMask>};
  return ops;
}

namespace {
// Called once the objects of the file exist. Any GameObject suits this kind of slot, so it does
// not refuse and leaves the reason text alone.
bool bindObject(void* slot, GameObject& target, std::string&) {
  *static_cast<Ref<GameObject>*>(slot) = &target;
  return true;
}
}  // namespace

const TypeOps& objectRefOps() {
  static const TypeOps ops{"reference to an object",
                           [](void* dst, const ContentNode& node, LoadContext& ctx) {
                             return readReferenceText(dst, node, ctx, &bindObject);
                           },
                           [](void* dst, const void* src, const CloneContext& ctx) {
                             // A target inside the cloned hierarchy is swapped for its copy, while
                             // one outside stays shared with the source. An empty reference stays
                             // empty without asking the context.
                             GameObject* p = static_cast<const Ref<GameObject>*>(src)->get();
                             *static_cast<Ref<GameObject>*>(dst) = p ? ctx.mapObject(p) : nullptr;
                           }};
  return ops;
}

// dst is written only on a match. names may be null only together with a count of 0, because the
// loops over numbers and choices index it without a check.
bool readEnum(int* dst, const ContentNode& node, LoadContext& ctx, const EnumEntry* names,
              size_t count, const char* typeName) {
  // A number must name one of the values: the code switches over them and indexes tables.
  if (node.isInteger()) {
    // Compared as 64-bit, so 4294967296 does not shrink to 0 and match an entry with that value.
    const int64_t v = node.asInteger();
    for (size_t i = 0; i < count; ++i)
      if (v == names[i].value) {
        *dst = names[i].value;
        return true;
      }
  }
  if (node.isString() && names) {
    const std::string s = node.asString();
    for (size_t i = 0; i < count; ++i)
      if (s == names[i].name) {
        *dst = names[i].value;
        return true;
      }
  }
  std::string choices;
  for (size_t i = 0; i < count; ++i) choices += (i ? ", " : "") + std::string(names[i].name);
  if (choices.empty()) return wrongKind(node, ctx, fmt::format("an {} with value names", typeName));
  return wrongKind(node, ctx, "one of " + choices + " (or its number)");
}

// Only keys present in the content are visited, so fields it leaves out keep the value they had in
// dst. One bad key makes the result false, but the remaining keys are still read and stored.
bool readRecord(void* dst, const ContentNode& node, LoadContext& ctx, const ClassInfo& cls) {
  if (!node.isObject()) return wrongKind(node, ctx, "an object of " + cls.name + " fields");
  bool ok = true;
  for (const std::string& key : node.keys()) {
    const FieldInfo* f = cls.field(key);
    // Opened before the unknown-key check, so that this error carries the key in its location as
    // well.
    FieldScope scope(ctx, key);
    if (!f) {
      ctx.error(fmt::format("unknown field of {}", cls.name));
      ok = false;
      continue;
    }
    // &= always evaluates the read; a short-circuiting && would skip all fields after the first
    // failure and hide their errors. member() cannot be empty here, since key came from this same
    // node.
    ok &= readField(*f, dst, *node.member(key), ctx);
  }
  return ok;
}

// Copies declared fields only; anything else in the record keeps its value in dst. The const_cast
// is there because address takes a mutable pointer, and copy receives the result as const again.
void copyRecord(void* dst, const void* src, const CloneContext& ctx, const ClassInfo& cls) {
  for (const FieldInfo& f : cls.fields)
    f.type->copy(f.address(dst), f.address(const_cast<void*>(src)), ctx);
}

// True means accepted or queued, not that the target exists. The slot is written later through
// bind, so it must keep its address until then: a list that grows in between would leave bind
// writing to freed memory. Null content leaves the slot as it is.
bool readReferenceText(void* slot, const ContentNode& node, LoadContext& ctx,
                       LoadContext::Binder bind) {
  if (node.isNull()) return true;
  if (!node.isString() || node.asString().empty())
    return wrongKind(node, ctx, "a reference (\"path/of/object\", \"#id\" or \"template:path\")");
  ctx.deferReference(slot, node.asString(), bind);
  return true;
}

// nullptr has two meanings that ok tells apart: null content is a valid empty value with ok true,
// while a wrong kind or a failed load sets ok to false.
Asset* readAssetPath(const ContentNode& node, LoadContext& ctx, const ClassInfo& expected,
                     bool& ok) {
  ok = true;
  if (node.isNull()) return nullptr;
  if (!node.isString()) {
    ok = wrongKind(node, ctx, "an asset path (\"asset:folder/name\")");
    return nullptr;
  }
  Asset* a = ctx.asset(node.asString(), &expected);
  ok = a != nullptr;
  return a;
}

// Reports nothing and leaves out untouched on failure. The range is tested on the double, because
// converting a value beyond the float range is undefined: 1e39 is refused, while a tiny 1e-50
// passes and becomes 0.
bool asFiniteFloat(const ContentNode& node, float& out) {
  const double v = node.asNumber();
  if (!node.isNumber() || !std::isfinite(v) ||
      std::abs(v) > static_cast<double>(std::numeric_limits<float>::max()))
    return false;
  out = static_cast<float>(v);
  return true;
}

// The way a number is written decides its type: 2 becomes an int32_t and 2.0 a float. An integer
// too large for 32 bits, such as 3000000000, is an error and does not fall through to float. out
// changes only on success.
bool readCallArg(const ContentNode& node, LoadContext& ctx, CallArg& out,
                 std::string_view kindError) {
  if (node.isBool()) {
    out = node.asBool();
  } else if (node.isIntegerLiteral()) {
    int32_t v = 0;
    if (!int32Ops().read(&v, node, ctx)) return false;
    out = v;
  } else if (node.isNumber()) {
    float v = 0;
    if (!floatOps().read(&v, node, ctx)) return false;
    out = v;
  } else if (node.isString()) {
    out = node.asString();
  } else if (node.isNull()) {
    out = std::monostate{};
  } else {
    ctx.error(kindError);
    return false;
  }
  return true;
}

bool expectArray(const ContentNode& node, LoadContext& ctx) {
  return node.isArray() || wrongKind(node, ctx, "a list");
}

// Meant to run before the list is filled. The entry count is checked first, which also bounds the
// byte product below. The reserved bytes are not given back here, so a second call for the same
// list would charge the file's budget twice.
bool expectList(const ContentNode& node, LoadContext& ctx, size_t elementBytes) {
  if (!expectArray(node, ctx)) return false;
  if (node.size() > kMaxListElements) {
    ctx.error(fmt::format("a list holds at most {} entries; this one has {}", kMaxListElements,
                          node.size()));
    return false;
  }
  if (!ctx.reserveListStorage(node.size() * elementBytes)) {
    ctx.error(
        "the lists of this file take more memory than one file may fill; this one is "
        "left out");
    return false;
  }
  return true;
}

// joinWhere looks for the leading bracket and then adds no dot, so this form has to stay as it is.
std::string indexLabel(size_t i) { return fmt::format("[{}]", i); }

}  // namespace detail

}  // namespace engine
