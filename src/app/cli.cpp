#include "app/cli.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <iostream>

#include "app/commands.h"
#include "app/game_runner.h"
#include "app/paths.h"
#include "engine/net/http.h"
#include "engine/settings/settings_store.h"

namespace app {

int run(int argc, char** argv) {
  CLI::App cli{"Last Convoy: survive the waves on the road."};
  cli.set_version_flag("--version", "lastconvoy 0.1.0");
  RunOptions options;
  std::string dataDir, contentDir;
  int64_t frames = 0;
  double seconds = 0;
  cli.add_flag("--headless", options.headless, "Run without a window");
  auto* framesOpt =
      cli.add_option("--frames", frames, "Stop after N frames")->check(CLI::PositiveNumber);
  auto* secondsOpt = cli.add_option("--seconds", seconds, "Stop after S seconds of game clock")
                         ->check(CLI::PositiveNumber);
  framesOpt->excludes(secondsOpt);
  auto* seedOpt = cli.add_option("--seed", options.seed, "Seed of the shared random generator");
  cli.add_option("--data-dir", dataDir, "Folder of saved progress and caches");
  cli.add_option("--content-dir", contentDir, "Content folder (default: found beside the program)");
  cli.add_option("--scene", options.scene, "Start in this scene instead of the start-up scene");
  cli.add_flag("--fullscreen", options.fullscreen, "Start in full screen (F11 toggles)");
  cli.add_flag("--stats", options.stats,
               "Print frames per second and frame-time percentiles at exit");
  std::string screenshot;
  cli.add_option("--screenshot", screenshot,
                 "Write the frame at --at seconds to FILE.png and exit");
  cli.add_option("--at", options.screenshotAt, "Game time of the screenshot, seconds")
      ->check(CLI::NonNegativeNumber);
  cli.add_flag("--bot", options.bot, "Let the bot play (headless, or as a demo in the window)");
  cli.add_option("--levels", options.botLevels, "Levels the bot plays before quitting")
      ->check(CLI::PositiveNumber);
  std::string revive = "yes";
  cli.add_option("--bot-revive", revive, "Whether the bot accepts revives")
      ->check(CLI::IsMember({"yes", "no"}));
  std::string report;
  cli.add_option("--report", report, "Write a JSON report of the run to FILE");
  cli.add_option("--promo-url", options.promoUrl,
                 "Download the cross-promotion descriptor from this http(s) address")
      ->check(CLI::Validator(
          [](std::string& url) {
            return engine::isHttpUrl(url) ? std::string() : "not an http or https address";
          },
          "URL"));

  auto* prefs = cli.add_subcommand("prefs", "Inspect or edit saved progress");
  prefs->fallthrough();
  std::string action, key, value, type;
  prefs->add_option("action", action, "dump, get, set or reset")
      ->required()
      ->check(CLI::IsMember({"dump", "get", "set", "reset"}));
  prefs->add_option("key", key, "Key (get, set)");
  prefs->add_option("value", value, "Value (set)");
  prefs->add_option("--type", type, "Type for set: int, float or text")
      ->check(CLI::IsMember({"int", "float", "text"}));
  auto* content = cli.add_subcommand("content", "Content tools");
  content->fallthrough();
  auto* check = content->add_subcommand("check", "Load every content file and report problems");
  check->fallthrough();
  content->require_subcommand(1);

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  options.frames = framesOpt->count() ? std::optional<int64_t>(frames) : std::nullopt;
  options.seconds = secondsOpt->count() ? std::optional<double>(seconds) : std::nullopt;
  options.seedGiven = seedOpt->count() > 0;
  options.screenshot = screenshot;
  options.report = report;
  options.botRevive = revive == "yes";
  if (!options.screenshot.empty() && options.headless) {
    std::cerr << "lastconvoy: --screenshot needs the window (drop --headless)\n";
    return 2;
  }
  options.dataDir =
      dataDir.empty() ? engine::defaultDataDirectory() : std::filesystem::path(dataDir);

  if (!contentDir.empty()) {
    options.contentDir = contentDir;
  } else if (auto found = findContentDirectory()) {
    options.contentDir = *found;
  } else if (!prefs->parsed()) {
    std::cerr << "lastconvoy: cannot find the content folder; pass --content-dir\n";
    return 1;
  }

  if (prefs->parsed()) {
    if ((action == "get" || action == "set") && key.empty()) {
      std::cerr << fmt::format("lastconvoy prefs {}: a KEY is required\n", action);
      return 2;
    }
    if (action == "set" && value.empty() && prefs->count("value") == 0) {
      std::cerr << "lastconvoy prefs set: a VALUE is required\n";
      return 2;
    }
    return prefsCommand(options.dataDir, action, key, value, type, std::cout, std::cerr);
  }
  if (check->parsed()) return contentCheckCommand(options.contentDir, std::cout);
  return runGame(options);
}

}  // namespace app
