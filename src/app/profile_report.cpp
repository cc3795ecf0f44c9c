/*
 * Turns a profiler breakdown into JSON, one entry per row in the breakdown's own order, with times
 * given in milliseconds.
 */
#include "app/profile_report.h"

namespace app {

nlohmann::json profileJson(const engine::ProfileBreakdown& b) {
  nlohmann::json steps = nlohmann::json::array();
  // A breakdown with no frames counts as one, which keeps callsPerFrame from dividing by zero.
  const double frames = b.frames > 0 ? static_cast<double>(b.frames) : 1.0;
  for (const engine::ProfileRow& r : b.rows)
    steps.push_back({{"step", r.path},
                     {"msPerFrame", b.msPerFrame(r.figures.totalNs)},
                     {"selfMsPerFrame", b.msPerFrame(r.selfNs)},
                     {"maxMs", static_cast<double>(r.figures.maxNs) / 1e6},
                     {"callsPerFrame", static_cast<double>(r.figures.count) / frames}});
  return {{"frames", b.frames}, {"steps", steps}};
}

}  // namespace app
