// The frame profiler's overlay: the last second's breakdown as a panel of bars and numbers in
// the top-left corner, drawn over the interface (F3 in the window).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/render/render.h"

namespace engine {

namespace {

// Turns a profile breakdown into a flat list of interface draws and keeps no state between calls.
// The list starts with the panel background and the header, followed by each shown row's name, bar
// track, filled bar and figures, so that backgrounds come before what lies on them. Layout sizes
// derive from one scale factor taken from the screen height.
constexpr float kBudgetMs = 1000.0f / 60.0f;  // a full bar: the time of one frame at 60 Hz
constexpr size_t kMaxRows = 40;
constexpr double kHideBelowMs = 0.005;

UiDraw quad(const PixelRect& r, const Color& c) {
  UiDraw d;
  d.rect = r;
  d.color = c;
  return d;
}

UiDraw label(std::string text, const PixelRect& r, int size, const Color& c, TextAlign anchor) {
  UiDraw d;
  d.kind = UiDraw::Kind::Text;
  d.rect = r;
  d.color = c;
  d.text = std::move(text);
  d.fontSize = size;
  d.anchor = anchor;
  return d;
}

// Colours repeat after the last one, so depth 5 looks like depth 0.
Color barColor(int depth) {
  static constexpr Color kColors[] = {{0.95f, 0.55f, 0.20f, 0.9f},
                                      {0.35f, 0.75f, 0.95f, 0.9f},
                                      {0.45f, 0.90f, 0.45f, 0.9f},
                                      {0.90f, 0.80f, 0.30f, 0.9f},
                                      {0.80f, 0.50f, 0.90f, 0.9f}};
  return kColors[static_cast<size_t>(depth) % std::size(kColors)];
}

}  // namespace

std::vector<UiDraw> profilerOverlayDraws(const ProfileBreakdown& b, int screenWidth,
                                         int screenHeight) {
  std::vector<UiDraw> out;
  if (screenWidth <= 0 || screenHeight <= 0) return out;
  // Sized for a 720-pixel-high screen and scaled with it, so it reads the same on a phone.
  const float s = std::clamp(static_cast<float>(screenHeight) / 720.0f, 0.5f, 4.0f);
  const float rowHeight = 15 * s, margin = 8 * s, nameWidth = 190 * s, barWidth = 170 * s,
              numberWidth = 150 * s;
  const int fontSize = std::max(6, static_cast<int>(std::lround(12 * s)));
  // Points into b.rows, which must stay unchanged during the call; the labels take their own
  // copies of the names.
  std::vector<const ProfileRow*> shown;
  // Past the limit, later rows are dropped in the breakdown's order, whatever they cost.
  for (const ProfileRow& r : b.rows)
    if (shown.size() < kMaxRows && b.msPerFrame(r.figures.totalNs) >= kHideBelowMs)
      shown.push_back(&r);
  const float width = std::min(static_cast<float>(screenWidth) - 2 * margin,
                               nameWidth + barWidth + numberWidth + 3 * margin);
  // The extra row is the header: ten rows at scale 1 make 15 * 11 + 16 = 181 pixels.
  const float height = rowHeight * static_cast<float>(shown.size() + 1) + 2 * margin;
  const float top = static_cast<float>(screenHeight) - margin;  // the origin is bottom-left
  out.push_back(quad({margin, top - height, width, height}, {0.02f, 0.02f, 0.05f, 0.85f}));

  const Color text{0.92f, 0.92f, 0.92f, 1};
  const float left = 2 * margin;
  // The bottom edge of the current row, lowered by one row height before each is drawn.
  float y = top - margin - rowHeight;
  const ProfileRow* frame = b.find("frame");
  const double frameMs = frame ? b.msPerFrame(frame->figures.totalNs) : 0.0;
  const std::string header =
      b.frames > 0 ? fmt::format("{} frames in {:.2f} s, {:.2f} ms per frame  (F3)", b.frames,
                                 static_cast<double>(b.periodNs) / 1e9, frameMs)
                   : std::string("frame profiler: measuring...  (F3)");
  out.push_back(label(header, {left, y, width - 2 * margin, rowHeight}, fontSize, text,
                      TextAlign::MiddleLeft));
  for (const ProfileRow* r : shown) {
    y -= rowHeight;
    const double ms = b.msPerFrame(r->figures.totalNs);
    // The indent is taken out of the name's width, so bars line up at every depth.
    const float indent = 8 * s * static_cast<float>(r->depth);
    out.push_back(label(r->name, {left + indent, y, nameWidth - indent, rowHeight}, fontSize, text,
                        TextAlign::MiddleLeft));
    const float barLeft = left + nameWidth + margin;
    out.push_back(quad({barLeft, y + 2 * s, barWidth, rowHeight - 4 * s}, {1, 1, 1, 0.08f}));
    // At scale 1, 8.33 ms fills about 85 of the 170 pixels. Anything over the budget stops at a
    // full bar, and only the number shows the excess.
    const float filled = barWidth * std::min(1.0f, static_cast<float>(ms) / kBudgetMs);
    if (filled > 0.5f)
      out.push_back(quad({barLeft, y + 2 * s, filled, rowHeight - 4 * s}, barColor(r->depth)));
    out.push_back(
        label(fmt::format("{:.3f} ms  max {:.2f}", ms, static_cast<double>(r->figures.maxNs) / 1e6),
              {barLeft + barWidth + margin, y, numberWidth, rowHeight}, fontSize, text,
              TextAlign::MiddleLeft));
  }
  return out;
}

}  // namespace engine
