/*
 * Turns the program's arguments into either an exit code or a checked command, then runs that
 * command. CLI11 first splits the line, storing flags and fixed choices directly and leaving
 * numbers, paths and addresses as text. A shared checker then converts that text, prints the first
 * problem it meets and remembers that something failed. Only when nothing failed are the command
 * kind, the data folder and the content folder settled. The describing functions must run before
 * the parse and the checking functions after it, because the checks ask each option whether it was
 * typed.
 */
#include "app/cli.h"

#include <fmt/format.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include "app/commands.h"
#include "app/paths.h"
#include "engine/net/http.h"
#include "engine/net/ping.h"
#include "engine/settings/settings_store.h"

namespace app {

namespace {

namespace fs = std::filesystem;

// Longest run in seconds (game time of --seconds and --at): far beyond any test or soak run,
// and small enough that the frame clock still advances in double precision.
constexpr double kMaxSeconds = 1e8;

// The options as typed; numbers are read and range-checked after CLI11 has split the line, so
// every bad value gets the same kind of message.
struct RawOptions {
  // revive and shop start as "yes" and have no option handle: checkOptions simply compares their
  // text with "yes", so leaving the option out turns both on.
  std::string frames, seconds, seed, at, levels, revive = "yes", shop = "yes";
  std::string dataDir, contentDir, scene, screenshot, report, promoUrl;
  PrefsArguments prefs;
  // The handles are owned by the CLI::App and stay valid only as long as it does. Their count()
  // tells an option left out from one typed with an empty value, which the text alone cannot.
  CLI::Option *framesOpt{}, *secondsOpt{}, *seedOpt{}, *atOpt{}, *levelsOpt{};
  std::string atFrame;
  CLI::Option* atFrameOpt{};
  CLI::Option *dataDirOpt{}, *contentDirOpt{}, *sceneOpt{}, *screenshotOpt{}, *reportOpt{};
  CLI::Option* promoUrlOpt{};
  std::string windowSize;
  CLI::Option* windowSizeOpt{};
  std::string inputScript;
  CLI::Option* inputScriptOpt{};
  std::string threads;
  CLI::Option* threadsOpt{};
  // parsed() on these two, asked after the parse, decides the command kind; when neither was used
  // the game runs.
  CLI::App *prefsCmd{}, *checkCmd{};
  // Ads.
  std::string ping, pingAddress, remoteConfigUrl;
  CLI::Option *pingOpt{}, *pingAddressOpt{}, *remoteConfigUrlOpt{};
};

// The ad networks' simulation, the connectivity probe and the remote configuration.
void describeAdOptions(CLI::App& cli, RunOptions& o, RawOptions& raw) {
  // Bound straight to RunOptions, so the default is whatever that struct starts with, and CLI11
  // itself refuses a word outside the list.
  cli.add_option("--ads", o.adsFill,
                 "What the simulated ad networks fill: every request, none, or as the content "
                 "says")
      ->check(CLI::IsMember({"fill-all", "fill-none", "content"}));
  // Taken as free text because "fixed:MS" carries a number that a list of words cannot cover;
  // checkAdOptions reads it after the parse.
  raw.pingOpt = cli.add_option("--ping", raw.ping,
                               "Connectivity probe: real, fixed[:MS] (no packet sent) or offline; "
                               "default real in an interactive window, fixed:30 otherwise")
                    ->type_name("MODE");
  raw.pingAddressOpt = cli.add_option("--ping-address", raw.pingAddress,
                                      "Numeric address the probe asks instead of the content's")
                           ->type_name("HOST:PORT");
  raw.remoteConfigUrlOpt = cli.add_option("--remote-config-url", raw.remoteConfigUrl,
                                          "Fetch the ad networks' order from this http(s) address")
                               ->type_name("URL");
}

// CLI11 keeps references to the fields of `o` and `raw` and writes through them during the parse.
// Both must therefore stay where they are, neither moved nor destroyed, until the parse is over.
void describeOptions(CLI::App& cli, RunOptions& o, RawOptions& raw) {
  cli.set_version_flag("--version", "lastconvoy 0.1.0");
  cli.add_flag("--headless", o.headless, "Run without a window");
  raw.framesOpt = cli.add_option("--frames", raw.frames, "Stop after N frames")->type_name("N");
  raw.secondsOpt = cli.add_option("--seconds", raw.seconds, "Stop after S seconds of game clock")
                       ->type_name("S");
  // Typing both limits is a usage error raised by CLI11 during the parse, so checkOptions can fill
  // o.frames and o.seconds without choosing between them.
  raw.framesOpt->excludes(raw.secondsOpt);
  raw.seedOpt = cli.add_option("--seed", raw.seed,
                               "Seed of the shared random generator (0 to 4294967295); "
                               "headless and bot runs with a seed repeat exactly")
                    ->type_name("N");
  raw.dataDirOpt = cli.add_option("--data-dir", raw.dataDir, "Folder of saved progress and caches");
  raw.contentDirOpt = cli.add_option("--content-dir", raw.contentDir,
                                     "Content folder (default: found beside the program)");
  raw.sceneOpt =
      cli.add_option("--scene", raw.scene, "Start in this scene instead of the start-up scene");
  cli.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 toggles)");
  raw.windowSizeOpt =
      cli.add_option("--window-size", raw.windowSize,
                     "Window size in screen points, such as 1024x768 or 720x1280 (portrait)")
          ->type_name("WxH");
  cli.add_flag("--stats", o.stats,
               "Print frames per second, frame-time percentiles and the time of each step of "
               "the frame at exit");
  cli.add_flag("--profiler-overlay", o.profilerOverlay,
               "Show the frame profiler's last second over the game (F3 toggles it)");
  raw.screenshotOpt = cli.add_option("--screenshot", raw.screenshot,
                                     "Write the frame at --at seconds to FILE.png and exit");
  raw.atOpt =
      cli.add_option("--at", raw.at, "Game time of the screenshot, seconds")->type_name("S");
  // Excludes --at, so at most one way of choosing the screenshot's moment comes from the command
  // line. The exclusion needs atOpt, which is why that option is added first.
  raw.atFrameOpt = cli.add_option("--at-frame", raw.atFrame,
                                  "Frame of the screenshot instead (the game's clock stands "
                                  "still under the revive offer; frames go on)")
                       ->type_name("N")
                       ->excludes(raw.atOpt);
  cli.add_flag("--bot", o.bot, "Let the bot play (headless, or as a demo in the window)");
  raw.levelsOpt = cli.add_option("--levels", raw.levels, "Levels the bot plays before quitting")
                      ->type_name("N");
  cli.add_option("--bot-revive", raw.revive, "Whether the bot accepts revives")
      ->check(CLI::IsMember({"yes", "no"}));
  cli.add_option("--bot-shop", raw.shop,
                 "Whether the bot watches the coin video, collects, buys and upgrades in the "
                 "menu (no: it only presses play, as the balance tool needs)")
      ->check(CLI::IsMember({"yes", "no"}));
  raw.reportOpt = cli.add_option("--report", raw.report, "Write a JSON report of the run to FILE");
  raw.promoUrlOpt = cli.add_option("--promo-url", raw.promoUrl,
                                   "Download the cross-promotion descriptor from this http(s) "
                                   "address")
                        ->type_name("URL");
  raw.inputScriptOpt = cli.add_option("--input-script", raw.inputScript,
                                      "Play the input timeline of this JSON file (taps, swipes, "
                                      "keys) from the first frame")
                           ->type_name("FILE");

