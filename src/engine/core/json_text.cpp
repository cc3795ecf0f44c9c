#include "engine/core/json_text.h"

#include <fmt/format.h>

namespace engine {

int jsonNestingDepth(std::string_view text, int stopAt, size_t* where) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest) deepest = depth;
        if (deepest > stopAt) {
          if (where) *where = i;
          return deepest;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

namespace {
// The library's message quotes the offending token, which may be as long as the input.
std::string shortWhat(const std::exception& e) {
  std::string what = e.what();
  if (what.size() > 160) what = what.substr(0, 160) + "...";
  return what;
}
}  // namespace

std::optional<nlohmann::json> parseJsonText(std::string_view text, const JsonLimits& limits,
                                            std::string& error) {
  if (text.size() > limits.maxBytes) {
    error = fmt::format("larger than {} bytes ({} bytes)", limits.maxBytes, text.size());
    return std::nullopt;
  }
  size_t where = 0;
  if (jsonNestingDepth(text, limits.maxDepth, &where) > limits.maxDepth) {
    error = fmt::format("nested deeper than {} levels (at byte {})", limits.maxDepth, where);
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    error = fmt::format("not valid JSON (at byte {}): {}", e.byte, shortWhat(e));
    return std::nullopt;
  } catch (const nlohmann::json::exception& e) {
    // For example a number too large for any number type; the message quotes the token.
    error = fmt::format("not valid JSON: {}", shortWhat(e));
    return std::nullopt;
  }
}

namespace {
void describeInto(const nlohmann::json& v, size_t budget, int depth, std::string& out) {
  if (out.size() >= budget) return;
  if (v.is_object() || v.is_array()) {
    const bool obj = v.is_object();
    if (v.empty()) {
      out += obj ? "{}" : "[]";
      return;
    }
    if (depth >= 2) {
      out +=
          obj ? fmt::format("{{...{} members}}", v.size()) : fmt::format("[...{} items]", v.size());
      return;
    }
    out += obj ? '{' : '[';
    size_t n = 0;
    for (auto it = v.begin(); it != v.end(); ++it, ++n) {
      if (out.size() >= budget) break;
      if (n) out += ", ";
      if (obj) out += fmt::format("\"{}\": ", it.key());
      describeInto(*it, budget, depth + 1, out);
    }
    out += obj ? '}' : ']';
    return;
  }
  out += v.dump();  // a scalar: its own text
}
}  // namespace

std::string describeJsonValue(const nlohmann::json& value, size_t maxChars) {
  std::string out;
  describeInto(value, maxChars, 0, out);
  if (out.size() > maxChars) out = out.substr(0, maxChars > 3 ? maxChars - 3 : 0) + "...";
  return out;
}

}  // namespace engine
