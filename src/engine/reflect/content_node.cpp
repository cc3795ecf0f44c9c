/*
 * Answers questions about the kind and content of a parsed JSON value through an untyped pointer,
 * which j() casts back without a check. The as* getters give false, 0 or an empty text for a value
 * of the wrong kind, so callers test the kind first when that difference matters. Child nodes are
 * views into the same document and hold its addresses, so they must not be used after it changes
 * or is destroyed.
 */
#include "engine/reflect/content_node.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/json_text.h"
#include "engine/core/saturating.h"

namespace engine {

namespace {
const nlohmann::json& j(const void* p) { return *static_cast<const nlohmann::json*>(p); }
}  // namespace

bool ContentNode::isNull() const { return j(json_).is_null(); }
bool ContentNode::isBool() const { return j(json_).is_boolean(); }
bool ContentNode::isNumber() const { return j(json_).is_number(); }
bool ContentNode::isInteger() const {
  const auto& v = j(json_);
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d == std::trunc(d);  // no cast: huge values would overflow it
}
bool ContentNode::isIntegerLiteral() const { return j(json_).is_number_integer(); }
bool ContentNode::isString() const { return j(json_).is_string(); }
bool ContentNode::isArray() const { return j(json_).is_array(); }
bool ContentNode::isObject() const { return j(json_).is_object(); }

bool ContentNode::asBool() const { return isBool() && j(json_).get<bool>(); }
double ContentNode::asNumber() const { return isNumber() ? j(json_).get<double>() : 0.0; }
int64_t ContentNode::asInteger() const {
  const auto& v = j(json_);
  // Saturated, so that a range check of the caller sees huge values as out of range.
  if (v.is_number_unsigned()) return saturatingNarrow<int64_t>(v.get<uint64_t>());
  // The unsigned test has to come first, because is_number_integer is true for unsigned values
  // too, and 18446744073709551615 would come out here as -1.
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return saturatingCast<int64_t>(v.get<double>());
  return 0;
}
std::string ContentNode::asString() const { return isString() ? j(json_).get<std::string>() : ""; }

// Texts and numbers count as 0 here, whereas the JSON library's own size() gives 1 for them.
size_t ContentNode::size() const {
  const auto& v = j(json_);
  return v.is_array() || v.is_object() ? v.size() : 0;
}

// There is no bounds check: the node must be an array and i below size().
ContentNode ContentNode::at(size_t i) const { return ContentNode(&j(json_)[i]); }

std::optional<ContentNode> ContentNode::member(std::string_view key) const {
  const auto& v = j(json_);
  if (!v.is_object()) return std::nullopt;
  auto it = v.find(key);
  if (it == v.end()) return std::nullopt;
  return ContentNode(&*it);
}

// The library's default object type is a sorted map, so keys come in sorted order, not in the
// order of the file.
std::vector<std::string> ContentNode::keys() const {
  std::vector<std::string> out;
  const auto& v = j(json_);
  if (v.is_object())
    for (auto it = v.begin(); it != v.end(); ++it) out.push_back(it.key());
  return out;
}

std::vector<std::string_view> ContentNode::keyViews() const {
  std::vector<std::string_view> out;
  const auto& v = j(json_);
  if (v.is_object()) {
    out.reserve(v.size());
    // Bound by reference, so that the views point at the keys in the document and not at copies
    // that end with each round.
    for (const auto& [key, value] : v.get_ref<const nlohmann::json::object_t&>())
      out.push_back(key);
  }
  return out;
}

std::string ContentNode::describe() const { return describeJsonValue(j(json_)); }

std::string_view ContentNode::kindName() const {
  const auto& v = j(json_);
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "yes/no";
  if (v.is_number()) return "number";
  if (v.is_string()) return "text";
  if (v.is_array()) return "list";
  return "object";
}

}  // namespace engine