  raw.threadsOpt = cli.add_option("--threads", raw.threads,
                                  "Worker threads for the work of a frame that runs in parallel "
                                  "(navigation meshes): 1 keeps it all on the main thread; "
                                  "default the cores, up to 8; results are the same either way")
                       ->type_name("N");
  // The callback runs only when the flag is present, so the default in RunOptions stands
  // otherwise. It holds `o` by reference and is called from the parse.
  cli.add_flag_callback(
      "--no-driver-thread", [&o] { o.driverThread = false; },
      "Keep the GL driver's work on the game's thread (by default a driver that can, such as "
      "Mesa's, submits on a thread of its own)");
  describeAdOptions(cli, o, raw);

  raw.prefsCmd = cli.add_subcommand("prefs", "Inspect or edit saved progress");
  // Lets the general options follow the subcommand too: in "prefs dump --data-dir DIR" the
  // subcommand does not know --data-dir and hands it up to the main program.
  raw.prefsCmd->fallthrough();
  raw.prefsCmd->add_option("action", raw.prefs.action, "dump, get, set or reset")
      ->required()
      ->check(CLI::IsMember({"dump", "get", "set", "reset"}));
  // Key and value are optional to CLI11 because dump needs neither; parseCommandLine asks for them
  // afterwards, according to the action.
  raw.prefsCmd->add_option("key", raw.prefs.key, "Key (get, set)");
  raw.prefsCmd->add_option("value", raw.prefs.value, "Value (set)");
  raw.prefsCmd->add_option("--type", raw.prefs.type, "Type for set: int, float or text")
      ->check(CLI::IsMember({"int", "float", "text"}));
  auto* content = cli.add_subcommand("content", "Content tools");
  content->fallthrough();
  raw.checkCmd = content->add_subcommand("check", "Load every content file and report problems");
  raw.checkCmd->fallthrough();
  // A bare "content" is refused here. Without this it would parse, and since parseCommandLine
  // looks only at prefs and check, the game would start instead.
  content->require_subcommand(1);
}

// Every error of the command line is one line: "lastconvoy: --option "value": what is wrong".
class Checker {
 public:
  // Keeps a reference to the stream, which must outlive the checker.
  explicit Checker(std::ostream& err) : err_(err) {}
  bool failed() const { return failed_; }
  // Only the first failure is printed, later ones just leave failed_ set. The checks can thus run
  // one after another without testing for failure in between, and the user still gets a single
  // line.
  void fail(std::string_view option, std::string_view value, std::string_view why) {
    if (!failed_) err_ << fmt::format("lastconvoy: {} \"{}\": {}\n", option, value, why);
    failed_ = true;
  }
  /// An error about an option without a value: "lastconvoy: --option what is wrong".
  void fail(std::string_view option, std::string_view why) {
    if (!failed_) err_ << fmt::format("lastconvoy: {} {}\n", option, why);
    failed_ = true;
  }

