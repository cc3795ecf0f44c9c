// Fuzzes what the promotion panel takes from the network: the descriptor document and the icons.
// The first byte picks the parser: even for the descriptor, odd for an icon (PNG header check,
// then decoding within the panel's limits).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/render/runtime_pictures.h"
#include "game/promo/self_cross_promotion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  if (data[0] % 2 == 0) {
    using Handler = game::SelfCrossPromotionHandler;
    if (auto desc = Handler::parseDescriptor(bytes, error))
      for (const auto& item : desc->Items) (void)item.text();
    return 0;
  }
  const engine::PictureLimits limits{game::SelfCrossPromotionHandler::kMaxIconBytes,
                                     game::SelfCrossPromotionHandler::kMaxIconSide,
                                     game::SelfCrossPromotionHandler::kMaxIconSide};
  int width = 0, height = 0;
  if (!engine::checkPng(bytes, limits, width, height, error)) return 0;
  engine::PixelImage image;
  (void)engine::decodePng(bytes, limits, image, error);
  return 0;
}
