// Fuzzes the content loader: the input is one content file, loaded as a scene, a template and a
// data asset of a library that has the game's real class registry (so every field codec can be
// reached), then checked as `lastconvoy content check` does, then instantiated and run for a
// few frames as the game would.
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "engine/audio/audio.h"
#include "engine/content/content_library.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/reflect/class_info.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"
#include "game/register.h"

namespace {

// The fuzzed file's names in the library; the fuzzer may refer to them ("template:fuzz/Template",
// "asset:fuzz/Asset") from inside the file itself.
constexpr const char* kScene = "Fuzz";
constexpr const char* kSceneFile = "scenes/Fuzz.json";
constexpr const char* kTemplate = "fuzz/Template";
constexpr const char* kTemplateFile = "templates/fuzz/Template.json";
constexpr const char* kAssetFile = "assets/fuzz/Asset.json";
constexpr int kFrames = 3;

struct Setup {
  engine::ClassRegistry registry;  // built once: class descriptions never change afterwards
  std::string buildJson;           // the shipped build list and layers, with the fuzzed scene
};

// The shipped build.json with "Fuzz" added, so layer names and scene switches by name or index
// behave as in the game (the other scenes have no file here: a load of one fails, as it should).
std::string makeBuildJson() {
  std::ifstream in(std::string(LC_FUZZ_CONTENT_DIR) + "/build.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (!doc.is_object() || !doc["scenes"].is_array()) {
    fmt::print(stderr, "content_fuzz: cannot read {}/build.json\n", LC_FUZZ_CONTENT_DIR);
    std::abort();
  }
  doc["scenes"].push_back(kScene);
  return doc.dump();
}

const Setup& setup() {
  static const Setup s = [] {
    Setup made;
    game::registerClasses(made.registry);
    made.buildJson = makeBuildJson();
    return made;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)setup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setup& s = setup();
  const std::string text(reinterpret_cast<const char*>(data), size);
  engine::Log log;
  log.clearSinks();  // thousands of runs a second: the problems themselves are not the point
  engine::FixedClock clock;
  engine::World world(engine::WorldServices{&log, nullptr, &clock, 1});
  // A folder that does not exist: only the files given below are seen.
  auto library = std::make_shared<engine::ContentLibrary>(world, s.registry,
                                                          "/nonexistent-lastconvoy-fuzz-content");
  world.setService(library);
  library->addFile("build.json", s.buildJson);
  library->addFile(kSceneFile, text);
  library->addFile(kTemplateFile, text);
  library->addFile(kAssetFile, text);
  game::addContentChecks(*library);
  engine::AudioSystem::create(world, {engine::AudioDeviceMode::None});
  (void)library->checkAll();

  // What loaded comes to life: the template as an instance, the scene as the game loads one.
  if (engine::GameObject* t = library->templateRoot(kTemplate)) (void)world.instantiate(*t);
  if (world.scenes().loadScene(kScene)) engine::WorldInternal::performPendingLoads(world.scenes());
  for (int i = 0; i < kFrames; ++i) world.runFrame(1.0f / 30.0f);
  return 0;
}