  // An empty result means either that the option was not typed or that its value was bad; failed()
  // tells the two apart. The whole text must be used up: "12x" stops at the x and is refused, as
  // is a number too large for T. For an unsigned T a minus sign is not read at all, so a seed of
  // "-1" fails instead of wrapping round to a large number.
  template <class T>
  std::optional<T> integer(const CLI::Option* opt, const std::string& text, T min, T max) {
    if (opt->count() == 0) return std::nullopt;
    T v{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min ||
        v > max) {
      fail(opt->get_name(), text, fmt::format("expected a whole number from {} to {}", min, max));
      return std::nullopt;
    }
    return v;
  }

  // A number of seconds in (0, kMaxSeconds], or [0, kMaxSeconds] when zero is allowed.
  std::optional<double> seconds(const CLI::Option* opt, const std::string& text, bool zeroOk) {
    if (opt->count() == 0) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars also reads "inf" and "nan", hence the isfinite test. Exponents are fine: "1e3"
    // gives 1000, while "5s" fails because the s is left over.
    const bool ok = !text.empty() && ec == std::errc() && end == text.data() + text.size() &&
                    std::isfinite(v) && (zeroOk ? v >= 0 : v > 0) && v <= kMaxSeconds;
    if (!ok) {
      fail(opt->get_name(), text,
           fmt::format("expected a number of seconds {} 0 and at most {:.0f}",
                       zeroOk ? "from" : "greater than", kMaxSeconds));
      return std::nullopt;
    }
    return v;
  }

  // A name given on the command line must not be empty ("" is never the default).
  void notEmpty(const CLI::Option* opt, const std::string& text, std::string_view what) {
    // Further on, an empty text is taken to mean "not given". Without this check, an empty
    // --data-dir, perhaps from an unset shell variable, would quietly select the default folder.
    if (opt->count() > 0 && text.empty())
      fail(opt->get_name(), text,
           fmt::format("expected {}; leave the option out for the default", what));
  }

