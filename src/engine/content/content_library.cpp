#include "engine/content/content_library.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"

namespace engine {

using nlohmann::json;
namespace fs = std::filesystem;

std::string ContentError::text() const {
  std::string s = file;
  for (const std::string* part : {&object, &field})
    if (!part->empty()) s += (s.empty() ? "" : ": ") + *part;
  return s + (s.empty() ? "" : ": ") + message;
}

struct ContentLibrary::Impl {
  std::map<std::string, std::string> memoryFiles;
  std::map<std::string, GameObject*, std::less<>> templates;  // nullptr: failed to load
  std::map<std::string, std::unique_ptr<Asset>, std::less<>> assets;
  std::set<std::string, std::less<>> failedAssets, loadingAssets;
  std::map<std::string, std::vector<GameObject*>, std::less<>> scenes;
  std::set<std::string, std::less<>> failedScenes;
  bool projectLoaded = false;
};

namespace {

// Loads one file's objects (or one asset's fields) and resolves the references it makes.
class FileLoader final : public LoadContext {
 public:
  FileLoader(ContentLibrary& lib, std::string file) : lib_(lib), file_(std::move(file)) {}

  void error(std::string_view message) override {
    lib_.report({file_, objectPath_, fieldLabel(), std::string(message)});
  }
  void pushField(std::string_view name) override { fields_.emplace_back(name); }
  void popField() override { fields_.pop_back(); }
  void deferReference(void* slot, std::string_view text, Binder bind) override {
    deferred_.push_back({slot, std::string(text), bind, objectPath_, fieldLabel()});
  }
  Asset* asset(std::string_view path, const ClassInfo* expected) override {
    if (path.starts_with("asset:")) path.remove_prefix(6);
    Asset* a = lib_.asset(path);
    if (!a) {
      error(fmt::format("missing asset \"{}\"", path));
      return nullptr;
    }
    if (expected && !a->classInfo().isA(*expected)) {
      error(
          fmt::format("asset \"{}\" is a {}, not a {}", path, a->classInfo().name, expected->name));
      return nullptr;
    }
    return a;
  }
  int layer(std::string_view name) override {
    const int index = lib_.world().layerIndex(name);
    if (index < 0) error(fmt::format("unknown layer \"{}\" (see build.json)", name));
    return index;
  }
  const ClassRegistry& registry() const override { return lib_.registry(); }

  GameObject* buildObject(const ContentNode& node, Transform* parent);
  void readFields(void* instance, const ClassInfo& cls, const ContentNode& node,
                  const std::set<std::string>& reserved);
  void resolve();
  std::vector<GameObject*> roots;

 private:
  struct Deferred {
    void* slot;
    std::string text;
    Binder bind;
    std::string object, field;
  };
  std::string fieldLabel() const {
    std::string s = className_;
    for (const std::string& f : fields_) s += (f.starts_with("[") || s.empty() ? "" : ".") + f;
    return s;
  }
  GameObject* lookup(const std::string& text, std::string& why);
  void readPlacement(GameObject& o, const ContentNode& node);
  void readComponents(GameObject& o, const ContentNode& list);

