#include "game/level/coin_counter.h"

#include <fmt/format.h>

#include "engine/ui/ui.h"

namespace game {

bool CoinCounter::step() {
  if (done_) return false;
  const bool below = next_ < target_;
  if (engine::Text* t = label_.get()) t->text = fmt::format("{}", below ? next_ : target_);
  if (!below) {
    done_ = true;
    return false;
  }
  next_ += stepOf(target_);  // at most INT32_MAX + INT32_MAX / 10: no overflow in 64 bits
  return true;
}

}  // namespace game
