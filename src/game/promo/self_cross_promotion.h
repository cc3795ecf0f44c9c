// SelfCrossPromotionHandler: the menu's promotion panel. It shows one of the publisher's other
// games, picked at random, with its icon, and its buttons open that game's store page. The list
// of games comes from a JSON descriptor downloaded once per run from `configFileUrl`; the
// descriptor and the icons are cached in the persistent data folder
// ("Morvane_SelfCrossPromo.json", "SelfCrossPromo_<i>.png"), so the panel works offline after
// one successful download, and the cache is replaced only by a descriptor of a higher version.
// Everything runs in timed routines; downloads are awaited frame by frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/routine_result.h"

namespace engine {
class Button;
class Image;
class Log;
}  // namespace engine

namespace game {

/// What the promotion keeps for the whole run (the server is asked once per run), and the
/// command line's descriptor address, which overrides the designer's.
struct CrossPromotionSession {
  bool updatesChecked = false;
  std::string descriptorUrl;
};

class SelfCrossPromotionHandler final : public engine::Component {
  LC_COMPONENT(SelfCrossPromotionHandler)

 public:
  static constexpr std::string_view kVersionKey = "Version";
  static constexpr std::string_view kAppsListKey = "AppsList";
  static constexpr std::string_view kPlatformKey = "-Android";
  static constexpr std::string_view kDescriptorFile = "Morvane_SelfCrossPromo.json";
  // Limits of what a download may bring.
  static constexpr size_t kMaxDescriptorBytes = 1u << 20;
  static constexpr size_t kMaxIconBytes = 4u << 20;
  static constexpr int kMaxIconSide = 1024;
  static constexpr int kMaxApps = 64;
  static constexpr int kMaxRedirects = 3;

  struct AppItem {
    std::string AppTitle, IconUrl, Id;
    /// "Title: <AppTitle>, icon url: <IconUrl>, id: <Id>"
    std::string text() const;
    void debugPrint(engine::Log& log) const;
  };
  struct CrossPromoDescriptor {
    int32_t AppsCount = 0;
    int32_t Version = 0;
    std::vector<AppItem> Items;
    /// "Version: <Version>, AppsCount: <AppsCount>"
    std::string text() const;
    void debugPrint(engine::Log& log) const;
  };

  /// Reads a descriptor document; nullopt with `error` naming the key when it is not one.
  static std::optional<CrossPromoDescriptor> parseDescriptor(std::string_view text,
                                                             std::string& error);
  /// "SelfCrossPromo_<index>.png"
  static std::string iconFileName(int32_t index);

  static void describe(engine::ClassBuilder<SelfCrossPromotionHandler>& b);
  void onStart() override;
  void onDestroy() override;

  /// The store page of the game `appId`: storePageUrl with the identifier as its "id" query
  /// parameter, URL-encoded.
  std::string storePageAddress(std::string_view appId) const;
  /// Opens the store page of the chosen game (what both buttons do); nothing before a game was
  /// chosen.
  void OpenStorePage();
  /// The descriptor in use: from the cache or the last accepted download.
  const std::optional<CrossPromoDescriptor>& currentDescriptor() const { return _currentDesc; }
  const std::filesystem::path& dataPath() const { return dataPath_; }

  // Designer data.
  bool logOn = true;
  std::string configFileUrl;
  std::string storePageUrl;
  std::string ownApplicationId;       // this game's own identifier in the store
  float downloadTimeoutSeconds = 15;  // a transfer that has not finished by then fails
  engine::Ref<engine::Image> PromoImage;
  engine::Ref<engine::Button> PlayBtn;
  engine::Ref<engine::Button> OkBtn;
  engine::Ref<engine::GameObject> closeBtn;

  // The chosen game.
  int32_t randomNumberofApps = 0;
  std::string id;

 private:
  engine::Routine checkForUpdates();
  engine::Routine updateMoreAppsPage(std::string text);
  engine::Routine updateUI(bool forceReplace);
  engine::ResultRoutine<bool> downloadImage(int32_t index, std::string url);
  std::optional<CrossPromoDescriptor> parse(std::string_view text, std::string_view source);
  void showChosenGame();
  void showIcon(int32_t index);
  void deleteIconsFrom(int32_t count);
  std::filesystem::path descriptorPath() const;
  std::filesystem::path iconPath(int32_t index) const;
  CrossPromotionSession& session();

  std::optional<CrossPromoDescriptor> _currentDesc;
  std::filesystem::path dataPath_;
  bool cacheBroken_ = false;   // a cached descriptor exists but does not parse
  bool actionsAdded_ = false;  // the buttons carry their one click action
  std::string picture_;        // the runtime picture shown by PromoImage
};

}  // namespace game
