#include "engine/core/json_text.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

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

// ---- quick reader
// -------------------------------------------------------------------------------- The library's
// reader keeps every token's text for its messages and reads one character at a time through an
// adapter: content files cost it ~80 instructions a byte. This one reads the same grammar into the
// same document at a fraction of that, and declines (nullopt) whatever it does not read exactly as
// the library would: any fault, "\u" escapes, DEL and bytes of UTF-8 it does not check as the
// library does, a byte-order mark, numbers the library would refuse. Declined text goes to the
// library, so messages are the library's own.
class PlainReader {
 public:
  PlainReader(std::string_view text, int maxDepth)
      : p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

  std::optional<nlohmann::json> read() {
    nlohmann::json root;
    if (!value(root) || (skipSpace(), p_ != end_)) return std::nullopt;
    return root;
  }

 private:
  using json = nlohmann::json;
  static constexpr size_t kListRoom = 4;
  // An open list or object: where its values go.
  struct Open {
    json* container;
    bool object;
  };

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool take(char c) {
    skipSpace();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  /// Reads one value into `out`; lists and objects are read without recursion.
  bool value(json& out) {
    std::vector<Open> open;
    json* slot = &out;
    while (true) {
      skipSpace();
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        ++p_;
        if (static_cast<int>(open.size()) + 1 > maxDepth_) return false;
        const bool object = c == '{';
        *slot = object ? json::object() : json::array();
        // Content lists are mostly vectors and colours of two to four numbers: room for four at
        // once spares the two or three steps of growth each would take one value at a time.
        if (!object) slot->get_ref<json::array_t&>().reserve(kListRoom);
        open.push_back({slot, object});
        if (take(object ? '}' : ']')) {
          open.pop_back();
        } else if (!(slot = nextSlot(open.back()))) {
          return false;
        } else {
          continue;
        }
      } else if (!scalar(*slot)) {
        return false;
      }
      // After a value: close what ends here, then find the next slot.
      while (true) {
        if (open.empty()) return true;
        Open& top = open.back();
        if (take(',')) {
          if (!(slot = nextSlot(top))) return false;
          break;
        }
        if (!take(top.object ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

  /// The place of the next value of an open list or object (after its key, for an object).
  json* nextSlot(Open& top) {
    if (!top.object) {
      return &top.container->get_ref<json::array_t&>().emplace_back();
    }
    std::string key;
    skipSpace();
    if (p_ == end_ || *p_ != '"' || !string(key) || !take(':')) return nullptr;
    // A repeated key keeps its last value, as with the library.
    json& v = top.container->get_ref<json::object_t&>()[std::move(key)];
    v = json();
    return &v;
  }

  bool scalar(json& out) {
    const char c = *p_;
    if (c == '"') {
      std::string s;
      if (!string(s)) return false;
      out = std::move(s);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    if (word("true")) {
      out = true;
    } else if (word("false")) {
      out = false;
    } else if (word("null")) {
      out = nullptr;
    } else {
      return false;
    }
    return true;
  }
  bool word(std::string_view w) {
    if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w)
      return false;
    p_ += w.size();
    return true;
  }

  /// A string at `p_` (its opening quote).
  bool string(std::string& out) {
    ++p_;
    const char* run = p_;
    while (true) {
      if (p_ == end_) return false;
      const auto b = static_cast<unsigned char>(*p_);
      if (b == '"') break;
      if (b < 0x20 || b == 0x7F) return false;
      if (b == '\\') {
        out.append(run, p_);
        if (++p_ == end_) return false;
        switch (*p_) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          default: return false;  // "\u" and faults: the library's
        }
        run = ++p_;
        continue;
      }
      if (b < 0x80) {
        ++p_;
      } else if (!utf8()) {
        return false;
      }
    }
    out.append(run, p_);
    ++p_;
    return true;
  }

  /// One well-formed UTF-8 sequence at `p_` (the ranges the library accepts).
  bool utf8() {
    const auto b = static_cast<unsigned char>(*p_);
    int more = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ <= more) return false;
    for (int i = 1; i <= more; ++i) {
      const auto c = static_cast<unsigned char>(p_[i]);
      if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) return false;
    }
    p_ += more + 1;
    return true;
  }

  /// A number at `p_`, stored as the library stores it: unsigned or signed whole numbers when
  /// written without fraction or exponent and in range, otherwise a finite double.
  bool number(json& out) {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ - from;
    };
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (digits() == 0) {
      return false;
    }
    bool whole = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      whole = false;
      if (digits() == 0) return false;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      whole = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (digits() == 0) return false;
    }
    // The conversions the library makes, on a terminated copy of the token.
    char buffer[64];
    const size_t length = static_cast<size_t>(p_ - start);
    if (length >= sizeof buffer) return false;
    std::memcpy(buffer, start, length);
    buffer[length] = '\0';
    char* stop = nullptr;
    if (whole) {
      errno = 0;
      if (*start == '-') {
        const long long v = std::strtoll(buffer, &stop, 10);
        if (errno == 0 && stop == buffer + length) {
          out = static_cast<json::number_integer_t>(v);
          return true;
        }
      } else {
        const unsigned long long v = std::strtoull(buffer, &stop, 10);
        if (errno == 0 && stop == buffer + length) {
          out = static_cast<json::number_unsigned_t>(v);
          return true;
        }
      }
    }
    if (const std::optional<double> exact = exactDecimal(start, p_)) {
      out = *exact;
      return true;
    }
    const double v = std::strtod(buffer, &stop);
    if (stop != buffer + length || !std::isfinite(v)) return false;
    out = v;
    return true;
  }

