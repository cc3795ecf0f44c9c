// The quick JSON reader behind parseJsonText: it reads well-formed text to the very document the
// library would (value types included) and leaves everything else to the library, so that a
// fault is still described by the library's message.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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

// Decimals are read to the library's very double, bit for bit: those the reader scales by a
// power of ten itself (up to 19 digits making at most 2^53, a power up to 10^22) and those
// beyond, at and just past each bound, and a seeded sweep of every shape of decimal.
TEST(JsonReader, ReadsDecimalsToTheLibrarysVeryDoubles) {
  std::vector<std::string> texts = {
      "0.1",
      "-0.0",
      "0.0",
      "4.35",
      "1e22",
      "1e23",
      "1e-22",
      "1e-23",
      "-1.5E+3",
      "3.0e-1",
      "12345.678e-10",
      "9007199254740992.0",
      "9007199254740993.0",
      "900719925474099.3",
      "0.9007199254740993",
      "1234567890123456789.5",
      "123456789012345678.9",
      "1e0000000000002",
      "0.0000000000000000000001",
      "2.2250738585072014e-308",
      "4.9e-324",
      "1.7976931348623157e308",
      "1e-1000",
      "0.30000000000000004",
      "5e-1",
      "7.0e21",
      "7.0e22",
      "1.0000000000000002",
  };
  std::mt19937_64 rng(20261225);
  for (int i = 0; i < 20000; ++i) {
    std::string digits = std::to_string(rng() >> (rng() % 64));
    const size_t point = rng() % (digits.size() + 1);
    std::string text = (rng() % 2 ? "-" : "") + digits.substr(0, point);
    text = (point == 0 ? text + "0" : text) + "." +
           (point == digits.size() ? "0" : digits.substr(point));
    if (rng() % 3 == 0) text += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const std::optional<json> quick = engine::readPlainJson(text, 64);
    ASSERT_TRUE(quick) << text;
    const json library = json::parse(text);
    ASSERT_TRUE(quick->is_number_float() && library.is_number_float()) << text;
    EXPECT_EQ(std::bit_cast<uint64_t>(quick->get<double>()),
              std::bit_cast<uint64_t>(library.get<double>()))
        << text;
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
