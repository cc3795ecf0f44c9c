// Parsing JSON text from outside the program (content, player files, downloads) with limits on
// size and nesting, so that hostile or damaged input fails with an error instead of exhausting
// the stack or memory. Every JSON parse of such text goes through parseJsonText.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// Limits of one JSON document.
struct JsonLimits {
  size_t maxBytes = 16u << 20;  // the whole text
  int maxDepth = 64;            // nested lists and objects; the top-level value is depth 1
};

/// The parsed document, or nullopt with `error` set to a one-line reason ("nested deeper than
/// 64 levels at byte 812", "not valid JSON at byte 3: ...", "larger than 16777216 bytes").
/// Never recurses on the input's nesting and never copies the bad value into the message.
[[nodiscard]] std::optional<nlohmann::json> parseJsonText(std::string_view text,
                                                          const JsonLimits& limits,
                                                          std::string& error);

/// The document when `text` is well-formed JSON nested at most `maxDepth` deep and written in
/// the forms the quick reader takes (everything but "\u" escapes, DEL and a byte-order mark);
/// otherwise nullopt, leaving the text to the library. What it returns equals the library's
/// parse, value types included. parseJsonText tries it first.
[[nodiscard]] std::optional<nlohmann::json> readPlainJson(std::string_view text, int maxDepth);

/// Nesting depth of JSON text without parsing it (brackets inside strings are skipped); stops
/// counting once `stopAt` is exceeded. Returns the byte offset where the limit was exceeded in
/// `where` when it is.
int jsonNestingDepth(std::string_view text, int stopAt, size_t* where = nullptr);

/// A short, single-line excerpt of a JSON value for error messages: at most `maxChars`
/// characters, deep values summarised, never a full dump of a large or deep value.
std::string describeJsonValue(const nlohmann::json& value, size_t maxChars = 60);

}  // namespace engine
