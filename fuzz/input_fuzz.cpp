// Fuzzes the input files: the input is read as a bindings file (also over itself, as a player's
// copy over the defaults) and as a scripted-input file. One text may hold "bindings", "axes" and
// "steps" together, so the script then drives the bindings it brings for a few frames and every
// bound name is read back, as the game's input would.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/scene/world.h"

namespace {

constexpr int kFrames = 8;

void readBack(const engine::Input& input) {
  for (const engine::Binding& b : input.bindings().bindings()) {
    (void)input.getButton(b.name);
    (void)input.getButtonDown(b.name);
    (void)input.getAxis(b.name);
    (void)input.getAxisRaw(b.name);
  }
  for (const auto& [name, settings] : input.bindings().allAxisSettings()) (void)input.getAxis(name);
  for (int i = 0; i < input.touchCount(); ++i) (void)input.getTouch(i);
  (void)input.mousePosition();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<engine::InputFileError> errors;
  engine::BindingTable defaults;
  if (!defaults.parse(text, "input/bindings.json", errors)) {
    // Not a bindings object, so not a script either (both are JSON objects): just the errors.
    (void)engine::ScriptedInput::fromJson(text, "script.json", errors);
    return 0;
  }
  engine::BindingTable player;
  if (player.parse(text, "bindings.json", errors)) defaults.overrideWith(player);
  for (const engine::InputFileError& e : errors) (void)e.text();

  engine::Log log;
  log.clearSinks();
  engine::FixedClock clock;
  engine::World world(engine::WorldServices{&log, nullptr, &clock, 1});
  engine::Input& input = engine::Input::of(world);
  input.setBindings(std::move(defaults));
  if (auto script = engine::ScriptedInput::fromJson(text, "script.json", errors))
    input.addSource(std::make_unique<engine::ScriptedInput>(std::move(*script)));
  for (int i = 0; i < kFrames; ++i) {
    world.runFrame(1.0f / 30.0f);
    readBack(input);
  }
  return 0;
}
