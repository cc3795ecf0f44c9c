// ContentNode: a read-only view of one value of a content file (JSON underneath), so that the
// type codecs compile without the JSON library's headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ContentNode {
 public:
  /// `json` points at an nlohmann::json value that outlives the view.
  explicit ContentNode(const void* json) : json_(json) {}

  bool isNull() const;
  bool isBool() const;
  bool isNumber() const;
  /// A whole number (2 and 2.0 both count).
  bool isInteger() const;
  /// Written without a fraction or exponent (2 counts, 2.0 does not).
  bool isIntegerLiteral() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;

  bool asBool() const;
  double asNumber() const;
  /// The whole number, saturated to the int64 range (a fraction is cut off).
  int64_t asInteger() const;
  std::string asString() const;

  size_t size() const;
  ContentNode at(size_t i) const;
  std::optional<ContentNode> member(std::string_view key) const;
  std::vector<std::string> keys() const;
  /// The same keys as views into the document (which must outlive them).
  std::vector<std::string_view> keyViews() const;
  /// Short text of the value for error messages (long values are cut).
  std::string describe() const;
  /// JSON kind name: "null", "bool", "number", "text", "list", "object".
  std::string_view kindName() const;
  const void* raw() const { return json_; }

 private:
  const void* json_;
};

}  // namespace engine
