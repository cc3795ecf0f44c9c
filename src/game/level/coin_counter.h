// CoinCounter: the count-up shared by every coin counter of a level's end (the result panels'
// single and triple rewards and the HUD's balance after a reward is taken). A routine runs it as
//
//   for (CoinCounter count(label, target); count.step();)
//     co_await engine::waitSeconds(CoinCounter::kStepSeconds);
//
// which shows 0, then steps of a tenth of the target (at least 1) while below it, and ends by
// showing the target. The count runs in 64 bits, so a target at the 32-bit limit ends too.
#pragma once

#include <cstdint>

#include "engine/scene/handle.h"

namespace engine {
class Text;
}

namespace game {

class CoinCounter {
 public:
  static constexpr float kStepSeconds = 0.05f;

  /// A count towards `target` on `label` (a missing label shows nothing, the count still runs).
  CoinCounter(engine::Ref<engine::Text> label, int32_t target) : label_(label), target_(target) {}
  /// Shows the next value. True while the count goes on (the caller waits kStepSeconds before
  /// the next step); false once the target itself is shown.
  bool step();
  /// The step towards `target`: a tenth of it, but at least 1 so the count always arrives.
  static int32_t stepOf(int32_t target) { return target / 10 > 0 ? target / 10 : 1; }

 private:
  engine::Ref<engine::Text> label_;
  int32_t target_;
  int64_t next_ = 0;
  bool done_ = false;
};

}  // namespace game
