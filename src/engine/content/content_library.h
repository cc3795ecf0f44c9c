// ContentLibrary: loads scenes, templates and data assets from the content folder (JSON files)
// into prototypes and assets of a world, and checks content for problems.
//
// Layout of the content folder:
//   build.json             scene build list and layer names
//   scenes/<Name>.json     {"objects": [object, ...]}
//   templates/<path>.json  one object (the template root)
//   assets/<path>.json     {"class": "<AssetClass>", field: value, ...}
// The format and the limits below are described in docs/content-format.md.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene_manager.h"

namespace engine {

class World;
class ClassRegistry;
class Asset;
class GameObject;

/// One problem found in content: where it is and what is wrong.
struct ContentError {
  std::string file;    // relative to the content folder, e.g. "scenes/GamePlay.json"
  std::string object;  // object path inside the file, empty for file-level problems
  std::string field;   // "Class.field[2].sub", empty when not about a field
  std::string message;
  /// "file: object: field: message" with the empty parts left out.
  std::string text() const;
};

/// Limits on what one content file may hold, so that damaged or hostile content fails with an
/// error instead of exhausting the stack, memory or time. Shipped content stays far below them.
struct ContentLimits {
  static constexpr size_t kMaxFileBytes = 16u << 20;  // one file's text
  static constexpr int kMaxJsonDepth = 128;           // nested lists and objects in one file
  static constexpr int kMaxObjectDepth = 32;          // object hierarchy ("children" in children)
  static constexpr size_t kMaxObjectsPerFile = 65536;
  static constexpr size_t kMaxComponentsPerFile = 65536;
  static constexpr size_t kMaxListBytesPerFile = 64u << 20;  // loaded list elements, in memory
  static constexpr int kMaxLoadNesting = 64;  // files whose loading needs the next one loaded
  static constexpr size_t kMaxProblemsPerFile = 200;  // further ones are counted, not listed
};

/// Its data assets must outlive the objects that refer to them: hand the library to its world
/// (World::setService), which destroys every object before its services.
class ContentLibrary final : public SceneSource {
 public:
  ContentLibrary(World& world, const ClassRegistry& registry, std::filesystem::path root);
  ~ContentLibrary() override;
  ContentLibrary(const ContentLibrary&) = delete;
  ContentLibrary& operator=(const ContentLibrary&) = delete;

  const std::filesystem::path& root() const { return root_; }
  World& world() { return world_; }
  const ClassRegistry& registry() const { return registry_; }

  /// Reads build.json: gives the world its scene build list and layer names and makes this
  /// library the world's scene source. False (errors recorded) when it is missing or invalid.
  [[nodiscard]] bool loadProject();
  /// The root prototype of template `path` ("enemies/Zombie"), loaded on first use; nullptr
  /// (errors recorded) when the file is missing or unreadable.
  [[nodiscard]] GameObject* templateRoot(std::string_view path);
  /// The data asset at `path` ("guns/Pistol"), loaded on first use; nullptr when it fails.
  [[nodiscard]] Asset* asset(std::string_view path);
  template <class T>
  [[nodiscard]] T* asset(std::string_view path) {
    return dynamic_cast<T*>(asset(path));
  }
  /// Root prototypes of scene `name` (scenes/<name>.json), loaded on first use.
  [[nodiscard]] const std::vector<GameObject*>* sceneRoots(std::string_view name) override;

  /// Provides a file from memory instead of disk (tests, fuzzing): `path` relative to the root.
  void addFile(std::string path, std::string text);
  /// The file that `relative` names inside the content folder, or nullopt (logged, naming the
  /// path and why) when it would leave the folder; see content_path.h for the rule.
  [[nodiscard]] std::optional<std::filesystem::path> resolveFile(std::string_view relative);

  /// Extra checks of loaded content (game rules), run by checkAll; they call report().
  using Validator = std::function<void(ContentLibrary&)>;
  void addValidator(Validator v) { validators_.push_back(std::move(v)); }
  /// Loads every file under the root (and every file added from memory), reports templates that
  /// refer to themselves (directly or through other templates), runs the validators and returns
  /// every problem found, in file order.
  [[nodiscard]] std::vector<ContentError> checkAll();

  /// Problems recorded so far (each is also logged as an error when first found).
  const std::vector<ContentError>& errors() const { return errors_; }
  /// Records (and logs) a problem; past kMaxProblemsPerFile for one file they are only counted.
  void report(ContentError e);
  /// Templates and assets loaded so far, by path.
  std::vector<std::string> loadedTemplates() const;
  std::vector<std::string> loadedAssets() const;
  /// Scenes loaded so far (and loaded without failing), by name.
  std::vector<std::string> loadedScenes() const;

  struct Impl;
  /// The loader's state (content_library.cpp only).
  Impl& impl() { return *impl_; }

 private:
  void reportTemplateCycles();

  World& world_;
  const ClassRegistry& registry_;
  std::filesystem::path root_;
  std::unique_ptr<Impl> impl_;
  std::vector<ContentError> errors_;
  std::vector<Validator> validators_;
};

}  // namespace engine
