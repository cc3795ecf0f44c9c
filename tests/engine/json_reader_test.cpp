// The quick JSON reader behind parseJsonText: it reads well-formed text to the very document the
// library would (value types included) and leaves everything else to the library, so that a
// fault is still described by the library's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/json_text.h"

namespace {

using nlohmann::json;

// The document with each value's type spelled out: equal documents whose numbers differ in type
// (1 read as signed or unsigned, 2 as a whole number or 2.0) give different shapes.
std::string shape(const json& j) {
  switch (j.type()) {
    case json::value_t::object: {
      std::string s = "{";
      for (auto it = j.begin(); it != j.end(); ++it)
        s += json(it.key()).dump() + ":" + shape(*it) + ",";
      return s + "}";
    }
    case json::value_t::array: {
      std::string s = "[";
      for (const json& v : j) s += shape(v) + ",";
      return s + "]";
    }
    case json::value_t::number_unsigned: return "u" + j.dump();
    case json::value_t::number_integer: return "i" + j.dump();
    case json::value_t::number_float: return "f" + j.dump();
    default: return j.dump();
  }
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, ReadsWellFormedTextAsTheLibraryDoes) {
  const std::string cases[] = {
      R"({"a": 1, "b": -2, "c": 1.5, "d": [true, false, null], "e": "x\n\"y\\/\t"})",
      " \r\n\t[ ] ",
      "{}",
      R"({"k": 1, "k": {"x": 2}})",  // a repeated key keeps its last value
      "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
      "18446744073709551615",  // the largest unsigned whole number
      "18446744073709551616",  // one more: a double
      "-9223372036854775808",  // the smallest signed whole number
      "-9223372036854775809",  // one less: a double
      "[-0, 0, 0.0, 1e2, 1E-2, -1.25e+3, 123456789012]",
      nested(64),
      R"([{"a": [{"b": [1, {"c": "d"}]}], "e": []}, "\b\f\r"])",
  };
  for (const std::string& text : cases) {
    const json library = json::parse(text);
    const std::optional<json> quick = engine::readPlainJson(text, 64);
    ASSERT_TRUE(quick) << text;
    EXPECT_EQ(shape(*quick), shape(library)) << text;
    EXPECT_EQ(*quick, library) << text;
  }
}

TEST(JsonReader, LeavesFaultsAndRareFormsToTheLibrary) {
  struct Case {
    std::string text;
    bool valid;  // for the library
  };
  const Case cases[] = {
      {nested(65), true},  // deeper than allowed: the depth check names it
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"{\"a\": 1,}", false},
      {"{1: 2}", false},
      {"01", false},
      {"1.", false},
      {"1e", false},
      {"-", false},
      {"+1", false},
      {"1e400", false},  // too large for a double: the library refuses it
      {"[1] x", false},
      {"", false},
      {"   ", false},
      {"\"abc", false},
      {"\"a\x01\"", false},
      {"\"\\x\"", false},
      {"tru", false},
      {"nulll", false},
      {"\"\xC0\x80\"", false},          // an overlong form
      {"\"\xED\xA0\x80\"", false},      // a surrogate half
      {"\"\xF4\x90\x80\x80\"", false},  // past the last code point
      {"\"\xE2\x82\"", false},          // cut short
      {"\"\\u00e9\"", true},
      {"\"\x7F\"", true},
      {"\xEF\xBB\xBF{}", true},  // a byte-order mark
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(engine::readPlainJson(c.text, 64)) << c.text;
    std::string libraryError;
    std::optional<json> library;
    try {
      library = json::parse(c.text);
    } catch (const json::exception& e) {
      libraryError = e.what();
    }
    EXPECT_EQ(library.has_value(), c.valid) << c.text;
    std::string error;
    const std::optional<json> doc = engine::parseJsonText(c.text, {}, error);
    if (c.valid && c.text != nested(65)) {
      ASSERT_TRUE(doc) << c.text << ": " << error;
      EXPECT_EQ(shape(*doc), shape(*library));
    } else {
      EXPECT_FALSE(doc) << c.text;
      // The library's own words reach the message.
      if (!c.valid) {
        EXPECT_NE(error.find(libraryError.substr(0, 40)), std::string::npos) << error;
      }
    }
  }
}

TEST(JsonReader, ReadsEveryShippedContentFileAsTheLibraryDoes) {
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(LC_TEST_CONTENT_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::optional<json> quick = engine::readPlainJson(text.str(), 128);
    ASSERT_TRUE(quick) << entry.path();
    EXPECT_EQ(shape(*quick), shape(json::parse(text.str()))) << entry.path();
    ++files;
  }
  EXPECT_GT(files, 100u);  // the scenes, templates and assets were all found
}

}  // namespace
