// Native_AdsController: a panel that lays out a native ad of the first network (its picture,
// headline, call to action, choices logo and body), one request at a time.
#pragma once

#include <string>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"

namespace engine {
class RawImage;
class Text;
}  // namespace engine

namespace game {

class Native_AdsController final : public engine::Component {
  LC_COMPONENT(Native_AdsController)

 public:
  enum class AdStatus : int32_t { FirstCall = 0, Loaded = 1, Progress = 2, Failed = 3 };
  static void describe(engine::ClassBuilder<Native_AdsController>& b);
  void onEnable() override;
  void onUpdate() override;
  void onDestroy() override;

  /// Asks for a native ad (the previous one received is dropped).
  void RequestNativeAd();

  engine::Ref<engine::RawImage> iconTexture;  // not touched by the code
  engine::Ref<engine::RawImage> mainImage;
  engine::Ref<engine::Text> headline;
  engine::Ref<engine::GameObject> installButton;  // not touched by the code
  engine::Ref<engine::Text> text_btn;
  engine::Ref<engine::RawImage> adChoice;
  engine::Ref<engine::Text> mainBodyText;
  std::vector<engine::Ref<engine::GameObject>> imageObjs;  // not used
  engine::Ref<engine::GameObject> nativePanel;

  AdStatus adStatus() const { return adStatus_; }
  int32_t requestsSent() const { return requests_; }
  bool unifiedNativeAdLoaded() const { return unifiedNativeAdLoaded_; }

 private:
  struct Received {
    engine::AdId id = 0;
    engine::NativeAdContent content;
  };
  void show();
  AdStatus adStatus_ = AdStatus::FirstCall;
  bool unifiedNativeAdLoaded_ = false;
  Received nativeAd_, newNativeAd_;
  engine::AdId loading_ = 0;
  int32_t requests_ = 0;
};

}  // namespace game