  // The file can be created or replaced: checks only, nothing is created.
  void writableFile(const CLI::Option* opt, const std::string& text);

 private:
  std::ostream& err_;
  bool failed_ = false;
};

void Checker::writableFile(const CLI::Option* opt, const std::string& text) {
  // Once something has failed no further message would be printed, so the file system is not
  // consulted.
  if (opt->count() == 0 || failed_) return;
  const fs::path path(text);
  std::error_code ec;
  // A bare name such as "report.json" has no parent path; its folder is the current one.
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // The overloads with an error code report a missing path as a status instead of throwing. The
  // code itself is not read: the statuses carry what the tests below need.
  const fs::file_status file = fs::status(path, ec);
  const fs::file_status dir = fs::status(folder, ec);
  // The word struct is required, because the function statvfs hides the type of the same name.
  struct statvfs volume {};
  // Decides which permission counts at the end of the chain: replacing a file needs write access
  // to the file, creating one needs write and search access to its folder.
  const bool exists = fs::exists(file);
  // The order matters, as each test relies on the ones before it: the folder must be known to
  // exist and to be a folder before its volume and permissions mean anything. A path ending in a
  // slash, such as "out/", has no file name and stops here. If statvfs itself fails, the access
  // test decides.
  if (text.empty() || path.filename().empty() || fs::is_directory(file))
    fail(opt->get_name(), text, "names a folder, not a file");
  else if (!fs::exists(dir))
    fail(opt->get_name(), text, fmt::format("the folder {} does not exist", folder.string()));
  else if (!fs::is_directory(dir))
    fail(opt->get_name(), text, fmt::format("{} is not a folder", folder.string()));
  else if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0)
    fail(opt->get_name(), text, "the folder is on a read-only file system");
  else if (exists ? ::access(path.c_str(), W_OK) != 0 : ::access(folder.c_str(), W_OK | X_OK) != 0)
    fail(opt->get_name(), text, exists ? "the file is read-only" : "the folder is read-only");
}

// --window-size WxH: two whole numbers of screen points, each from 64 to 16384.
void checkWindowSize(Checker& check, const RawOptions& raw, RunOptions& o) {
  if (raw.windowSizeOpt->count() == 0) return;
  constexpr int kMin = 64, kMax = 16384;
  const std::string& text = raw.windowSize;
  const size_t x = text.find('x');
  int w = 0, h = 0;
  const char* end = text.data() + text.size();
  // For "1024x768" the x is at 4, so the first number must end exactly there and the second at the
  // end of the text. Only the end positions are compared, not the error codes: a number too large
  // for int is read to its last digit but leaves w or h at 0, which the lower bound then refuses.
  // The tests on x come first so that no pointer is formed from npos.
  const bool ok = x != std::string::npos && x > 0 &&
                  std::from_chars(text.data(), text.data() + x, w).ptr == text.data() + x &&
                  x + 1 < text.size() && std::from_chars(text.data() + x + 1, end, h).ptr == end &&
                  w >= kMin && w <= kMax && h >= kMin && h <= kMax;
  if (!ok) {
    check.fail("--window-size", text,
               fmt::format("expected WIDTHxHEIGHT, each from {} to {} points", kMin, kMax));
    return;
  }
  o.windowWidth = w;
  o.windowHeight = h;
}

