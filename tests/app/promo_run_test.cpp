// The executable's headless runs and the promotion panel: a first run against a loopback server
// fills the data folder with the cache, a second run without the server shows a game from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/render/render.h"
#include "support/loopback_server.h"
#include "support/process_run.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using testing_support::ProcessResult;
using testing_support::readFile;

// Starts with an empty folder of its own for the icons and the data folder.
class PromoRun : public testing_support::GameRunFixture {
 protected:
  PromoRun() : GameRunFixture("promo-run") {}
};

TEST_F(PromoRun, AHeadlessRunFillsTheCacheAndTheNextShowsAGameWithoutTheServer) {
  testing_support::LoopbackServer server;
  nlohmann::json list = nlohmann::json::array();
  // Every byte of icon i is 100 + i, alpha included: 100 throughout the first, 101 throughout the
  // second. The images differ, so the comparisons of the cached files below would notice one
  // stored under the other's index.
  for (int i = 0; i < 2; ++i) {
    engine::PixelImage icon;
    icon.width = icon.height = 16;
    icon.rgba.assign(16 * 16 * 4, static_cast<uint8_t>(100 + i));
    ASSERT_TRUE(engine::savePng(dir / "icon.png", icon));
    // Both passes write the same icon.png, so its bytes go to the server before the next pass
    // overwrites them.
    server.serve("/icon" + std::to_string(i) + ".png", readFile(dir / "icon.png"), "image/png");
    list.push_back({{"AppTitle", "Game"},
                    {"IconUrl", server.url("/icon" + std::to_string(i) + ".png")},
                    {"Id", "com.morvane.g" + std::to_string(i)}});
  }
  // The serialised text is kept because the cached descriptor is compared with it character for
  // character; equal JSON with other spacing would not pass.
  const std::string descriptor = nlohmann::json{{"Version", 1}, {"AppsList-Android", list}}.dump();
  server.serve("/promo.json", descriptor, "application/json");
  const fs::path data = dir / "data";
  // Both runs share these arguments, so the second asks for the same address and finds the data
  // folder the first one left.
  const std::string args = "--headless --seconds 10 --seed 3 --data-dir " + data.string() +
                           " --promo-url " + server.url("/promo.json");

  const ProcessResult first = run(args);
  EXPECT_EQ(first.code, 0) << first.output;
  EXPECT_THAT(first.output, HasSubstr("SelfCrossPromo: First time file load"));
  EXPECT_THAT(first.output, HasSubstr("SelfCrossPromo: showing game"));
  EXPECT_EQ(readFile(data / "Morvane_SelfCrossPromo.json"), descriptor);
  EXPECT_EQ(readFile(data / "SelfCrossPromo_0.png"), server.body("/icon0.png"));
  EXPECT_EQ(readFile(data / "SelfCrossPromo_1.png"), server.body("/icon1.png"));

  // With the server stopped the download must fail; the error expected below shows that the second
  // run did try the network before showing a game.
  server.stop();
  const ProcessResult second = run(args);
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_THAT(second.output, HasSubstr("SelfCrossPromo: WWW error: "));
  EXPECT_THAT(second.output, HasSubstr("SelfCrossPromo: showing game"));
  // A negated search passes whenever the text is absent, so its spelling has to follow the
  // program's message letter for letter.
  EXPECT_THAT(second.output, Not(HasSubstr("Failded to load image")));
}

TEST_F(PromoRun, TheDescriptorAddressMustBeHttpOrHttps) {
  // The exit code alone would also pass for an unrelated failure, such as an unknown option, so
  // the message is checked too.
  const ProcessResult r = run("--headless --frames 1 --promo-url file:///etc/passwd");
  EXPECT_NE(r.code, 0);
  EXPECT_THAT(r.output, HasSubstr("not an http or https address"));
}

}  // namespace
