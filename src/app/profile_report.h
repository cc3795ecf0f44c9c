// The frame profiler's figures as the executable hands them out: the --stats table and the
// report's per-step section.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/core/profiler.h"

namespace app {

/// Per step of the frame: its path, milliseconds per frame (with and without the steps inside
/// it), its longest single time and its entries per frame. Figures of the machine: they belong
/// in the report's "wallClock" section.
nlohmann::json profileJson(const engine::ProfileBreakdown& b);

}  // namespace app
