/*
 * Requests a native ad and lays it out on a panel. Enabling the component hides the panel and
 * sends a request unless one is in progress. The answer's callback stores the content and raises a
 * flag; the next update sees the flag, takes the ad over as the displayed one and fills in the
 * widgets.
 */
#include "game/ads/native_ads.h"

#include <fmt/format.h>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "game/ads/ad_settings.h"

namespace game {

LC_DEFINE_CLASS(Native_AdsController)

void Native_AdsController::describe(engine::ClassBuilder<Native_AdsController>& b) {
  using N = Native_AdsController;
  b.field("iconTexture", &N::iconTexture)
      .field("mainImage", &N::mainImage)
      .field("headline", &N::headline)
      .field("installButton", &N::installButton)
      .field("text_btn", &N::text_btn)
      .field("adChoice", &N::adChoice)
      .field("mainBodyText", &N::mainBodyText)
      .field("imageObjs", &N::imageObjs)
      .maxCount(64)
      .field("nativePanel", &N::nativePanel);
}

void Native_AdsController::onEnable() {
  if (engine::GameObject* p = nativePanel.get()) p->setActive(false);
  if (adStatus_ != AdStatus::Progress) RequestNativeAd();  // one request at a time
}

void Native_AdsController::RequestNativeAd() {
  engine::AdMobClient& admob = engine::Ads::of(world()).admob();
  if (nativeAd_.id) admob.destroyNative(nativeAd_.id);
  nativeAd_ = {};
  adStatus_ = AdStatus::Progress;
  ++requests_;
  // The component may be destroyed before the answer comes, so the callbacks hold a reference they
  // can test instead of a bare pointer.
  engine::Ref<Native_AdsController> self = this;
  // Filled in below, before any answer can arrive (answers come on a later frame).
  auto id = std::make_shared<engine::AdId>(0);
  // The id is known only once this call returns, yet both callbacks need it, so they share a slot
  // that is filled in afterwards.
  loading_ = admob.loadNative(
      world().service<AdSettings>().nativeAdsID, engine::AdRequest{},
      [self, id](const engine::NativeAdContent& content) {
        Native_AdsController* n = self.get();
        // Answers to a replaced request are ignored: if request 5 was followed by 6, loading_ is 6
        // and the answer for 5 stops here.
        if (!n || *id != n->loading_) return;
        n->adStatus_ = AdStatus::Loaded;
        n->nativeAd_ = {*id, content};
        n->unifiedNativeAdLoaded_ = true;
      },
      [self, id](const std::string& message) {
        Native_AdsController* n = self.get();
        if (!n || *id != n->loading_) return;
        n->adStatus_ = AdStatus::Failed;
        n->world().log().info(fmt::format("native ad failed to load: {}", message));
      });
  *id = loading_;
}

void Native_AdsController::onUpdate() {
  if (!unifiedNativeAdLoaded_) return;
  // Lowered before the layout, so each answer is laid out once and not on every frame.
  unifiedNativeAdLoaded_ = false;
  engine::AdMobClient& admob = engine::Ads::of(world()).admob();
  if (newNativeAd_.id && newNativeAd_.id != nativeAd_.id) admob.destroyNative(newNativeAd_.id);
  newNativeAd_ = nativeAd_;
  show();
}

void Native_AdsController::show() {
  const engine::NativeAdContent& ad = newNativeAd_.content;
  // Without a picture in the ad, the image keeps the texture it had.
  if (engine::RawImage* image = mainImage.get(); image && !ad.images.empty())
    image->texture = ad.images.front();
  if (engine::Text* t = headline.get()) t->text = ad.headline;
  if (engine::Text* t = text_btn.get()) {
    t->text = ad.callToAction;
    // The click target is the object around the label, not the label itself; a label without a
    // parent registers none.
    if (engine::Transform* parent = t->transform().parent())
      engine::Ads::of(world()).admob().registerCallToAction(newNativeAd_.id, parent->gameObject());
  }
  if (engine::RawImage* logo = adChoice.get()) logo->texture = ad.adChoicesLogo;
  if (engine::Text* t = mainBodyText.get()) t->text = ad.body;
  // Activated last, so the panel appears with its content already in place.
  if (engine::GameObject* p = nativePanel.get()) p->setActive(true);
}

void Native_AdsController::onDestroy() {
  engine::AdMobClient& admob = engine::Ads::of(world()).admob();
  if (newNativeAd_.id) admob.destroyNative(newNativeAd_.id);
  // After a layout both records hold the same id; the comparison keeps that ad from being
  // destroyed twice.
  if (nativeAd_.id && nativeAd_.id != newNativeAd_.id) admob.destroyNative(nativeAd_.id);
}

}  // namespace game
