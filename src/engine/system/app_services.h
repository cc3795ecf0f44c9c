// Application services of the device: opening a web address in the system's browser and the
// folder the application keeps its files in between runs. Whoever runs the world installs them
// (the desktop's below, or a test's recording fake); a world without them opens nothing and has
// no folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/world.h"

namespace engine {

class AppServices {
 public:
  virtual ~AppServices() = default;
  /// Hands `url` to the system's opener (never through a shell); false when it could not.
  virtual bool openUrl(std::string_view url) = 0;
  /// The folder for files kept between runs (caches, downloads); empty when there is none.
  virtual std::filesystem::path persistentDataPath() const = 0;

  /// The world's services: the installed ones, or a stand-in that logs each address it is asked
  /// to open and has no folder.
  static AppServices& of(World& world);
  static void install(World& world, std::shared_ptr<AppServices> services);
};

/// The desktop's services: addresses go to SDL_OpenURL (the desktop's opener, started without a
/// shell), or only to the log when `openBrowser` is off (headless runs).
class DesktopAppServices final : public AppServices {
 public:
  DesktopAppServices(Log& log, std::filesystem::path dataFolder, bool openBrowser);
  bool openUrl(std::string_view url) override;
  std::filesystem::path persistentDataPath() const override { return dataFolder_; }

 private:
  Log& log_;
  std::filesystem::path dataFolder_;
  bool openBrowser_;
};

}  // namespace engine
