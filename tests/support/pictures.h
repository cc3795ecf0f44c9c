// Pictures for tests of what decodes, caches and shows PNG files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/render/render.h"
#include "support/temp_folder.h"

namespace testing_support {

/// A `w` x `h` picture of one opaque colour.
inline engine::PixelImage solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  engine::PixelImage p;
  p.width = w;
  p.height = h;
  for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
  return p;
}

/// The bytes of `image` saved as a PNG file (through a scratch folder that is gone again).
inline std::string pngBytes(const engine::PixelImage& image) {
  const TempFolder scratch("png");
  EXPECT_TRUE(engine::savePng(scratch.path() / "picture.png", image));
  return readFile(scratch.path() / "picture.png");
}

}  // namespace testing_support