void checkAdOptions(Checker& check, const RawOptions& raw, RunOptions& o) {
  // o.ping is replaced only when the option was typed; otherwise it keeps the value RunOptions
  // started with.
  if (raw.pingOpt->count()) {
    const std::string& p = raw.ping;
    bool ok = p == "real" || p == "fixed" || p == "offline";
    if (!ok && p.rfind("fixed:", 0) == 0) {
      int32_t ms = -1;
      const char* b = p.data() + 6;
      const auto [end, ec] = std::from_chars(b, p.data() + p.size(), ms);
      // In "fixed:30", b points just past the colon and the number must reach the end of the text.
      // "fixed:" alone has no digits and fails, as does "fixed:30ms".
      ok = ec == std::errc() && end == p.data() + p.size() && end != b && ms >= 0 && ms <= 60000;
    }
    if (!ok) check.fail("--ping", p, "expected real, fixed, fixed:MS (0 to 60000) or offline");
    // Stored even after a failure, like the other values here: parseCommandLine returns 2 before
    // such options can reach a command.
    o.ping = p;
  }
  if (raw.pingAddressOpt->count()) {
    engine::PingAddress address;
    std::string why;
    // The parsed address is only a test and is dropped; the options carry the text as typed.
    if (!engine::parsePingAddress(raw.pingAddress, address, why))
      check.fail("--ping-address", raw.pingAddress, why);
    o.pingAddress = raw.pingAddress;
  }
  // The count comes first so that the empty text of an option left out is not reported as a bad
  // address.
  if (raw.remoteConfigUrlOpt->count() && !engine::isHttpUrl(raw.remoteConfigUrl))
    check.fail("--remote-config-url", raw.remoteConfigUrl, "is not an http or https address");
  o.remoteConfigUrl = raw.remoteConfigUrl;
}

// Numbers, names and files of the game's options.
void checkOptions(Checker& check, const RawOptions& raw, RunOptions& o) {
  // Both stay empty when not typed. At most one can be set, since the options exclude each other.
  o.frames =
      check.integer<int64_t>(raw.framesOpt, raw.frames, 1, std::numeric_limits<int64_t>::max());
  o.seconds = check.seconds(raw.secondsOpt, raw.seconds, false);
  if (auto seed =
          check.integer<uint32_t>(raw.seedOpt, raw.seed, 0, std::numeric_limits<uint32_t>::max())) {
    // seedGiven separates a typed seed of 0 from no seed at all, which o.seed alone could not
    // show.
    o.seed = *seed;
    o.seedGiven = true;
  }
  // Zero is allowed here, unlike for --seconds: a screenshot at time 0 is a valid request, a run
  // of no length is not. Frames, in contrast, are accepted from 1.
  if (auto at = check.seconds(raw.atOpt, raw.at, true)) o.screenshotAt = *at;
  if (auto frame = check.integer<int64_t>(raw.atFrameOpt, raw.atFrame, 1,
                                          std::numeric_limits<int64_t>::max()))
    o.screenshotFrame = *frame;
  if (auto levels =
          check.integer<int>(raw.levelsOpt, raw.levels, 1, std::numeric_limits<int>::max()))
    o.botLevels = *levels;
  if (auto threads = check.integer<int>(raw.threadsOpt, raw.threads, 1, 64))
    o.workerThreads = *threads;
  check.notEmpty(raw.dataDirOpt, raw.dataDir, "a folder");
  check.notEmpty(raw.contentDirOpt, raw.contentDir, "a folder");
  check.notEmpty(raw.sceneOpt, raw.scene, "a scene name");
  check.writableFile(raw.reportOpt, raw.report);
  check.writableFile(raw.screenshotOpt, raw.screenshot);
  if (raw.promoUrlOpt->count() && !engine::isHttpUrl(raw.promoUrl))
    check.fail("--promo-url", raw.promoUrl, "is not an http or https address");
  o.promoUrl = raw.promoUrl;
  std::error_code ec;
  // A missing path and a folder both count as "not a file"; the error code keeps a failed lookup
  // from throwing.
  if (raw.inputScriptOpt->count() && !fs::is_regular_file(raw.inputScript, ec))
    check.fail("--input-script", raw.inputScript, "is not a file");
  o.inputScript = raw.inputScript;
  // A data folder that does not exist yet passes; only an existing path of another kind is
  // refused.
  if (!raw.dataDir.empty() && fs::exists(raw.dataDir, ec) && !fs::is_directory(raw.dataDir, ec))
    check.fail("--data-dir", raw.dataDir, "is a file, not a folder");
  o.scene = raw.scene;
  o.screenshot = raw.screenshot;
  o.report = raw.report;
  // CLI11 has let through only "yes" and "no", so anything but "yes" here is a "no".
  o.botRevive = raw.revive == "yes";
  o.botShop = raw.shop == "yes";
  checkWindowSize(check, raw, o);
  checkAdOptions(check, raw, o);
}

