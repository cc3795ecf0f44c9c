// The executable's headless runs and the promotion panel: a first run against a loopback server
// fills the data folder with the cache, a second run without the server shows a game from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/render/render.h"
#include "support/launch.h"
#include "support/loopback_server.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct Result {
  int code;
  std::string output;
};

Result run(const std::string& args) {
  const std::string cmd =
      testing_support::launchCommand(std::string(LC_TEST_BINARY_DIR) + "/src/app/lastconvoy") +
      " " + args + " 2>&1";
  Result r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.output.append(buf.data(), n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PromoRun, AHeadlessRunFillsTheCacheAndTheNextShowsAGameWithoutTheServer) {
  const fs::path dir = fs::temp_directory_path() / ("lc-promo-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  testing_support::LoopbackServer server;
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 2; ++i) {
    engine::PixelImage icon;
    icon.width = icon.height = 16;
    icon.rgba.assign(16 * 16 * 4, static_cast<uint8_t>(100 + i));
    ASSERT_TRUE(engine::savePng(dir / "icon.png", icon));
    server.serve("/icon" + std::to_string(i) + ".png", fileBytes(dir / "icon.png"), "image/png");
    list.push_back({{"AppTitle", "Game"},
                    {"IconUrl", server.url("/icon" + std::to_string(i) + ".png")},
                    {"Id", "com.morvane.g" + std::to_string(i)}});
  }
  const std::string descriptor = nlohmann::json{{"Version", 1}, {"AppsList-Android", list}}.dump();
  server.serve("/promo.json", descriptor, "application/json");
  const fs::path data = dir / "data";
  const std::string args = "--headless --seconds 10 --seed 3 --data-dir " + data.string() +
                           " --promo-url " + server.url("/promo.json");

  const Result first = run(args);
  EXPECT_EQ(first.code, 0) << first.output;
  EXPECT_THAT(first.output, HasSubstr("SelfCrossPromo: First time file load"));
  EXPECT_THAT(first.output, HasSubstr("SelfCrossPromo: showing game"));
  EXPECT_EQ(fileBytes(data / "Morvane_SelfCrossPromo.json"), descriptor);
  EXPECT_EQ(fileBytes(data / "SelfCrossPromo_0.png"), server.body("/icon0.png"));
  EXPECT_EQ(fileBytes(data / "SelfCrossPromo_1.png"), server.body("/icon1.png"));

  server.stop();
  const Result second = run(args);
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_THAT(second.output, HasSubstr("SelfCrossPromo: WWW error: "));
  EXPECT_THAT(second.output, HasSubstr("SelfCrossPromo: showing game"));
  EXPECT_THAT(second.output, Not(HasSubstr("Failded to load image")));
  fs::remove_all(dir);
}

TEST(PromoRun, TheDescriptorAddressMustBeHttpOrHttps) {
  const Result r = run("--headless --frames 1 --promo-url file:///etc/passwd");
  EXPECT_NE(r.code, 0);
  EXPECT_THAT(r.output, HasSubstr("not an http or https address"));
}

}  // namespace
