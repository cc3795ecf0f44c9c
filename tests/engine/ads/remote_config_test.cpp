// The remote configuration: its parser's limits and messages, and where the answer comes from
// (a fetch from a server on the loopback address, the copy kept in the data folder, defaults).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/ads/remote_config.h"
#include "support/loopback_server.h"
#include "support/temp_folder.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks the parser on its own, then the service that picks its answer from the network, the saved
// copy or the defaults. The parser tests feed raw text and compare the integer map and the list of
// problems. The fixture tests write a saved copy and let settle start the service and drive it
// until it is done, so save has to come before settle. Where both documents are valid they hold
// different values, and the number that comes back tells which one answered.
TEST(RemoteConfigText, WholeNumbersByKeyAndAClearLineForAnythingElse) {
  struct Row {
    const char* text;
    bool parses;
    std::map<std::string, int32_t, std::less<>> values;
    std::vector<std::string> problems;
  };
  // A value that is not a 32-bit integer costs only its own key: 5000000000 is past 2147483647, so
  // it is reported and left out while "x" still arrives. A nested object, a top-level array,
  // cut-off text and empty text refuse the whole document.
  const Row rows[] = {
      {R"({"AdPriority0": 3, "AdPriority1": 0})",
       true,
       {{"AdPriority0", 3}, {"AdPriority1", 0}},
       {}},
      {R"({"AdPriority0": "2", "AdPriority1": 1.5, "AdPriority2": 5000000000, "x": -7})",
       true,
       {{"x", -7}},
       {"\"AdPriority0\": expected a whole number from -2147483648 to 2147483647, found \"2\"",
        "\"AdPriority1\": expected a whole number from -2147483648 to 2147483647, found 1.5",
        "\"AdPriority2\": expected a whole number from -2147483648 to 2147483647, found "
        "5000000000"}},
      {R"({"AdPriority0": {"nested": [1]}})", false, {}, {}},
      {R"([1, 2, 3])", false, {}, {}},
      {R"({"AdPriority0": 1)", false, {}, {}},
      {"", false, {}, {}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> problems;
    std::string error;
    auto values = engine::parseRemoteConfig(r.text, {}, problems, error);
    ASSERT_EQ(values.has_value(), r.parses) << r.text << ": " << error;
    if (!values) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(*values, r.values) << r.text;
    EXPECT_EQ(problems, r.problems) << r.text;
  }
  std::string many = "{";
  // Builds k0 to k299, 44 keys past the limit of 256; the excess gives one problem in total, not
  // one per key.
  for (int i = 0; i < 300; ++i)
    many += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":1";
  many += "}";
  std::vector<std::string> problems;
  std::string error;
  auto values = engine::parseRemoteConfig(many, {}, problems, error);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->size(), 256u);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("more than 256 keys"), std::string::npos);
  // The text is valid JSON of 70002 characters, so only its length can be the reason for refusing
  // it.
  EXPECT_FALSE(engine::parseRemoteConfig(std::string(70000, ' ') + "{}", {}, problems, error));
}

class RemoteConfigSource : public testing_support::WorldFixture {
 protected:
  RemoteConfigSource() { engine::Http::of(*world).setBackend(engine::makeCurlBackend()); }
  // The temporary stream closes at the end of the statement, so the whole text is on disk when the
  // function returns.
  void save(const std::string& text) { std::ofstream(folder / "RemoteConfig.json") << text; }
  engine::RemoteConfig& settle(const std::string& url) {
    engine::RemoteConfig& rc = engine::RemoteConfig::of(*world);
    rc.start(*world, folder, url);
    // The request runs in real time while frames run in game time, hence the sleep. The wait ends
    // after 2000 rounds, at least four seconds, and the caller's checks then run on whatever state
    // was reached.
    for (int i = 0; i < 2000 && !rc.poll(); ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return rc;
  }
  testing_support::TempFolder scratch{"remote-config"};
  const fs::path folder = scratch.path();
  testing_support::LoopbackServer server;
};

TEST_F(RemoteConfigSource, AFetchedDocumentAnswersAndIsKeptForTheNextRun) {
  save(R"({"AdPriority0": 2})");
  server.serve("/order.json", R"({"AdPriority0": 3, "AdPriority1": 5})");
  engine::RemoteConfig& rc = settle(server.url("/order.json"));
  EXPECT_EQ(rc.source(), engine::RemoteConfig::Source::Network);
  EXPECT_EQ(rc.getInt("AdPriority0", 0), 3);
  EXPECT_EQ(rc.getInt("AdPriority1", 1), 5);
  EXPECT_EQ(rc.getInt("AdPriority2", 2), 2) << "a missing key answers its default";
  std::ifstream kept(folder / "RemoteConfig.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
            R"({"AdPriority0": 3, "AdPriority1": 5})");
}

TEST_F(RemoteConfigSource, AFailedOrBadFetchLeavesTheSavedCopy) {
  save(R"({"AdPriority0": 2})");
  server.serve("/bad.json", R"({"AdPriority0": )");
  engine::RemoteConfig& rc = settle(server.url("/bad.json"));
  EXPECT_EQ(rc.source(), engine::RemoteConfig::Source::SavedCopy);
  EXPECT_EQ(rc.getInt("AdPriority0", 0), 2);
  EXPECT_TRUE(capture->containsFragment("remote configuration: " + server.url("/bad.json")));
  std::ifstream kept(folder / "RemoteConfig.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), R"({"AdPriority0": 2})");
}

TEST_F(RemoteConfigSource, NeitherAnswersAndTheDefaultsDo) {
  // Both sources fail here for different reasons, unparsable text on disk and a path the server
  // was not given, and each leaves its own line in the log.
  save("not json");
  engine::RemoteConfig& rc = settle(server.url("/missing.json"));
  EXPECT_EQ(rc.source(), engine::RemoteConfig::Source::Defaults);
  EXPECT_EQ(rc.getInt("AdPriority3", 3), 3);
  EXPECT_TRUE(capture->containsFragment("RemoteConfig.json: not valid JSON"));
  EXPECT_TRUE(capture->containsFragment("the server answered HTTP 404; the defaults answer"));
}

}  // namespace
