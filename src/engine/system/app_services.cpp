#include "engine/system/app_services.h"

#include <SDL.h>
#include <fmt/format.h>

namespace engine {

namespace {

// What a world has when nobody installed its services.
class NoAppServices final : public AppServices {
 public:
  explicit NoAppServices(Log& log) : log_(log) {}
  bool openUrl(std::string_view url) override {
    log_.info(fmt::format("app: no browser here; not opening {}", url));
    return false;
  }
  std::filesystem::path persistentDataPath() const override { return {}; }

 private:
  Log& log_;
};

struct AppServicesSlot {
  std::shared_ptr<AppServices> services;
};

}  // namespace

AppServices& AppServices::of(World& world) {
  AppServicesSlot& slot = world.service<AppServicesSlot>();
  if (!slot.services) slot.services = std::make_shared<NoAppServices>(world.log());
  return *slot.services;
}

void AppServices::install(World& world, std::shared_ptr<AppServices> services) {
  world.service<AppServicesSlot>().services = std::move(services);
}

DesktopAppServices::DesktopAppServices(Log& log, std::filesystem::path dataFolder, bool openBrowser)
    : log_(log), dataFolder_(std::move(dataFolder)), openBrowser_(openBrowser) {}

bool DesktopAppServices::openUrl(std::string_view url) {
  if (!openBrowser_) {
    log_.info(fmt::format("app: headless, not opening {}", url));
    return true;
  }
  // A string_view need not end in a null character, which SDL_OpenURL's C string requires, hence
  // the copy.
  const std::string text(url);
  if (SDL_OpenURL(text.c_str()) != 0) {
    log_.error(fmt::format("app: cannot open {}: {}", text, SDL_GetError()));
    return false;
  }
  log_.info(fmt::format("app: opened {}", text));
  return true;
}

}  // namespace engine