// ---- phone stand-ins: a simulated notch and the mouse as a finger ------------------------------

// Largest inset accepted, in pixels (a phone's notch is under 200).
constexpr int kMaxInsetPixels = 4096;

// Filled by reference during the parse like RawOptions, so it has to outlive the parse as well.
struct PhoneOptions {
  std::string safeArea;
  CLI::Option* safeAreaOpt{};
  CLI::Option* mouseTouchOpt{};
};

void describePhoneOptions(CLI::App& cli, RunOptions& o, PhoneOptions& raw) {
  raw.safeAreaOpt = cli.add_option("--safe-area", raw.safeArea,
                                   "Simulate a notch and system bars: insets in pixels from the "
                                   "left, top, right and bottom edges that the interface keeps "
                                   "clear of (drawn black)")
                        ->type_name("L,T,R,B");
  raw.mouseTouchOpt = cli.add_flag("--mouse-touch", o.mouseAsTouch,
                                   "The mouse's left button acts as a finger on a touch screen");
}

// "L,T,R,B": four whole numbers of pixels.
void checkPhoneOptions(Checker& check, const PhoneOptions& raw, RunOptions& o) {
  // Compares two options, so it can only be decided after the whole line is read; --headless may
  // come after --mouse-touch.
  if (raw.mouseTouchOpt->count() && o.headless)
    check.fail("--mouse-touch", "needs the window (drop --headless)");
  if (raw.safeAreaOpt->count() == 0) return;
  int v[4] = {};
  const char* p = raw.safeArea.data();
  const char* end = p + raw.safeArea.size();
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) {
    const auto [next, ec] = std::from_chars(p, end, v[i]);
    // For "96,0,48,32" the first three numbers must each stop at a comma and the fourth at the end
    // of the text. "96,0,48" fails at the third, where no comma follows, and a fifth number fails
    // because the fourth does not end the text. next is compared with end before it is read.
    ok = ec == std::errc() && next != p && v[i] >= 0 && v[i] <= kMaxInsetPixels &&
         (i == 3 ? next == end : next != end && *next == ',');
    // Steps over the comma after the first three numbers. After a failure the loop condition ends
    // the loop before p is used again.
    p = next + (i < 3 ? 1 : 0);
  }
  if (!ok) {
    check.fail("--safe-area", raw.safeArea,
               fmt::format("expected four whole numbers of pixels from 0 to {}, "
                           "left,top,right,bottom (such as 96,0,48,32)",
                           kMaxInsetPixels));
    return;
  }
  o.safeAreaInsets = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                      static_cast<float>(v[3])};
}

// ---- the gun in hand for testing and demos ------------------------------------------------------

// Gun indices the option accepts: the inventory's slots (a gun without a hand-held weapon of its
// own falls back to the first slot that has one, with a warning in the log).
constexpr int32_t kMaxGunIndex = 63;

struct GunOptions {
  std::string gun;
  CLI::Option* gunOpt{};
};

void describeGunOptions(CLI::App& cli, GunOptions& raw) {
  raw.gunOpt = cli.add_option("--gun", raw.gun,
                              "Start every level with gun index K in hand, bought or not (0 is "
                              "the first gun of the menu's strip)")
                   ->type_name("K");
}

void checkGunOptions(Checker& check, const GunOptions& raw, RunOptions& o) {
  // Stays empty when the option is left out, so index 0 can mean the first gun and not "no
  // choice".
  o.gun = check.integer<int32_t>(raw.gunOpt, raw.gun, 0, kMaxGunIndex);
}

// CLI11 wants the arguments without the program's name, last first.
std::vector<std::string> argumentsOf(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Runs from the last argument down to index 1, so "lastconvoy --seed 7" becomes {"7", "--seed"}.
  // A null argv gives an empty list and a null entry an empty string, as std::string must not be
  // built from a null pointer.
  for (int i = argc - 1; i >= 1 && argv; --i) args.emplace_back(argv[i] ? argv[i] : "");
  return args;
}

}  // namespace

