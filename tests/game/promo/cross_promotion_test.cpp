// The promotion panel against a real HTTP server on the loopback address: first launch with and
// without a server, later launches from the cache, newer and equal versions, the own-game rule,
// empty lists, broken caches, limits on what a download may bring, stalled servers, bad icons
// and the store page a press opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/core/files.h"
#include "engine/input/input.h"
#include "engine/net/http.h"
#include "engine/render/runtime_pictures.h"
#include "engine/system/app_services.h"
#include "engine/ui/ui.h"
#include "game/promo/self_cross_promotion.h"
#include "game/register.h"
#include "game/state/player_prefs.h"
#include "support/loopback_server.h"
#include "support/pictures.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using game::SelfCrossPromotionHandler;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

// It has no query part, so expected page addresses continue with "?id="; the last address test
// swaps in a base that already has a query.
constexpr const char* kStore = "https://store.example/apps/details";
// Given to the handler as the running game's own identifier; a listed game with this Id is still
// chosen, but its picture and close button are hidden.
constexpr const char* kOwnId = "com.morvane.lastconvoy";

// Opens nothing: remembers every address it was asked to open.
struct RecordingApp final : engine::AppServices {
  // Set by the fixture before the first launch; the cached descriptor and the icons land here.
  fs::path folder;
  std::vector<std::string> opened;
  // Copies the text, since a string_view does not keep its characters alive, and returns true so
  // the caller sees a page that opened.
  bool openUrl(std::string_view url) override {
    opened.emplace_back(url);
    return true;
  }
  fs::path persistentDataPath() const override { return folder; }
};

using testing_support::pngBytes;
using testing_support::readFile;
using testing_support::solidPicture;

// One entry for publish(). Icons differ only in size, so the width of the shown picture tells
// which game it belongs to.
struct Game {
  std::string id;
  int iconSide = 64;
};

