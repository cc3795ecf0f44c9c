// The interface's draws: the ui module's canvases (sorting order), and their images, raw images
// and texts in draw order (parents before children, siblings in order), with button tints.
#include <algorithm>
#include <cmath>

#include "engine/render/render.h"

#if __has_include("engine/ui/ui.h")
#include "engine/ui/ui.h"
// Chooses the real bodies below; without the header both functions still exist, with empty bodies,
// so callers need no switch of their own.
#define LC_RENDER_HAS_UI 1
#endif

namespace engine {

#ifdef LC_RENDER_HAS_UI

namespace {

PixelRect pixelRect(const Rect& r) { return {r.min.x, r.min.y, r.size.x, r.size.y}; }

// Radial origins of the ui's Image (0 bottom, 1 right, 2 top, 3 left) as angles from up.
float radialOriginDegrees(int32_t origin) {
  // The double remainder brings negative origins into 0..3: -1 becomes 3, which is 270 degrees.
  switch (((origin % 4) + 4) % 4) {
    case 0: return 180;
    case 1: return 90;
    case 2: return 0;
    default: return 270;
  }
}

// A simple image turned about its rectangle's middle by the Transform's local z angle: a
// polygon of its four corners with their picture coordinates.
void rotatedDraw(const PixelRect& r, float degrees, UiDraw& d) {
  // Positive angles turn counterclockwise, as y runs upwards. In a 4 x 2 rectangle turned by 90
  // degrees, the lower left corner's offset (-2, -1) becomes (1, -2). The points are appended, so
  // the draw's polygon must start empty, as UiDrawList::add leaves it.
  const float a = glm::radians(degrees), c = std::cos(a), s = std::sin(a);
  const Vec2 mid{r.x + r.width * 0.5f, r.y + r.height * 0.5f};
  const Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  d.kind = UiDraw::Kind::Polygon;
  for (const Vec2& corner : uv) {
    const Vec2 off{(corner.x - 0.5f) * r.width, (corner.y - 0.5f) * r.height};
    d.polygon.emplace_back(mid.x + off.x * c - off.y * s, mid.y + off.x * s + off.y * c);
    d.polygonUvs.push_back(corner);
  }
}

// Takes a slot first and fills it in place; a fill that shows nothing gives the slot back with
// pop, which works because it is still the last one added.
void imageDraw(const Image& img, const PixelRect& r, const Color& c, UiDrawList& out) {
  UiDraw& d = out.add();
  d.rect = r;
  d.color = c;
  d.picture = img.sprite;
  const float turn = img.transform().localEulerAngles().z;
  // The remainder measures the distance to the nearest whole turn, so 360 counts as unturned and
  // keeps the plain rectangle, while 350 counts as -10.
  if (img.type == ImageType::Simple && std::abs(std::remainder(turn, 360.0f)) > 1e-3f) {
    rotatedDraw(r, turn, d);
  } else if (img.type == ImageType::Filled && img.fillMethod == FillMethod::Radial360) {
    d.kind = UiDraw::Kind::Polygon;
    radialFillPolygon(r, img.fillAmount(), radialOriginDegrees(img.fillOrigin), img.fillClockwise,
                      d.polygon);
    if (d.polygon.empty()) return out.pop();
    // Each point's place within the full rectangle is its picture coordinate, so the fill uncovers
    // the picture without stretching it.
    for (const Vec2& p : d.polygon)
      d.polygonUvs.emplace_back((p.x - r.x) / std::max(r.width, 1e-6f),
                                (p.y - r.y) / std::max(r.height, 1e-6f));
  } else if (img.type == ImageType::Filled) {
    const float amount = img.fillAmount();
    if (amount <= 0) return out.pop();
    const bool fromRight = img.fillOrigin == 1;
    // Rectangle and picture coordinates are cut by the same share. At 0.25 of a 200 wide image
    // filled from the right, the draw is 50 wide, starts 150 in and shows u from 0.75 to 1.
    d.rect.width = r.width * amount;
    if (fromRight) d.rect.x = r.x + r.width - d.rect.width;
    d.uv0 = {fromRight ? 1 - amount : 0, 0};
    d.uv1 = {fromRight ? 1 : amount, 1};
  }
}

}  // namespace

// Appends to `out` without clearing it, canvas by canvas, so the order of the list is the drawing
// order. `canvases` and `graphics` are the caller's working lists, passed in so their storage can
// be reused.
void collectInterfaceDraws(World& world, UiDrawList& out, std::vector<Canvas*>& canvases,
                           std::vector<Graphic*>& graphics) {
  EventSystem* events = world.findService<EventSystem>();
  if (!events) return;  // no canvas was ever enabled
  events->canvasesInDrawOrder(canvases);
  for (Canvas* canvas : canvases) {
    events->graphicsInDrawOrder(*canvas, graphics);
    for (Graphic* g : graphics) {
      const RectTransform* rt = g->rectTransform();
      if (!rt) continue;
      const PixelRect r = pixelRect(rt->screenRect());
      const Color c = g->renderColor();
      // Skipped before a slot is taken, so invisible graphics leave no entry in the list.
      if (c.a <= 0) continue;
      if (const auto* img = dynamic_cast<const Image*>(g)) {
        imageDraw(*img, r, c, out);
      } else if (const auto* raw = dynamic_cast<const RawImage*>(g)) {
        UiDraw& d = out.add();
        d.rect = r;
        d.color = c;
        d.picture = raw->texture;
        d.uv0 = {raw->uvRect.x, raw->uvRect.y};
        // uvRect holds a corner in x, y and a size in z, w: an x of 0.25 with a z of 0.5 ends at
        // 0.75.
        d.uv1 = {raw->uvRect.x + raw->uvRect.z, raw->uvRect.y + raw->uvRect.w};
      } else if (const auto* text = dynamic_cast<const Text*>(g)) {
        if (text->text.empty()) continue;
        UiDraw& d = out.add();
        d.kind = UiDraw::Kind::Text;
        d.rect = r;
        d.color = c;
        d.text = text->text;
        // Rounded to whole pixels because glyph atlases are baked per integer size: 14 at a scale
        // of 1.5 gives 21. Tiny scales still give 1.
        d.fontSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(text->fontSize) *
                                                              rt->scaleFactor())));
        d.anchor = static_cast<TextAlign>(static_cast<int>(text->alignment));
      }
    }
  }
}