// Gives back a ParsedCommand to run, or the exit code to leave with: 0 after help or version, 2
// for a usage error, 1 when no content folder can be found. It starts no command itself.
ParseResult parseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
  CLI::App cli{"Last Convoy: survive the waves on the road.", "lastconvoy"};
  // Replaces CLI11's own wording so that its errors take the same one-line form as those of
  // Checker.
  cli.failure_message([](const CLI::App*, const CLI::Error& e) {
    return fmt::format("lastconvoy: {} (--help lists the options)\n", e.what());
  });
  ParsedCommand command;
  // Refers into `command`, so what the parse and the checks write is already in the result
  // returned at the end.
  RunOptions& o = command.options;
  RawOptions raw;
  describeOptions(cli, o, raw);
  PhoneOptions phone;
  describePhoneOptions(cli, o, phone);
  GunOptions gun;
  describeGunOptions(cli, gun);
  try {
    std::vector<std::string> args = argumentsOf(argc, argv);
    // CLI11 reports help and version as exceptions too. Past this block the line has parsed
    // completely and the raw fields and counts can be read.
    cli.parse(args);
  } catch (const CLI::ParseError& e) {
    // Help and version exit 0; every usage error exits 2, whichever check of CLI11 found it.
    return cli.exit(e, out, err) == 0 ? 0 : 2;
  }
  Checker check(err);
  checkOptions(check, raw, o);
  checkPhoneOptions(check, phone, o);
  checkGunOptions(check, gun, o);
  // One test is enough for all three groups of checks, because they share the checker and its
  // failure flag.
  if (check.failed()) return 2;
  command.prefs = raw.prefs;
  // "content" needs no case of its own, since it cannot be parsed without its check subcommand.
  command.kind = raw.prefsCmd->parsed()   ? CommandKind::Prefs
                 : raw.checkCmd->parsed() ? CommandKind::ContentCheck
                                          : CommandKind::Game;
  if (!o.screenshot.empty() && o.headless) {
    err << "lastconvoy: --screenshot needs the window (drop --headless)\n";
    return 2;
  }
  o.dataDir = raw.dataDir.empty() ? engine::defaultDataDirectory() : fs::path(raw.dataDir);
  // A typed folder wins over the search. The prefs command works on saved progress alone, so it
  // goes on with contentDir unset when nothing is found, whereas the game and the content check
  // stop here.
  if (!raw.contentDir.empty()) {
    o.contentDir = raw.contentDir;
  } else if (auto found = findContentDirectory()) {
    o.contentDir = *found;
  } else if (command.kind != CommandKind::Prefs) {
    err << "lastconvoy: cannot find the content folder; pass --content-dir\n";
    return 1;
  }
  if (command.kind == CommandKind::Prefs) {
    const PrefsArguments& p = command.prefs;
    if ((p.action == "get" || p.action == "set") && p.key.empty()) {
      err << fmt::format("lastconvoy prefs {}: a KEY is required\n", p.action);
      return 2;
    }
    // Asks whether a value was typed instead of whether it is empty, so that a missing value and
    // an empty text are not confused.
    if (p.action == "set" && raw.prefsCmd->count("value") == 0) {
      err << "lastconvoy prefs set: a VALUE is required\n";
      return 2;
    }
  }
  return command;
}

int run(int argc, char** argv) {
  ParseResult parsed = parseCommandLine(argc, argv, std::cout, std::cerr);
  // Covers help and version as well as errors: with a code there is no command to run. The
  // reference taken next points into `parsed`, which therefore lives until the command returns.
  if (const int* code = std::get_if<int>(&parsed)) return *code;
  const ParsedCommand& c = std::get<ParsedCommand>(parsed);
  switch (c.kind) {
    case CommandKind::Prefs:
      return prefsCommand(c.options.dataDir, c.prefs.action, c.prefs.key, c.prefs.value,
                          c.prefs.type, std::cout, std::cerr);
    case CommandKind::ContentCheck: return contentCheckCommand(c.options.contentDir, std::cout);
    case CommandKind::Game: return runGame(c.options);
  }
  // Reached only if kind holds none of the three named values. The switch has no default, so a
  // compiler that warns about unhandled enumerators can point out a new kind.
  return 2;
}

}  // namespace app
