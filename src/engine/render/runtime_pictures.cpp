/*
 * Checks and decodes PNG bytes held in memory, and keeps finished pictures in a map under their
 * bare names. decodePng runs checkPng first, so stb_image unpacks nothing that failed the byte or
 * side limits. The map side does no decoding: set takes a ready PixelImage, and find and revision
 * look it up by the prefixed path that set returned.
 */
#include "engine/render/runtime_pictures.h"

#include <fmt/format.h>
#include <stb_image.h>

#include <climits>

namespace engine {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

}  // namespace

bool checkPng(std::string_view bytes, const PictureLimits& limits, int& width, int& height,
              std::string& error) {
  if (bytes.size() > limits.maxBytes) {
    error = fmt::format("larger than {} bytes", limits.maxBytes);
    return false;
  }
  // The INT_MAX test keeps the casts to int below in range even if maxBytes is set higher.
  if (!bytes.starts_with(kPngSignature) || bytes.size() > static_cast<size_t>(INT_MAX)) {
    error = "not a PNG picture";
    return false;
  }
  int channels = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                             static_cast<int>(bytes.size()), &width, &height, &channels)) {
    const char* why = stbi_failure_reason();
    error = fmt::format("not a readable PNG picture ({})", why ? why : "unknown reason");
    return false;
  }
  if (width <= 0 || height <= 0 || width > limits.maxWidth || height > limits.maxHeight) {
    error = fmt::format("{} x {} pixels, larger than {} x {}", width, height, limits.maxWidth,
                        limits.maxHeight);
    return false;
  }
  return true;
}

bool decodePng(std::string_view bytes, const PictureLimits& limits, PixelImage& out,
               std::string& error) {
  int w = 0, h = 0;
  if (!checkPng(bytes, limits, w, h, error)) return false;
  int channels = 0;
  // Asking for 4 channels gives RGBA whatever the file holds, so 64 x 32 pixels come back as 8192
  // bytes.
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (!pixels) {
    const char* why = stbi_failure_reason();
    error = fmt::format("not a readable PNG picture ({})", why ? why : "unknown reason");
    return false;
  }
  // `out` is first written here, so a failed decode leaves its old picture intact.
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  stbi_image_free(pixels);
  return true;
}

// Strips one prefix if present, so "icon" and "runtime:icon" reach the same entry.
std::string_view RuntimePictures::nameOf(std::string_view nameOrPath) {
  if (nameOrPath.starts_with(kPrefix)) nameOrPath.remove_prefix(kPrefix.size());
  return nameOrPath;
}

std::string RuntimePictures::set(std::string_view name, PixelImage image) {
  const std::string_view n = nameOf(name);
  auto it = pictures_.find(n);
  if (it == pictures_.end()) it = pictures_.emplace(std::string(n), Entry{}).first;
  it->second.image = std::move(image);
  // One counter serves all names and remove leaves it alone, so a picture removed and set again
  // gets a new number.
  it->second.revision = nextRevision_++;
  return std::string(kPrefix) + std::string(n);
}

void RuntimePictures::remove(std::string_view nameOrPath) {
  if (auto it = pictures_.find(nameOf(nameOrPath)); it != pictures_.end()) pictures_.erase(it);
}

const PixelImage* RuntimePictures::find(std::string_view path) const {
  if (!path.starts_with(kPrefix)) return nullptr;
  auto it = pictures_.find(nameOf(path));
  return it == pictures_.end() ? nullptr : &it->second.image;
}

uint32_t RuntimePictures::revision(std::string_view path) const {
  if (!path.starts_with(kPrefix)) return 0;
  auto it = pictures_.find(nameOf(path));
  return it == pictures_.end() ? 0 : it->second.revision;
}

}  // namespace engine