  /// The number of the well-formed token [s, e) when it is a decimal of at most 19 digits whose
  /// digits make a whole number up to 2^53, scaled by a power of ten up to 10^22: both are exact
  /// doubles, so one multiplication or division rounds the quotient correctly, to the double
  /// strtod gives, at a fraction of its cost. Otherwise nullopt, left to strtod.
  static std::optional<double> exactDecimal(const char* s, const char* e) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMaxPower = 22;
    const bool negative = *s == '-';
    if (negative) ++s;
    uint64_t digits = 0;
    int count = 0, scale = 0;
    bool fraction = false;
    for (; s != e && *s != 'e' && *s != 'E'; ++s) {
      if (*s == '.') {
        fraction = true;
        continue;
      }
      if (++count > 19) return std::nullopt;
      digits = digits * 10 + static_cast<uint64_t>(*s - '0');
      if (fraction) --scale;
    }
    if (digits > (uint64_t{1} << 53)) return std::nullopt;
    if (s != e) {
      ++s;  // the exponent's letter
      const bool down = *s == '-';
      if (*s == '-' || *s == '+') ++s;
      int exponent = 0;
      for (; s != e; ++s) {
        exponent = exponent * 10 + (*s - '0');
        if (exponent > 1000) return std::nullopt;
      }
      scale += down ? -exponent : exponent;
    }
    if (scale < -kMaxPower || scale > kMaxPower) return std::nullopt;
    const auto whole = static_cast<double>(digits);
    const double v = scale < 0 ? whole / kPowers[-scale] : whole * kPowers[scale];
    return negative ? -v : v;
  }

  const char* p_;
  const char* end_;
  int maxDepth_;
};

}  // namespace

std::optional<nlohmann::json> readPlainJson(std::string_view text, int maxDepth) {
  return PlainReader(text, maxDepth).read();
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
  // Well-formed text within the depth is read by the quick reader, to the same document; what it
  // declines (bad or too deep text, and the rare forms it leaves to the library) takes the checks
  // and the library's parse below, whose messages name the fault.
  if (std::optional<nlohmann::json> quick = readPlainJson(text, limits.maxDepth)) return quick;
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