// The server, the recording app and the data folder last for the whole test, while launch()
// replaces the world and the panel. Hit counts and opened addresses therefore add up over
// launches.
class Promotion : public testing_support::WorldFixture {
 protected:
  // The folder name joins the process id and the test name, so tests running side by side do not
  // share a cache. It is emptied before the first launch, because files left there would turn a
  // first launch into a later one.
  Promotion() {
    app->folder = fs::temp_directory_path() /
                  ("lc-promo-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(app->folder);
    launch();
  }
  // The raw pointers are dropped before the world that owns their objects, and the world goes
  // before the folder it uses.
  ~Promotion() override {
    handler = nullptr;
    root = nullptr;
    world.reset();
    fs::remove_all(app->folder);
  }

  /// A new run of the game: a fresh world (nothing remembered but the data folder) and panel.
  void launch() {
    handler = nullptr;
    root = nullptr;
    // The old world is destroyed before its successor is made, so two runs never exist side by
    // side on the same data folder.
    world.reset();
    world = std::make_unique<engine::World>(engine::WorldServices{&log, nullptr, &clock, 77});
    // The network backend and the app services are in place before the panel is built, so they are
    // there from the handler's first frame.
    engine::Http::of(*world).setBackend(engine::makeCurlBackend());
    engine::AppServices::install(*world, app);
    buildPanel();
  }
  /// The panel as the menu scene has it; built again when the scene is loaded again.
  void buildPanel(float timeout = 15) {
    // Removes the old panel at once, so two handlers never share the world. The world itself
    // stays, and with it what this run remembers, which is how a reload of the menu differs from
    // launch(). After launch() root is null and nothing is removed.
    if (root) world->destroyNow(*root);
    root = &make("MoreGames");
    engine::Image& icon = make("Icon", &root->transform()).addComponent<engine::Image>();
    engine::Button& play = make("Play", &root->transform()).addComponent<engine::Button>();
    engine::Button& ok = make("Ok", &root->transform()).addComponent<engine::Button>();
    engine::GameObject& close = make("Close", &root->transform());
    // No frame runs between adding the handler and filling its last field, so its first frame sees
    // the complete wiring.
    handler = &root->addComponent<SelfCrossPromotionHandler>();
    handler->configFileUrl = server.url("/promo.json");
    handler->storePageUrl = kStore;
    handler->ownApplicationId = kOwnId;
    handler->downloadTimeoutSeconds = timeout;
    handler->PromoImage = icon;
    handler->PlayBtn = play;
    handler->OkBtn = ok;
    handler->closeBtn = close;
  }

  /// Serves a descriptor of `games` with one PNG icon each; returns its text.
  std::string publish(int version, const std::vector<Game>& games) {
    nlohmann::json list = nlohmann::json::array();
    for (size_t i = 0; i < games.size(); ++i) {
      // The version and the position are both in the path, so version 2 serves its first icon at
      // /icons/v2_0 and the hits of each version are counted apart.
      const std::string path = "/icons/v" + std::to_string(version) + "_" + std::to_string(i);
      server.serve(path, pngBytes(solidPicture(games[i].iconSide, games[i].iconSide, 40, 90, 200)),
                   "image/png");
      list.push_back({{"AppTitle", "Game " + std::to_string(i)},
                      {"IconUrl", server.url(path)},
                      {"Id", games[i].id},
                      {"Rating", 5}});
    }
    // The returned text is byte for byte what the server sends, so a test can compare it with the
    // cache file.
    const std::string text =
        nlohmann::json{{"Version", version}, {"AppsList-Android", list}}.dump(1);
    server.serve("/promo.json", text, "application/json");
    return text;
  }

  /// Runs frames about a millisecond apart until no download and no routine is left.
  void settle(double seconds = 10) {
    // Real time is used, not the world's clock, because the server answers in real time.
    const auto start = Clock::now();
    // One idle frame may fall between the end of one download and the start of the next, so three
    // in a row are required. Idle, idle, busy sets the count back to 0.
    int quiet = 0;
    while (quiet < 3 && Clock::now() - start < std::chrono::duration<double>(seconds)) {
      frames(1);
      const bool idle =
          engine::Http::of(*world).pendingCount() == 0 && world->routines().activeCount() == 0;
      quiet = idle ? quiet + 1 : 0;
      // Gives the server time to answer instead of spinning through frames.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reaching the deadline marks the test as failed but lets it go on, so later expectations
    // still show the state.
    EXPECT_EQ(quiet, 3) << "the panel did not settle";
  }
  // Calls the button's listeners directly, without pointer or layout; ShippedPanel::click goes the
  // whole way through input.
  void press(engine::Button* b) { b->onClick.invoke(); }
  // Must match the file name the handler writes, as must icon() below.
  fs::path cache() const { return app->folder / "Morvane_SelfCrossPromo.json"; }
  // The number is the game's position in the list, not its Id, so a shorter list leaves higher
  // numbers to be deleted.
  fs::path icon(int i) const {
    return app->folder / ("SelfCrossPromo_" + std::to_string(i) + ".png");
  }
  // Null when the image's sprite names no runtime picture, as with an empty sprite.
  const engine::PixelImage* shownPicture() {
    return engine::RuntimePictures::of(*world).find(handler->PromoImage->sprite);
  }
  // Counts since the last capture->clear(), so a test that launches again clears first to judge
  // one run alone.
  int errors() const { return capture->count(engine::LogLevel::Error); }

  // Outlives every world of the test, because the destructor's body resets the world before the
  // members are destroyed.
  testing_support::LoopbackServer server;
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  // Owned by the current world, like handler; both are cleared whenever that world is replaced.
  engine::GameObject* root = nullptr;
  SelfCrossPromotionHandler* handler = nullptr;
};

TEST_F(Promotion, FirstLaunchWithoutAServerLeavesThePanelEmpty) {
  // The constructor has launched the world but run no frame in it, so the server is gone before
  // the first frame.
  server.stop();
  settle();
  EXPECT_TRUE(capture->containsFragment("SelfCrossPromo: WWW error: "));
  EXPECT_TRUE(capture->contains("SelfCrossPromo: data path: " + cache().string()));
  EXPECT_FALSE(fs::exists(cache()));
  EXPECT_EQ(handler->currentDescriptor(), std::nullopt);
  EXPECT_TRUE(handler->id.empty());
  EXPECT_TRUE(handler->PromoImage->sprite.empty());
  press(handler->PlayBtn.get());
  EXPECT_TRUE(app->opened.empty()) << "no game, no page";
}

TEST_F(Promotion, FirstLaunchCachesTheDescriptorAndIconsAndShowsAGame) {
  const std::string text =
      publish(1, {{"com.morvane.a", 48}, {"com.morvane.b", 64}, {"com.morvane.c", 80}});
  settle();
  EXPECT_TRUE(capture->contains("SelfCrossPromo: Descriptor downloaded"));
  EXPECT_TRUE(capture->contains("SelfCrossPromo: First time file load"));
  // The streamed message is evaluated only when the expectation fails, and then there is at least
  // one record for back() to return.
  EXPECT_EQ(errors(), 0) << capture->records().back().message;
  EXPECT_EQ(readFile(cache()), text) << "kept exactly as downloaded";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(readFile(icon(i)), server.body("/icons/v1_" + std::to_string(i))) << i;
    EXPECT_EQ(server.hits("/icons/v1_" + std::to_string(i)), 1) << "icons are fetched once";
  }
  ASSERT_TRUE(handler->currentDescriptor());
  EXPECT_EQ(handler->currentDescriptor()->text(), "Version: 1, AppsCount: 3");
  // The choice is random, so any position from 0 to 2 is accepted and the checks below follow from
  // it. The two assertions guard the index into Items.
  const int chosen = handler->randomNumberofApps;
  ASSERT_GE(chosen, 0);
  ASSERT_LT(chosen, 3);
  EXPECT_EQ(handler->id, handler->currentDescriptor()->Items[chosen].Id);
  ASSERT_NE(shownPicture(), nullptr);
  // The sides were published as 48, 64 and 80, so position 2 must show a picture 48 + 16 * 2 = 80
  // wide.
  EXPECT_EQ(shownPicture()->width, 48 + 16 * chosen) << "the chosen game's own icon";
  EXPECT_TRUE(handler->PromoImage->enabled());
  EXPECT_TRUE(handler->closeBtn->activeSelf());
  // No half file of any write is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(app->folder), fs::directory_iterator()), 4);

  // The menu is loaded again in the same run: rebuilt from the cache, the server is not asked.
  buildPanel();
  settle();
  EXPECT_EQ(server.hits("/promo.json"), 1);
  EXPECT_FALSE(handler->id.empty());
  EXPECT_NE(shownPicture(), nullptr);
}

TEST_F(Promotion, ALaterLaunchShowsTheCacheAndIgnoresTheSameVersion) {
  publish(1, {{"com.morvane.a"}, {"com.morvane.b"}});
  settle();
  // Drops the messages of the first run, so the error count below covers only the second.
  capture->clear();
  launch();
  frames(2);
  EXPECT_FALSE(handler->id.empty()) << "a game from the cache at once, before the server answers";
  EXPECT_NE(shownPicture(), nullptr);
  settle();
  // One request from each of the two launches. The icon count below stays at 1, because an equal
  // version fetches no icons again.
  EXPECT_EQ(server.hits("/promo.json"), 2) << "asked once per run";
  EXPECT_TRUE(capture->contains("SelfCrossPromo: Downloaded version is not new."));
  EXPECT_EQ(server.hits("/icons/v1_0"), 1);
  EXPECT_EQ(errors(), 0);

  // A run without the server still shows a game from the cache.
  server.stop();
  capture->clear();
  launch();
  settle();
  EXPECT_TRUE(capture->containsFragment("SelfCrossPromo: WWW error: "));
  EXPECT_FALSE(handler->id.empty());
  EXPECT_NE(shownPicture(), nullptr);
}

TEST_F(Promotion, ANewerVersionWithFewerGamesReplacesTheCacheAndOnePressOpensOnePage) {
  publish(1, {{"com.morvane.a"}, {"com.morvane.b"}, {"com.morvane.c"}});
  settle();
  // Published while the cache still holds version 1, so the next launch starts from the old list
  // and then finds a newer one.
  const std::string v2 = publish(2, {{"com.morvane.z", 32}});
  launch();
  frames(2);
  const std::string before = handler->id;
  // Which of the three cached games comes up is random, so only the common prefix is checked; it
  // would also hold if version 2 had already arrived.
  EXPECT_THAT(before, HasSubstr("com.morvane."));
  settle();
  EXPECT_EQ(readFile(cache()), v2);
  EXPECT_TRUE(fs::exists(icon(0)));
  EXPECT_FALSE(fs::exists(icon(1))) << "the icons of games no longer listed are deleted";
  EXPECT_FALSE(fs::exists(icon(2)));
  EXPECT_EQ(readFile(icon(0)), server.body("/icons/v2_0")) << "every icon is fetched again";
  EXPECT_EQ(handler->id, "com.morvane.z");
  // Version 1 used the default side of 64, so a width of 32 can only be the new icon.
  EXPECT_EQ(shownPicture()->width, 32);
  // The panel was updated twice in this run; a press still opens exactly one page, the
  // current game's.
  press(handler->PlayBtn.get());
  press(handler->OkBtn.get());
  // Two buttons were pressed once each, which makes two addresses; a listener left over from the
  // cached game would add a third.
  EXPECT_THAT(app->opened, ElementsAre(std::string(kStore) + "?id=com.morvane.z",
                                       std::string(kStore) + "?id=com.morvane.z"));
  EXPECT_EQ(handler->PlayBtn->onClick.listenerCount(), 1u);
}

TEST_F(Promotion, TheOwnGameHidesThePictureAndTheCloseButton) {
  struct Row {
    std::string id;
    bool shown;
  };
  for (const Row& r : {Row{kOwnId, false}, Row{"com.morvane.other", true}}) {
    // Without this the second row would find version 1 in the cache, and its own version 1 would
    // be ignored as not new.
    fs::remove_all(app->folder);
    publish(1, {{r.id}});
    launch();
    settle();
    // The identifier is set in both rows; only what is visible depends on the own-game rule.
    EXPECT_EQ(handler->id, r.id);
    EXPECT_EQ(handler->PromoImage->enabled(), r.shown) << r.id;
    EXPECT_EQ(handler->closeBtn->activeSelf(), r.shown) << r.id;
  }
}

TEST_F(Promotion, AnEmptyListChoosesNothingAndAddsNoAction) {
  publish(1, {});
  settle();
  EXPECT_TRUE(fs::exists(cache()));
  EXPECT_TRUE(handler->id.empty());
  EXPECT_EQ(handler->PlayBtn->onClick.listenerCount(), 0u);
  press(handler->PlayBtn.get());
  EXPECT_TRUE(app->opened.empty());
  // The next run shows nothing from the cached empty list, but still asks the server once, so
  // a newer list with games replaces it.
  launch();
  settle();
  EXPECT_EQ(server.hits("/promo.json"), 2);
  EXPECT_TRUE(handler->PromoImage->sprite.empty());
  // The version has to rise, since another version 1 would be ignored in favour of the cached
  // empty list.
  publish(2, {{"com.morvane.a"}});
  launch();
  settle();
  EXPECT_EQ(server.hits("/promo.json"), 3);
  EXPECT_EQ(handler->id, "com.morvane.a");
  EXPECT_FALSE(handler->PromoImage->sprite.empty());
}

TEST_F(Promotion, ABrokenCachedDescriptorIsRepairedFromTheServer) {
  const std::string text = publish(3, {{"com.morvane.a"}});
  // The folder was removed by the constructor, and an ofstream does not create missing folders.
  fs::create_directories(app->folder);
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // launch(). Its version 9 is above the served 3, so the test also shows that the number in a
  // broken cache does not hold back the download.
  std::ofstream(cache()) << "{\"Version\": 9, \"AppsList-Andr";  // a write cut short
  std::ofstream(icon(4)) << "an icon of some older list";
  launch();
  settle();
  EXPECT_TRUE(capture->contains("SelfCrossPromo: Json parse error"));
  EXPECT_TRUE(capture->containsFragment("SelfCrossPromo: cached descriptor " + cache().string() +
                                        ": not valid JSON"));
  EXPECT_FALSE(capture->contains("SelfCrossPromo: desciptor is NULL"));
  // The constructor's world was replaced before it ran a frame, so the single request belongs to
  // this launch.
  EXPECT_EQ(server.hits("/promo.json"), 1) << "the server was asked";
  EXPECT_EQ(readFile(cache()), text);
  // The new list has one game, so the icon at position 4 belongs to none and is removed.
  EXPECT_FALSE(fs::exists(icon(4)));
  EXPECT_EQ(handler->id, "com.morvane.a");
  EXPECT_NE(shownPicture(), nullptr);
}

TEST_F(Promotion, ADownloadThatIsNoDescriptorLeavesTheCacheAsItWas) {
  const std::string v1 = publish(1, {{"com.morvane.a"}});
  settle();
  // The first text is not JSON at all. The second is valid JSON with a newer version, but its game
  // has no IconUrl, and one bad entry is enough to refuse the whole descriptor.
  for (const std::string bad : {"<html>Service unavailable</html>",
                                R"({"Version": 2, "AppsList-Android": [{"Id": "b"}]})"}) {
    server.serve("/promo.json", bad, "text/html");
    capture->clear();
    launch();
    settle();
    EXPECT_TRUE(capture->contains("SelfCrossPromo: Json parse error")) << bad;
    EXPECT_TRUE(capture->contains("SelfCrossPromo: Error parsing downloaded descriptor file"));
    EXPECT_EQ(readFile(cache()), v1);
    EXPECT_EQ(handler->id, "com.morvane.a") << "the cached game is still shown";
  }
}

TEST_F(Promotion, DownloadsPastTheLimitsAreRefused) {
  // A descriptor over 1 MiB.
  server.serve("/promo.json", std::string(SelfCrossPromotionHandler::kMaxDescriptorBytes + 1, ' '));
  settle();
  // 1024 * 1024 = 1048576; the body served above is one byte longer, the smallest size that must
  // be refused.
  EXPECT_TRUE(capture->contains("SelfCrossPromo: WWW error: larger than 1048576 bytes"));
  EXPECT_FALSE(fs::exists(cache()));

  // Icons over 4 MiB or over 1024 x 1024 pixels never enter the cache; the good one does.
  capture->clear();
  // A side of 1025 is one pixel past the limit. The good icon comes last, which shows that the
  // failures before it do not end the loading.
  publish(1, {{"com.morvane.big"}, {"com.morvane.wide", 1025}, {"com.morvane.fine"}});
  // Must follow publish(), which serves a proper icon at the same path and would overwrite this
  // body. It is one byte over 4 * 1024 * 1024 = 4194304.
  server.serve("/icons/v1_0", std::string(SelfCrossPromotionHandler::kMaxIconBytes + 1, 'x'));
  launch();
  settle();
  EXPECT_TRUE(capture->contains("SelfCrossPromo: WWW error: larger than 4194304 bytes"));
  EXPECT_TRUE(capture->containsFragment("1025 x 1025 pixels, larger than 1024 x 1024"));
  int failures = 0;
  for (const engine::LogRecord& r : capture->records())
    failures += r.message == "SelfCrossPromo: Failded to load image";
  // One message for the icon with too many bytes and one for the icon with too many pixels.
  EXPECT_EQ(failures, 2);
  EXPECT_FALSE(fs::exists(icon(0)));
  EXPECT_FALSE(fs::exists(icon(1)));
  // The good icon keeps its list position as its file number, even though positions 0 and 1 have
  // no file.
  EXPECT_TRUE(fs::exists(icon(2)));
}

TEST_F(Promotion, AStalledServerTimesOutWithoutFreezingFrames) {
  server.stall("/promo.json");
  // Replaces the panel from the constructor, whose time-out is 15 seconds, before any frame has
  // run. The short time-out keeps the test quick.
  buildPanel(0.4f);
  const auto start = Clock::now();
  double longest = 0;
  int count = 0;
  // The five-second bound ends the loop even if the time-out never comes; the expectation on the
  // message then fails.
  while (!capture->containsFragment("SelfCrossPromo: WWW error: ") &&
         Clock::now() - start < std::chrono::seconds(5)) {
    const auto begin = Clock::now();
    frames(1);
    // Only the frame itself is timed, not the sleep after it, so the value shows how long the game
    // was held up.
    longest = std::max(longest, std::chrono::duration<double>(Clock::now() - begin).count());
    ++count;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_TRUE(capture->containsFragment("SelfCrossPromo: WWW error: timed out after 0.4 s"));
  // Shows that the request really waited and did not fail at once; the bound lies a little under
  // 0.4 to allow for timing differences.
  EXPECT_GE(seconds, 0.35);
  // A frame that waited would last the whole 0.4 s time-out; room is left for a loaded machine.
  EXPECT_GE(count, 10) << "frames went on while the server said nothing";
  EXPECT_LT(longest, 0.3) << "no frame waited for the network";
  EXPECT_TRUE(handler->id.empty());
}

TEST_F(Promotion, AnIconThatIsNotAPngLeavesThePictureEmpty) {
  // Downloaded: refused before it is kept.
  publish(1, {{"com.morvane.a"}});
  // Served after publish(), so it takes the place of the PNG at the same path.
  server.serve("/icons/v1_0", "<html>moved</html>", "text/html");
  settle();
  EXPECT_TRUE(capture->containsFragment("not a PNG picture"));
  EXPECT_TRUE(capture->contains("SelfCrossPromo: Failded to load image"));
  EXPECT_FALSE(fs::exists(icon(0)));
  EXPECT_EQ(handler->id, "com.morvane.a") << "the buttons still work";
  EXPECT_TRUE(handler->PromoImage->sprite.empty());
  EXPECT_EQ(shownPicture(), nullptr);

  // Already in the cache (from an older build): deleted when it fails to decode.
  std::ofstream(icon(0)) << "GIF89a not a png";
  // With the server stopped nothing can be fetched, so the bad file must be found while loading
  // from the cache. The cached descriptor still supplies the Id checked at the end.
  server.stop();
  launch();
  settle();
  EXPECT_FALSE(fs::exists(icon(0)));
  EXPECT_TRUE(handler->PromoImage->sprite.empty());
  EXPECT_EQ(handler->id, "com.morvane.a");
}

TEST_F(Promotion, TheStoreIdentifierIsEncodedIntoTheAddress) {
  publish(1, {{"com.x&evil=1 ;$(reboot)"}});
  settle();
  press(handler->OkBtn.get());
  // Letters and dots stay as they are, while "&", "=", the space, ";", "$" and the brackets become
  // percent codes. Left as it was, "&evil=1" would end the id and start a second parameter.
  EXPECT_THAT(app->opened,
              ElementsAre(std::string(kStore) + "?id=com.x%26evil%3D1%20%3B%24%28reboot%29"));
  // This base already has a query, so the id has to be joined with "&" instead of "?".
  handler->storePageUrl = "https://store.example/details?hl=en";
  EXPECT_EQ(handler->storePageAddress("a b"), "https://store.example/details?hl=en&id=a%20b");
}

// The shipped menu scene: its panel is wired to the handler, and clicks reach it through the
// event system.
class ShippedPanel : public Promotion {
 protected:
  // The base constructor has already built a panel by hand; it is removed so that the scene's
  // handler is the only one in the world. The classes are registered before the project is loaded,
  // because its content is built from them.
  ShippedPanel() {
    world->destroyNow(*root);
    root = nullptr;
    handler = nullptr;
    game::registerClasses(registry);
    library = std::make_shared<engine::ContentLibrary>(*world, registry, LC_TEST_CONTENT_DIR);
    world->setService(library);
    EXPECT_TRUE(library->loadProject());
    engine::AudioSystem::create(*world, {engine::AudioDeviceMode::None});
    // The loopback address is known only at run time, so it is set on the session, and before the
    // scene is loaded, so that the scene's handler asks this server.
    world->service<game::CrossPromotionSession>().descriptorUrl = server.url("/promo.json");
  }
  // Sends the press and the release in separate frames at the centre of the object's screen
  // rectangle. Anything lying above the button would take the click, so the layout is tested too.
  // A missing path ends only this function, not the calling test.
  void click(const char* path) {
    engine::GameObject* o = world->find(path);
    ASSERT_NE(o, nullptr) << path;
    const engine::Vec2 at = o->getComponent<engine::RectTransform>()->screenRect().center();
    engine::Input::of(*world).queue(engine::PointerButtonEvent{0, true, at});
    frames(1);
    engine::Input::of(*world).queue(engine::PointerButtonEvent{0, false, at});
    frames(1);
  }
  engine::ClassRegistry registry;
  std::shared_ptr<engine::ContentLibrary> library;
};

TEST_F(ShippedPanel, ShowsAGameAndItsButtonsOpenThePageAndTheCloseButtonHidesIt) {
  publish(1, {{"com.morvane.shipped"}});
  game::PlayerPrefsHandler(*world).SetCurrentLevel(5);  // past the tutorial, which hides it
  EXPECT_TRUE(world->scenes().loadScene("MainMenu"));
  settle();
  // front() is reached only when the expectation fails, that is, when the list is not empty.
  EXPECT_TRUE(library->errors().empty()) << library->errors().front().text();
  // The base's helpers work through this pointer, which has been null since the hand-built panel
  // was removed.
  handler = world->findObjectOfType<SelfCrossPromotionHandler>();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->id, "com.morvane.shipped");
  EXPECT_TRUE(handler->PromoImage->enabled());
  EXPECT_NE(shownPicture(), nullptr);
  click("MoreGames/Panel/Play");
  click("MoreGames/Panel/Ok");
  // An assertion, because the next lines index into the list.
  ASSERT_EQ(app->opened.size(), 2u);
  EXPECT_EQ(app->opened[0], handler->storePageAddress("com.morvane.shipped"));
  EXPECT_THAT(app->opened[0], HasSubstr("?id=com.morvane.shipped"));
  click("MoreGames/Panel/Close");
  EXPECT_EQ(world->find("MoreGames/Panel"), nullptr) << "closed";
  // The click on the close button opened no further page.
  EXPECT_EQ(app->opened.size(), 2u);
}

TEST(PromotionDescriptor, ParsesTheKnownKeysAndNamesTheFirstBadOne) {
  std::string error;
  // The unknown keys "Extra" and "x" are passed over, and the second game has no AppTitle, which
  // is allowed and gives an empty title.
  const auto d = SelfCrossPromotionHandler::parseDescriptor(
      R"({"Version": 4, "Extra": [1], "AppsList-Android": [
           {"AppTitle": "Night Road", "IconUrl": "https://cdn.example/0.png", "Id": "com.a", "x": 1},
           {"IconUrl": "http://cdn.example/1.png", "Id": "com.b"}]})",
      error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->text(), "Version: 4, AppsCount: 2");
  EXPECT_EQ(d->Items[0].text(),
            "Title: Night Road, icon url: https://cdn.example/0.png, id: com.a");
  EXPECT_EQ(d->Items[1].AppTitle, "");

  std::string many = R"({"Version": 1, "AppsList-Android": [)";
  // The loop includes kMaxApps itself, so it writes 65 entries, one more than allowed; the comma
  // goes before every entry except the first.
  for (int i = 0; i <= SelfCrossPromotionHandler::kMaxApps; ++i)
    many += std::string(i ? "," : "") + R"({"IconUrl": "http://a.example/i", "Id": "x"})";
  many += "]}";
  struct Row {
    std::string text, error;
  };
  // Each text is broken in one place, so the message must name that place. 4294967296 is 2 to the
  // power of 32 and would become 0 if cut to 32 bits. The last row also has a list where a game
  // object belongs, yet the depth limit is what gets reported.
  const Row rows[] = {
      {"", "not valid JSON"},
      {"[1]", "expected an object"},
      {R"({"AppsList-Android": []})", "\"Version\": expected a whole number, found nothing"},
      {R"({"Version": 1.5, "AppsList-Android": []})", "\"Version\": expected a whole number"},
      {R"({"Version": "2", "AppsList-Android": []})", "\"Version\": expected a whole number"},
      {R"({"Version": 4294967296, "AppsList-Android": []})",
       "\"Version\": expected a whole number"},
      {R"({"Version": 1, "AppsList": []})", "\"AppsList-Android\": expected a list of games"},
      {R"({"Version": 1, "AppsList-Android": [7]})", "\"AppsList-Android\"[0]: expected an object"},
      {R"({"Version": 1, "AppsList-Android": [{"Id": "a"}]})",
       "\"AppsList-Android\"[0].\"IconUrl\": expected a text, found nothing"},
      {R"({"Version": 1, "AppsList-Android": [{"Id": 3, "IconUrl": "http://a.example/i"}]})",
       "\"AppsList-Android\"[0].\"Id\": expected a text, found 3"},
      {many, "65 games, more than 64"},
      {R"({"Version": 1, "AppsList-Android": [[[[[[[[[[]]]]]]]]]]})", "nested deeper than 8"},
  };
  for (const Row& r : rows) {
    // Emptied so that a message from the row before cannot satisfy this one.
    error.clear();
    EXPECT_FALSE(SelfCrossPromotionHandler::parseDescriptor(r.text, error)) << r.text;
    // The text with 65 games is long, so only its first 80 characters are printed on failure.
    EXPECT_THAT(error, HasSubstr(r.error)) << r.text.substr(0, 80);
  }
}

}  // namespace