// Appends the sprites and text sizes of inactive objects too, so they are known before being
// shown. Repeated entries are kept, one for each object that uses them.
void listInterfaceNeeds(World& world, std::vector<std::string>& pictures,
                        std::vector<int>& fontSizes) {
  std::vector<Image*> images;
  world.findObjectsOfTypeIncludingInactive(images);
  for (const Image* img : images)
    if (!img->sprite.empty()) pictures.push_back(img->sprite);
  std::vector<Text*> texts;
  world.findObjectsOfTypeIncludingInactive(texts);
  for (const Text* text : texts) {
    const auto* rt = text->getComponent<RectTransform>();
    // A text without a RectTransform counts at scale 1, though collectInterfaceDraws would skip
    // it.
    const float scale = rt ? rt->scaleFactor() : 1.0f;
    // As collectInterfaceDraws sizes the draw.
    fontSizes.push_back(
        std::max(1, static_cast<int>(std::lround(static_cast<float>(text->fontSize) * scale))));
  }
}

#else

// This build has no interface module, so there are no canvases to draw.
void collectInterfaceDraws(World&, UiDrawList&, std::vector<Canvas*>&, std::vector<Graphic*>&) {}
void listInterfaceNeeds(World&, std::vector<std::string>&, std::vector<int>&) {}

#endif

}  // namespace engine
