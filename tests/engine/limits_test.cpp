// The shared guards for outside input: JSON text with size and nesting limits, short value
// descriptions, and saturating arithmetic for counts and coins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/json_text.h"
#include "engine/core/saturating.h"

namespace {

// Feeds large, deeply nested or malformed text to the JSON functions and out-of-range numbers to
// the saturating helpers, and checks that the results stay bounded. The bracket builder makes
// nested(2) into "[[]]", which gives input exactly at a depth limit or just past it. A refused
// text must yield no document and a short error.
std::string nested(int depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonText, NestingLimitIsCheckedBeforeParsingAndIgnoresBracketsInStrings) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Default limits accept 64 levels and refuse 65. Brackets within a string add no depth, so the
  // last text is only one level deep.
  const Case cases[] = {
      {nested(64), true},
      {nested(65), false},
      {nested(100000), false},  // would exhaust the stack of a recursive reader
      {"{\"a\":" + nested(64, '{', '}') + "}", false},
      {"\"" + std::string(500, '[') + "\"", true},  // brackets inside a string
      {"[\"\\\"[[[[\"]", true},                     // escaped quote keeps the string open
  };
  for (const auto& c : cases) {
    std::string error;
    auto doc = engine::parseJsonText(c.text, {}, error);
    EXPECT_EQ(doc.has_value(), c.ok) << c.text.substr(0, 40) << ": " << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      EXPECT_LT(error.size(), 300u);
    }
  }
}

TEST(JsonText, SizeLimitAndSyntaxErrorsGiveShortMessages) {
  std::string error;
  EXPECT_FALSE(engine::parseJsonText(std::string(1000, ' '), {.maxBytes = 999}, error));
  // Blank text is not valid JSON either, so the message is what shows that the size limit refused
  // it.
  EXPECT_NE(error.find("larger than 999 bytes"), std::string::npos) << error;
  const std::string bad = "[1, 2, " + std::string(100000, '7') + " oops]";
  EXPECT_FALSE(engine::parseJsonText(bad, {}, error));
  EXPECT_NE(error.find("not valid JSON"), std::string::npos);
  // The text runs past 100000 characters, so a message quoting it whole would break this bound.
  EXPECT_LT(error.size(), 300u);
}

TEST(JsonText, DescriptionsOfLargeOrDeepValuesStayShort) {
  std::string error;
  auto deep = engine::parseJsonText(nested(60), {}, error);
  ASSERT_TRUE(deep) << error;
  // The value has 60 levels, 120 brackets when written out, so its description has to be cut.
  EXPECT_LE(engine::describeJsonValue(*deep).size(), 60u);
  nlohmann::json big = nlohmann::json::array();
  for (int i = 0; i < 10000; ++i) big.push_back(std::string(100, 'x'));
  EXPECT_LE(engine::describeJsonValue(big, 40).size(), 40u);
  EXPECT_EQ(engine::describeJsonValue(nlohmann::json(3.5)), "3.5");
}

TEST(Saturating, SumsProductsAndConversionsStopAtTheLimits) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(engine::saturatingAdd<int32_t>(kMax - 5, 10), kMax);
  EXPECT_EQ(engine::saturatingAdd<int32_t>(kMin + 5, -10), kMin);
  EXPECT_EQ(engine::saturatingAdd<int32_t>(2, 3), 5);
  EXPECT_EQ(engine::saturatingSub<int32_t>(kMin, 1), kMin);
  EXPECT_EQ(engine::saturatingSub<int32_t>(kMax, -1), kMax);
  // kMax / 2 is 1073741823; three times that is 3221225469, past the limit of 2147483647.
  EXPECT_EQ(engine::saturatingMul<int32_t>(kMax / 2, 3), kMax);
  EXPECT_EQ(engine::saturatingMul<int32_t>(kMax / 2, -3), kMin);
  EXPECT_EQ(engine::saturatingMul<int32_t>(-7, 6), -42);

  // NaN lies nearest to neither limit, so it gives the fallback argument, which is 0 unless
  // passed.
  EXPECT_EQ(engine::saturatingCast<int32_t>(std::nan("")), 0);
  EXPECT_EQ(engine::saturatingCast<int32_t>(std::nan(""), 7), 7);
  EXPECT_EQ(engine::saturatingCast<int32_t>(1e300), kMax);
  EXPECT_EQ(engine::saturatingCast<int32_t>(-INFINITY), kMin);
  // In-range fractions are cut toward zero, not rounded down to -3.
  EXPECT_EQ(engine::saturatingCast<int32_t>(-2.7), -2);
  EXPECT_EQ(engine::saturatingCast<int64_t>(1e30f), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(engine::saturatingCast<uint32_t>(-5.0), 0u);

  // The low 32 bits of 2^40 are all zero, so a plain cast would give 0 instead of the limit.
  EXPECT_EQ(engine::saturatingNarrow<int32_t>(int64_t{1} << 40), kMax);
  EXPECT_EQ(engine::saturatingNarrow<int32_t>(-(int64_t{1} << 40)), kMin);
  // A plain cast would wrap -1 to 255.
  EXPECT_EQ(engine::saturatingNarrow<uint8_t>(-1), 0);
}

}  // namespace