  ContentLibrary& lib_;
  std::string file_;
  std::string objectPath_, className_;
  std::vector<std::string> fields_;
  std::vector<Deferred> deferred_;
  std::map<std::string, GameObject*> ids_;
};

const std::set<std::string> kObjectKeys = {"name",       "id",       "tag",      "layer",
                                           "active",     "position", "rotation", "scale",
                                           "components", "children"};

GameObject* FileLoader::buildObject(const ContentNode& node, Transform* parent) {
  if (!node.isObject()) {
    error(fmt::format("expected an object entry, found {}", node.kindName()));
    return nullptr;
  }
  const std::string savedPath = objectPath_;
  std::string name = "Object";
  if (auto n = node.member("name"); n && n->isString()) name = n->asString();
  objectPath_ = savedPath.empty() ? name : savedPath + "/" + name;
  GameObject& o = lib_.world().createPrototype(name, parent);
  for (const std::string& key : node.keys())
    if (!kObjectKeys.count(key)) error(fmt::format("unknown object key \"{}\"", key));
  if (auto id = node.member("id")) {
    if (!id->isString() || id->asString().empty())
      error("\"id\" must be a text");
    else if (!ids_.emplace(id->asString(), &o).second)
      error(fmt::format("id \"{}\" is used twice in this file", id->asString()));
  }
  readPlacement(o, node);
  if (auto comps = node.member("components")) readComponents(o, *comps);
  if (auto kids = node.member("children")) {
    if (!kids->isArray()) {
      error("\"children\" must be a list of objects");
    } else {
      for (size_t i = 0; i < kids->size(); ++i) buildObject(kids->at(i), &o.transform());
    }
  }
  objectPath_ = savedPath;
  return &o;
}

void FileLoader::readPlacement(GameObject& o, const ContentNode& node) {
  if (auto tag = node.member("tag")) {
    if (tag->isString())
      o.setTag(tag->asString());
    else
      error("\"tag\" must be a text");
  }
  if (auto layer = node.member("layer")) {
    if (layer->isString()) {
      const int index = this->layer(layer->asString());
      if (index >= 0) o.setLayer(index);
    } else if (layer->isInteger() && layer->asInteger() >= 0 && layer->asInteger() < 32) {
      o.setLayer(static_cast<int>(layer->asInteger()));
    } else {
      error("\"layer\" must be a layer name or a number from 0 to 31");
    }
  }
  if (auto active = node.member("active")) {
    if (active->isBool())
      o.setActive(active->asBool());
    else
      error("\"active\" must be true or false");
  }
  Transform& t = o.transform();
  if (auto p = node.member("position")) {
    FieldScope s(*this, "position");
    Vec3 v = t.localPosition();
    if (typeOps<Vec3>().read(&v, *p, *this)) t.setLocalPosition(v);
  }
  if (auto r = node.member("rotation")) {
    FieldScope s(*this, "rotation");
    Quat q = t.localRotation();
    if (typeOps<Quat>().read(&q, *r, *this)) t.setLocalRotation(q);
  }
  if (auto sc = node.member("scale")) {
    FieldScope s(*this, "scale");
    Vec3 v = t.localScale();
    if (typeOps<Vec3>().read(&v, *sc, *this)) t.setLocalScale(v);
  }
}

void FileLoader::readComponents(GameObject& o, const ContentNode& list) {
  if (!list.isArray()) {
    error("\"components\" must be a list");
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const ContentNode entry = list.at(i);
    auto cls = entry.isObject() ? entry.member("class") : std::nullopt;
    if (!cls || !cls->isString()) {
      error(fmt::format("component {} needs a \"class\"", i));
      continue;
    }
    const ClassInfo* info = lib_.registry().find(cls->asString());
    if (!info || info->kind != ClassKind::Component) {
      error(fmt::format("unknown component class \"{}\"", cls->asString()));
      continue;
    }
    if (info == &classInfoOf<Transform>()) {
      error("the transform is given by position, rotation and scale, not as a component");
      continue;
    }
    Component* c = lib_.world().addComponentInternal(o, *info);
    if (!c) continue;
    className_ = info->name;
    if (auto en = entry.member("enabled")) {
      if (en->isBool())
        c->setEnabled(en->asBool());
      else
        error("\"enabled\" must be true or false");
    }
    readFields(static_cast<Component*>(c), *info, entry, {"class", "enabled"});
    className_.clear();
  }
}

void FileLoader::readFields(void* instance, const ClassInfo& cls, const ContentNode& node,
                            const std::set<std::string>& reserved) {
  for (const std::string& key : node.keys()) {
    if (reserved.count(key)) continue;
    FieldScope scope(*this, key);
    const FieldInfo* f = cls.field(key);
    if (!f) {
      error("unknown field");
      continue;
    }
    readField(*f, instance, *node.member(key), *this);
  }
}

GameObject* FileLoader::lookup(const std::string& text, std::string& why) {
  if (text.starts_with("#")) {
    auto it = ids_.find(text.substr(1));
    return it == ids_.end() ? nullptr : it->second;
  }
  if (text.starts_with("template:")) {
    GameObject* t = lib_.templateRoot(std::string_view(text).substr(9));
    if (!t) why = "no such template";
    return t;
  }
  if (text.starts_with("asset:")) {
    why = "an asset is not an object";
    return nullptr;
  }
  // "." is the file's first object (a template's root); "./a/b" a path below it.
  std::string_view path = text;
  if (path == "." || path.starts_with("./")) {
    if (roots.empty()) return nullptr;
    if (path == ".") return roots.front();
    Transform* t = roots.front()->transform().find(path.substr(2));
    return t ? &t->gameObject() : nullptr;
  }
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  for (GameObject* r : roots) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r;
    if (Transform* t = r->transform().find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

void FileLoader::resolve() {
  for (const Deferred& d : deferred_) {
    std::string why;
    GameObject* target = lookup(d.text, why);
    if (!target) {
      lib_.report(
          {file_, d.object, d.field,
           fmt::format("dangling reference \"{}\"{}", d.text, why.empty() ? "" : ": " + why)});
      continue;
    }
    if (!d.bind(d.slot, *target, why))
      lib_.report({file_, d.object, d.field, fmt::format("reference \"{}\": {}", d.text, why)});
  }
  deferred_.clear();
}

}  // namespace

// ---- library -----------------------------------------------------------------------------------

ContentLibrary::ContentLibrary(World& world, const ClassRegistry& registry, fs::path root)
    : world_(world), registry_(registry), root_(std::move(root)), impl_(std::make_unique<Impl>()) {}

ContentLibrary::~ContentLibrary() {
  if (world_.scenes().buildList().size() && impl_->projectLoaded)
    world_.scenes().setSource(nullptr);
}

void ContentLibrary::report(ContentError e) {
  world_.log().error("content: " + e.text());
  errors_.push_back(std::move(e));
}

void ContentLibrary::addFile(std::string path, std::string text) {
  impl_->memoryFiles[std::move(path)] = std::move(text);
}

namespace {
std::optional<json> parseFile(ContentLibrary& lib, const std::map<std::string, std::string>& memory,
                              const fs::path& root, const std::string& rel) {
  std::string text;
  if (auto it = memory.find(rel); it != memory.end()) {
    text = it->second;
  } else {
    std::ifstream in(root / rel, std::ios::binary);
    if (!in) {
      lib.report({rel, "", "", "file not found"});
      return std::nullopt;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  }
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    lib.report({rel, "", "", fmt::format("not valid JSON (at byte {}): {}", e.byte, e.what())});
    return std::nullopt;
  } catch (const json::exception& e) {
    // A number beyond every number type (1e999): the library refuses it while parsing.
    lib.report({rel, "", "", fmt::format("not valid JSON: {}", e.what())});
    return std::nullopt;
  }
}
}  // namespace

bool ContentLibrary::loadProject() {
  auto doc = parseFile(*this, impl_->memoryFiles, root_, "build.json");
  if (!doc) return false;
  bool ok = true;
  if (!doc->is_object() || !(*doc)["scenes"].is_array()) {
    report({"build.json", "", "scenes", "expected {\"scenes\": [\"Name\", ...]}"});
    return false;
  }
  std::vector<std::string> scenes;
  for (const auto& s : (*doc)["scenes"]) {
    if (!s.is_string()) {
      report({"build.json", "", "scenes", "scene names must be texts"});
      ok = false;
      continue;
    }
    scenes.push_back(s.get<std::string>());
  }
  if (doc->contains("layers")) {
    const auto& layers = (*doc)["layers"];
    if (!layers.is_array() || layers.size() > 32) {
      report({"build.json", "", "layers", "expected a list of at most 32 layer names"});
      ok = false;
    } else {
      std::vector<std::string> names;
      for (const auto& l : layers) names.push_back(l.is_string() ? l.get<std::string>() : "");
      world_.setLayerNames(std::move(names));
    }
  }
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it.key() != "scenes" && it.key() != "layers") {
      report({"build.json", "", it.key(), "unknown key"});
      ok = false;
    }
  world_.scenes().setBuildList(std::move(scenes));
  world_.scenes().setSource(this);
  impl_->projectLoaded = true;
  return ok;
}

GameObject* ContentLibrary::templateRoot(std::string_view path) {
  if (auto it = impl_->templates.find(path); it != impl_->templates.end()) return it->second;
  const std::string rel = "templates/" + std::string(path) + ".json";
  auto doc = parseFile(*this, impl_->memoryFiles, root_, rel);
  if (!doc) {
    impl_->templates.emplace(std::string(path), nullptr);
    return nullptr;
  }
  FileLoader loader(*this, rel);
  GameObject* root = loader.buildObject(ContentNode(&*doc), nullptr);
  // Registered before references resolve, so templates may refer to each other.
  impl_->templates.emplace(std::string(path), root);
  if (root) loader.roots.push_back(root);
  loader.resolve();
  return root;
}

Asset* ContentLibrary::asset(std::string_view path) {
  if (auto it = impl_->assets.find(path); it != impl_->assets.end()) return it->second.get();
  if (impl_->failedAssets.count(path)) return nullptr;
  const std::string rel = "assets/" + std::string(path) + ".json";
  if (impl_->loadingAssets.count(path)) {
    report({rel, "", "", "the asset refers to itself"});
    return nullptr;
  }
  auto doc = parseFile(*this, impl_->memoryFiles, root_, rel);
  const ClassInfo* cls = nullptr;
  if (doc && doc->is_object() && (*doc)["class"].is_string())
    cls = registry_.find((*doc)["class"].get<std::string>());
  if (!doc || !cls || cls->kind != ClassKind::Asset || !cls->createAsset) {
    if (doc) report({rel, "", "class", "expected \"class\" naming a data asset class"});
    impl_->failedAssets.emplace(path);
    return nullptr;
  }
  impl_->loadingAssets.emplace(path);
  std::unique_ptr<Asset> a = cls->createAsset();
  a->setAssetPath(std::string(path));
  FileLoader loader(*this, rel);
  loader.readFields(static_cast<Asset*>(a.get()), *cls, ContentNode(&*doc), {"class"});
  loader.resolve();
  impl_->loadingAssets.erase(impl_->loadingAssets.find(path));
  Asset* out = a.get();
  impl_->assets.emplace(std::string(path), std::move(a));
  return out;
}

const std::vector<GameObject*>* ContentLibrary::sceneRoots(std::string_view name) {
  if (auto it = impl_->scenes.find(name); it != impl_->scenes.end()) return &it->second;
  if (impl_->failedScenes.count(name)) return nullptr;
  const std::string rel = "scenes/" + std::string(name) + ".json";
  auto doc = parseFile(*this, impl_->memoryFiles, root_, rel);
  if (!doc || !doc->is_object() || !(*doc)["objects"].is_array()) {
    if (doc) report({rel, "", "", "expected {\"objects\": [...]}"});
    impl_->failedScenes.emplace(name);
    return nullptr;
  }
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it.key() != "objects") report({rel, "", it.key(), "unknown key"});
  FileLoader loader(*this, rel);
  const ContentNode objects(&(*doc)["objects"]);
  for (size_t i = 0; i < objects.size(); ++i)
    if (GameObject* o = loader.buildObject(objects.at(i), nullptr)) loader.roots.push_back(o);
  loader.resolve();
  return &impl_->scenes.emplace(std::string(name), loader.roots).first->second;
}

std::vector<ContentError> ContentLibrary::checkAll() {
  if (!impl_->projectLoaded) loadProject();
  std::vector<std::string> files;
  std::error_code ec;
  if (fs::is_directory(root_, ec))
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file() && it->path().extension() == ".json")
        files.push_back(fs::relative(it->path(), root_).generic_string());
    }
  for (const auto& [path, text] : impl_->memoryFiles) files.push_back(path);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  auto strip = [](const std::string& f, size_t prefix) {
    return f.substr(prefix, f.size() - prefix - 5);
  };
  for (const std::string& f : files) {
    if (f.starts_with("scenes/"))
      sceneRoots(strip(f, 7));
    else if (f.starts_with("templates/"))
      templateRoot(strip(f, 10));
    else if (f.starts_with("assets/"))
      asset(strip(f, 7));
  }
  for (const std::string& s : world_.scenes().buildList())
    if (!std::binary_search(files.begin(), files.end(), "scenes/" + s + ".json"))
      report({"build.json", "", "scenes",
              fmt::format("scene \"{}\" has no file scenes/{}.json", s, s)});
  for (const Validator& v : validators_) v(*this);
  return errors_;
}

std::vector<std::string> ContentLibrary::loadedTemplates() const {
  std::vector<std::string> out;
  for (const auto& [path, root] : impl_->templates)
    if (root) out.push_back(path);
  return out;
}

std::vector<std::string> ContentLibrary::loadedAssets() const {
  std::vector<std::string> out;
  for (const auto& [path, a] : impl_->assets) out.push_back(path);
  return out;
}

std::vector<std::string> ContentLibrary::loadedScenes() const {
  std::vector<std::string> out;
  for (const auto& [name, roots] : impl_->scenes) out.push_back(name);
  return out;
}

}  // namespace engine
