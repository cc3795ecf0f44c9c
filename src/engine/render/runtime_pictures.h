// Pictures made while the game runs (downloaded icons): decoded from PNG bytes with limits, kept
// per world by name, and drawn by interface images whose picture path is "runtime:<name>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "engine/render/render.h"

namespace engine {

/// Limits of a picture from outside the program, checked on the header before anything is
/// unpacked.
struct PictureLimits {
  size_t maxBytes = 4u << 20;
  int maxWidth = 1024;
  int maxHeight = 1024;
};

/// Width and height from a PNG's header; false with `error` set when the bytes are not a PNG
/// or the picture is past the limits.
[[nodiscard]] bool checkPng(std::string_view bytes, const PictureLimits& limits, int& width,
                            int& height, std::string& error);
/// Decodes a PNG into RGBA after checkPng; false with `error` set when it cannot.
[[nodiscard]] bool decodePng(std::string_view bytes, const PictureLimits& limits, PixelImage& out,
                             std::string& error);

/// The world's pictures made at run time.
class RuntimePictures {
 public:
  static RuntimePictures& of(World& world) { return world.service<RuntimePictures>(); }
  /// The prefix of their picture paths.
  static constexpr std::string_view kPrefix = "runtime:";

  /// Stores or replaces the picture `name`; returns its picture path ("runtime:<name>").
  std::string set(std::string_view name, PixelImage image);
  /// Forgets the picture of a name or picture path.
  void remove(std::string_view nameOrPath);
  /// The picture of a picture path, or nullptr.
  const PixelImage* find(std::string_view path) const;
  /// Goes up each time the picture of `path` is replaced (0 when there is none).
  uint32_t revision(std::string_view path) const;

 private:
  struct Entry {
    PixelImage image;
    uint32_t revision = 0;
  };
  static std::string_view nameOf(std::string_view nameOrPath);
  std::map<std::string, Entry, std::less<>> pictures_;
  uint32_t nextRevision_ = 1;
};

}  // namespace engine
