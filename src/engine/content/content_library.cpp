/*
 * Turns JSON files, from memory or disk, into prototype objects and data assets, and keeps them by
 * normalised path, so that a second request returns the first result. A load has two phases:
 * FileLoader builds objects and reads fields while it queues references to objects, then resolve()
 * binds them once the whole file stands. Either phase may ask the library for further files, so
 * loads nest; sets of files in progress and a shared depth counter bound this. Problems go through
 * report() and do not stop the rest of a file. checkAll() loads everything, looks for template
 * cycles and then runs the validators.
 */
#include "engine/content/content_library.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "engine/content/content_path.h"
#include "engine/core/file_text.h"
#include "engine/core/json_text.h"
#include "engine/reflect/class_builder.h"
#include "engine/scene/world.h"
#include "engine/scene/world_internal.h"

namespace engine {

using nlohmann::json;
namespace fs = std::filesystem;

// Joins the parts that are not empty with ": ", as in "scenes/Main.json: Player/Gun:
// Weapon.damage: unknown field".
std::string ContentError::text() const {
  std::string s = file;
  for (const std::string* part : {&object, &field})
    if (!part->empty()) s += (s.empty() ? "" : ": ") + *part;
  return s + (s.empty() ? "" : ": ") + message;
}

// A "template:" reference made by one template file to another (or to itself).
struct TemplateEdge {
  std::string from, to;  // template paths
  std::string object, field;
};

// State shared by nested loads. The maps and sets with std::less<> can be searched with a
// string_view without building a string. Adding to a std::map leaves its other entries in place,
// so the pointer sceneRoots() returns survives later loads.
struct ContentLibrary::Impl {
  std::map<std::string, std::string> memoryFiles;
  std::map<std::string, GameObject*, std::less<>> templates;  // nullptr: failed to load
  std::map<std::string, std::unique_ptr<Asset>, std::less<>> assets;
  // Failed files are remembered so that they are not read and reported again. The loading sets
  // hold what is in progress, and meeting an entry there again means a cycle.
  std::set<std::string, std::less<>> failedAssets, loadingAssets, loadingTemplates;
  std::map<std::string, std::vector<GameObject*>, std::less<>> scenes;
  std::set<std::string, std::less<>> failedScenes;
  std::vector<TemplateEdge> templateEdges;
  std::map<std::string, size_t, std::less<>> problemsPerFile;
  int loadNesting = 0;  // files being loaded, one inside the other
  bool projectLoaded = false;
};

namespace {

// A text from content inside a message: quoted, and cut when long.
std::string shownText(std::string_view text) { return describeJsonValue(json(text), 120); }

// Loads one file's objects (or one asset's fields) and resolves the references it makes.
class FileLoader final : public LoadContext {
 public:
  /// `templatePath`: the template this file holds, empty for scenes and assets.
  FileLoader(ContentLibrary& lib, std::string file, std::string templatePath = {})
      : lib_(lib), file_(std::move(file)), templatePath_(std::move(templatePath)) {}

  // The place comes from the loader's current object path, class and field stack, so these must be
  // up to date whenever something can fail.
  void error(std::string_view message) override {
    lib_.report({file_, objectPath_, fieldLabel(), std::string(message)});
  }
  void pushField(std::string_view name) override { fields_.emplace_back(name); }
  void popField() override { fields_.pop_back(); }
  // The target may not be built yet, so the request is queued. Object path and field label are
  // copied because both will have moved on by the time resolve() runs. The slot is a plain address
  // and must stay valid until then.
  void deferReference(void* slot, std::string_view text, Binder bind) override {
    deferred_.push_back({slot, std::string(text), bind, objectPath_, fieldLabel()});
  }
  Asset* asset(std::string_view path, const ClassInfo* expected) override {
    if (path.starts_with("asset:")) path.remove_prefix(6);
    std::string why;
    const std::optional<std::string> normal = normaliseContentPath(path, why);
    if (!normal) {
      error(fmt::format("asset path {} {}", shownText(path), why));
      return nullptr;
    }
    // Unlike object references, an asset is loaded on the spot, in the middle of reading a field.
    // Its own problems are reported under its own file, and the error below adds the place that
    // asked for it.
    Asset* a = lib_.asset(*normal);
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
  bool reserveListStorage(size_t bytes) override {
    // Written as a subtraction so that a huge `bytes` cannot overflow a sum. `listBytes_` grows
    // only after passing this test, so it stays within the limit and the difference is not
    // negative.
    if (bytes > ContentLimits::kMaxListBytesPerFile - listBytes_) return false;
    listBytes_ += bytes;
    return true;
  }

  /// `depth`: 1 for a top-level object.
  GameObject* buildObject(const ContentNode& node, Transform* parent, int depth = 1);
  /// `reserved`: keys of `node` that are not fields.
  void readFields(void* instance, const ClassInfo& cls, const ContentNode& node,
                  std::initializer_list<std::string_view> reserved);
  void resolve();
  std::vector<GameObject*> roots;

 private:
  struct Deferred {
    void* slot;
    std::string text;
    Binder bind;
    std::string object, field;
  };
  // List indexes join without a dot: class Enemy with the fields "drops", "[2]" and "item" gives
  // "Enemy.drops[2].item". Outside a component the class is empty and the label starts with the
  // field.
  std::string fieldLabel() const {
    std::string s = className_;
    for (const std::string& f : fields_) s += (f.starts_with("[") || s.empty() ? "" : ".") + f;
    return s;
  }
  // Returns nullptr when nothing is found. `why` may then hold a reason or stay empty, and
  // `badPath` marks a path that is malformed rather than one without a target.
  GameObject* lookup(const std::string& text, std::string& why, bool& badPath);
  /// The object at `path` below `from` (nullptr: from the top level of the file).
  GameObject* walk(GameObject* from, std::string_view path);
  void readPlacement(GameObject& o, const ContentNode& node);
  void readComponents(GameObject& o, const ContentNode& list);

  ContentLibrary& lib_;
  std::string file_;
  std::string templatePath_;
  std::string objectPath_, className_;
  std::vector<std::string> fields_;
  std::vector<Deferred> deferred_;
  std::map<std::string, GameObject*> ids_;
  size_t objects_ = 0, components_ = 0, listBytes_ = 0;
  // The first object of each name under each parent (nullptr: the top level), built on the
  // first path lookup: a path costs its length, however many objects share a level.
  struct NameKey {
    // The parent is part of the key because equal names are allowed under different parents. The
    // name is a view, so the text behind it has to outlive the index.
    const Transform* parent;
    std::string_view name;
    bool operator==(const NameKey&) const = default;
  };
  struct NameKeyHash {
    size_t operator()(const NameKey& k) const {
      return std::hash<std::string_view>{}(k.name) * 31 + std::hash<const void*>{}(k.parent);
    }
  };
  std::unordered_map<NameKey, GameObject*, NameKeyHash> firstByName_;
  bool indexed_ = false;
};

constexpr std::string_view kObjectKeys[] = {"name",       "id",       "tag",      "layer",
                                            "active",     "position", "rotation", "scale",
                                            "components", "children"};

// Builds one object and, by recursion, its children. nullptr means the entry was left out; its
// siblings are still built. A mistake inside an object is reported and the object is kept with
// what could be read.
GameObject* FileLoader::buildObject(const ContentNode& node, Transform* parent, int depth) {
  if (!node.isObject()) {
    error(fmt::format("expected an object entry, found {}", node.kindName()));
    return nullptr;
  }
  if (depth > ContentLimits::kMaxObjectDepth) {
    error(fmt::format("objects nest deeper than {} levels; the deeper ones are left out",
                      ContentLimits::kMaxObjectDepth));
    return nullptr;
  }
  // The counter moves on past the limit, and the equality test lets the message out just once, at
  // the first object too many.
  if (++objects_ > ContentLimits::kMaxObjectsPerFile) {
    if (objects_ == ContentLimits::kMaxObjectsPerFile + 1)
      error(fmt::format("the file holds more than {} objects; the rest are left out",
                        ContentLimits::kMaxObjectsPerFile));
    return nullptr;
  }
  // Saved here and put back at the end, so that errors in a child name the child and later ones
  // name the parent again. The early returns above come before the path changes.
  const std::string savedPath = objectPath_;
  std::string name = "Object";
  if (auto n = node.member("name"); n && n->isString()) name = n->asString();
  objectPath_ = savedPath.empty() ? name : savedPath + "/" + name;
  GameObject& o = lib_.world().createPrototype(name, parent);
  for (const std::string_view key : node.keyViews())
    if (std::find(std::begin(kObjectKeys), std::end(kObjectKeys), key) == std::end(kObjectKeys))
      error(fmt::format("unknown object key {}", shownText(key)));
  // The first object keeps a repeated id, as emplace does not overwrite. Ids are looked up in
  // resolve(), so a reference may point to an object further down in the file.
  if (auto id = node.member("id")) {
    if (!id->isString() || id->asString().empty())
      error("\"id\" must be a text");
    else if (!ids_.emplace(id->asString(), &o).second)
      error(fmt::format("id {} is used twice in this file", shownText(id->asString())));
  }
  readPlacement(o, node);
  if (auto comps = node.member("components")) readComponents(o, *comps);
  if (auto kids = node.member("children")) {
    if (!kids->isArray()) {
      error("\"children\" must be a list of objects");
    } else {
      for (size_t i = 0; i < kids->size(); ++i) buildObject(kids->at(i), &o.transform(), depth + 1);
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
      // `this->` is needed because the local variable `layer` hides the method. A negative index
      // has already been reported by that method, so the object just keeps its layer.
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
    // The scope puts the key on the field stack while the value is read, so a problem inside it is
    // reported at "position".
    FieldScope s(*this, "position");
    // Read into a copy that starts from the current value and is stored only on success, so a
    // faulty entry leaves the transform as it was.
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

// Entries are independent: a faulty one is reported and skipped, and the next one is still read.
// Reaching the component limit ends the list, since the count covers the whole file and does not
// go down.
void FileLoader::readComponents(GameObject& o, const ContentNode& list) {
  if (!list.isArray()) {
    error("\"components\" must be a list");
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (++components_ > ContentLimits::kMaxComponentsPerFile) {
      if (components_ == ContentLimits::kMaxComponentsPerFile + 1)
        error(fmt::format("the file holds more than {} components; the rest are left out",
                          ContentLimits::kMaxComponentsPerFile));
      return;
    }
    const ContentNode entry = list.at(i);
    // An entry that is not an object is treated like one without a class, so both get the same
    // message.
    auto cls = entry.isObject() ? entry.member("class") : std::nullopt;
    if (!cls || !cls->isString()) {
      error(fmt::format("component {} needs a \"class\"", i));
      continue;
    }
    const ClassInfo* info = lib_.registry().find(cls->asString());
    if (!info || info->kind != ClassKind::Component) {
      error(fmt::format("unknown component class {}", shownText(cls->asString())));
      continue;
    }
    if (info == &classInfoOf<Transform>()) {
      error("the transform is given by position, rotation and scale, not as a component");
      continue;
    }
    Component* c = WorldInternal::addComponent(lib_.world(), o, *info);
    if (!c) continue;
    // Set for the field labels of this component and cleared after its fields, so that later
    // errors about the object do not carry its name.
    className_ = info->name;
    if (auto en = entry.member("enabled")) {
      if (en->isBool())
        c->setEnabled(en->asBool());
      else
        error("\"enabled\" must be true or false");
    }
    // The address is passed on as a void pointer made from a Component*, so whoever reads it must
    // turn it back into exactly that type. The same holds for Asset* in asset().
    readFields(static_cast<Component*>(c), *info, entry, {"class", "enabled"});
    className_.clear();
  }
}

// Goes through the keys of the file, not the fields of the class, so a field the file does not
// mention keeps the value the instance was created with.
void FileLoader::readFields(void* instance, const ClassInfo& cls, const ContentNode& node,
                            std::initializer_list<std::string_view> reserved) {
  for (const std::string_view key : node.keyViews()) {
    if (std::find(reserved.begin(), reserved.end(), key) != reserved.end()) continue;
    // Opened before the field is looked up, so that "unknown field" is reported with the name that
    // was not found.
    FieldScope scope(*this, key);
    const FieldInfo* f = cls.field(key);
    if (!f) {
      error("unknown field");
      continue;
    }
    readField(*f, instance, *node.member(key), *this);
  }
}

// Takes "#id" for an id in this file, "template:path" for the root of a template, "." or "./a/b"
// from the file's first object, and a plain "a/b" from the top level.
GameObject* FileLoader::lookup(const std::string& text, std::string& why, bool& badPath) {
  if (text.starts_with("#")) {
    auto it = ids_.find(text.substr(1));
    return it == ids_.end() ? nullptr : it->second;
  }
  if (text.starts_with("template:")) {
    const std::optional<std::string> path = normaliseContentPath(text.substr(9), why);
    if (!path) {
      why = "the template path " + why;
      badPath = true;
      return nullptr;
    }
    // This may load another file, with a loader of its own, while resolve() is still working
    // through the references of this one. A template that failed to load ends here as well.
    GameObject* t = lib_.templateRoot(*path);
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
    return walk(roots.front(), path.substr(2));
  }
  return walk(nullptr, path);
}

GameObject* FileLoader::walk(GameObject* from, std::string_view path) {
  // The index is built once and not refreshed, so the first path lookup has to come after the
  // whole tree is built and `roots` is filled. resolve() keeps to this order.
  if (!indexed_) {
    indexed_ = true;
    std::vector<GameObject*> pending(roots.rbegin(), roots.rend());
    for (GameObject* r : roots) firstByName_.emplace(NameKey{nullptr, r->name()}, r);
    while (!pending.empty()) {
      GameObject* o = pending.back();
      pending.pop_back();
      for (Transform* c : o->transform().children()) {
        // emplace keeps the entry that is there, so among children with equal names the first in
        // child order wins.
        firstByName_.emplace(NameKey{&o->transform(), c->gameObject().name()}, &c->gameObject());
        pending.push_back(&c->gameObject());
      }
    }
  }
  // Like Transform::find: the first object of each name, and an empty rest is the object itself.
  while (!path.empty() || !from) {
    const size_t slash = path.find('/');
    // For "a/b" the first turn finds "a" at the top level and the second finds "b" under it.
    // Without a slash, substr takes the whole rest and the path becomes empty, which ends the
    // loop.
    auto it = firstByName_.find({from ? &from->transform() : nullptr, path.substr(0, slash)});
    if (it == firstByName_.end()) return nullptr;
    from = it->second;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return from;
}

// Must run after all objects of the file exist and `roots` is filled. References that fail are
// reported at the place stored with them, and the others are still bound.
void FileLoader::resolve() {
  for (const Deferred& d : deferred_) {
    std::string why;
    bool badPath = false;
    GameObject* target = lookup(d.text, why, badPath);
    if (!target) {
      lib_.report({file_, d.object, d.field,
                   fmt::format("{} {}{}", badPath ? "bad reference" : "dangling reference",
                               shownText(d.text), why.empty() ? "" : ": " + why)});
      continue;
    }
    // Edges are recorded for references made by templates, as input for reportTemplateCycles().
    // Scenes and assets pass no template path and add none.
    if (!templatePath_.empty() && d.text.starts_with("template:")) {
      std::string unused;
      // Normalising again cannot fail here, because lookup() found its target through the same
      // text. The stored path has to be the normal form to match the names of the other edges.
      lib_.impl().templateEdges.push_back(
          {templatePath_, *normaliseContentPath(d.text.substr(9), unused), d.object, d.field});
    }
    if (!d.bind(d.slot, *target, why))
      lib_.report(
          {file_, d.object, d.field, fmt::format("reference {}: {}", shownText(d.text), why)});
  }
  deferred_.clear();
}

}  // namespace

// ---- library -----------------------------------------------------------------------------------

ContentLibrary::ContentLibrary(World& world, const ClassRegistry& registry, fs::path root)
    : world_(world), registry_(registry), root_(std::move(root)), impl_(std::make_unique<Impl>()) {}

ContentLibrary::~ContentLibrary() {
  if (world_.scenes().buildList().size() && impl_->projectLoaded)
    WorldInternal::setSource(world_.scenes(), nullptr);
}

namespace {
// `max` counts the dots, so a limit of 300 keeps 297 characters, and it has to be at least 3.
std::string cut(std::string text, size_t max) {
  if (text.size() > max) text = text.substr(0, max - 3) + "...";
  return text;
}

// Counts files being loaded one inside the other (a template whose references load another
// template, which loads a third...), so that a long chain cannot exhaust the stack.
class NestingScope {
 public:
  // Raises the counter on entry, and the destructor lowers it on every way out, the early returns
  // included. Copying is deleted, since a copy would lower it twice.
  explicit NestingScope(int& depth) : depth_(depth) { ++depth_; }
  ~NestingScope() { --depth_; }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;
  bool tooDeep() const { return depth_ > ContentLimits::kMaxLoadNesting; }

 private:
  int& depth_;
};
}  // namespace

// The one way into `errors_`: counts the problem against its file, shortens its texts, logs it and
// keeps it. Loading goes on afterwards, so callers must handle the failure themselves.
void ContentLibrary::report(ContentError e) {
  // Messages quote content; a file with a million mistakes must not fill the memory.
  size_t& count = impl_->problemsPerFile[e.file];
  // The first problem over the limit is replaced by a notice about the limit, and those after it
  // are dropped without a log line. Each file name has its own count.
  if (++count > ContentLimits::kMaxProblemsPerFile) {
    if (count == ContentLimits::kMaxProblemsPerFile + 1)
      e = {e.file, "", "",
           fmt::format("more than {} problems; the rest are not listed",
                       ContentLimits::kMaxProblemsPerFile)};
    else
      return;
  }
  e.object = cut(std::move(e.object), 300);
  e.field = cut(std::move(e.field), 300);
  e.message = cut(std::move(e.message), 600);
  world_.log().error("content: " + e.text());
  errors_.push_back(std::move(e));
}

// A second text for the same path replaces the first. Files already loaded stay as they are, since
// the loaders look at their stored results before they read any text.
void ContentLibrary::addFile(std::string path, std::string text) {
  impl_->memoryFiles[std::move(path)] = std::move(text);
}

// A refused path goes to the log directly and not through report(), so it does not show up among
// the errors checkAll() returns.
std::optional<fs::path> ContentLibrary::resolveFile(std::string_view relative) {
  std::string why;
  std::optional<fs::path> path = resolveContentFile(root_, relative, why);
  if (!path)
    world_.log().error(
        fmt::format("content: the file path {} {}", describeJsonValue(json(relative), 120), why));
  return path;
}

namespace {
// A text given by addFile() wins over a file on disk with the same path. Each way to fail is
// reported here, so a caller that gets nullopt must not report it again.
std::optional<json> parseFile(ContentLibrary& lib, const std::map<std::string, std::string>& memory,
                              const fs::path& root, const std::string& rel) {
  std::string text, why;
  if (auto it = memory.find(rel); it != memory.end()) {
    text = it->second;
  } else {
    const std::optional<fs::path> path = resolveContentFile(root, rel, why);
    if (!path) {
      lib.report({rel, "", "", why});
      return std::nullopt;
    }
    std::optional<std::string> read = readFileText(*path, ContentLimits::kMaxFileBytes, why);
    if (!read) {
      lib.report({rel, "", "", why == "not found" ? "file not found" : "the file " + why});
      return std::nullopt;
    }
    text = std::move(*read);
  }
  std::optional<json> doc =
      parseJsonText(text, {ContentLimits::kMaxFileBytes, ContentLimits::kMaxJsonDepth}, why);
  if (!doc) lib.report({rel, "", "", why});
  return doc;
}

// The normalised form of a template, asset or scene path given by code or by build.json, or
// nullopt after reporting it.
std::optional<std::string> checkedPath(ContentLibrary& lib, std::string_view what,
                                       std::string_view path) {
  // There is no usable file name for a bad path, so the error is reported with an empty file and
  // the path goes into the message.
  std::string why;
  std::optional<std::string> normal = normaliseContentPath(path, why);
  if (!normal)
    lib.report({"", "", "", fmt::format("{} {}: the path {}", what, shownText(path), why)});
  return normal;
}
}  // namespace

// Returns false if anything was wrong, but only a missing build.json or scene list stops it.
// Otherwise the usable scene names and layers are still installed.
bool ContentLibrary::loadProject() {
  auto doc = parseFile(*this, impl_->memoryFiles, root_, "build.json");
  if (!doc) return false;
  bool ok = true;
  // The object test must come first: operator[] with a key throws on other JSON values such as a
  // list. On an object it adds a missing key as null, which then fails the array test.
  if (!doc->is_object() || !(*doc)["scenes"].is_array()) {
    report({"build.json", "", "scenes", "expected {\"scenes\": [\"Name\", ...]}"});
    return false;
  }
  std::vector<std::string> scenes;
  for (const auto& s : (*doc)["scenes"]) {
    std::string why;
    if (!s.is_string()) {
      report({"build.json", "", "scenes", "scene names must be texts"});
      ok = false;
      continue;
    }
    if (!normaliseContentPath(s.get<std::string>(), why)) {
      report({"build.json", "", "scenes",
              fmt::format("scene name {}: the path {}", shownText(s.get<std::string>()), why)});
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
      // A layer is known by its position in this list, so an entry that is not text becomes an
      // empty name instead of being dropped, which would shift the layers after it.
      for (const auto& l : layers) names.push_back(l.is_string() ? l.get<std::string>() : "");
      world_.setLayerNames(std::move(names));
    }
  }
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it.key() != "scenes" && it.key() != "layers") {
      report({"build.json", "", cut(it.key(), 100), "unknown key"});
      ok = false;
    }
  WorldInternal::setBuildList(world_.scenes(), std::move(scenes));
  // The scene system keeps a pointer to this library from here on.
  WorldInternal::setSource(world_.scenes(), this);
  impl_->projectLoaded = true;
  return ok;
}

// Loads a template on first request and returns the root of its prototype. A remembered nullptr
// means an earlier attempt failed, and its problems are not reported again.
GameObject* ContentLibrary::templateRoot(std::string_view requested) {
  // Tried with the text as given first, which spares normalising for requests already in normal
  // form. Other spellings of the same path meet at the second lookup below.
  if (auto it = impl_->templates.find(requested); it != impl_->templates.end()) return it->second;
  const std::optional<std::string> path = checkedPath(*this, "template", requested);
  if (!path) return nullptr;
  if (auto it = impl_->templates.find(*path); it != impl_->templates.end()) return it->second;
  const std::string rel = "templates/" + *path + ".json";
  if (impl_->loadingTemplates.count(*path)) {
    // Only a data asset loaded by the template itself can ask for it this early.
    report({rel, "", "", "the template is needed by a data asset it loads (a cycle)"});
    return nullptr;
  }
  NestingScope nesting(impl_->loadNesting);
  if (nesting.tooDeep()) {
    report({rel, "", "",
            fmt::format("templates and assets load each other more than {} files deep",
                        ContentLimits::kMaxLoadNesting)});
    return nullptr;  // not remembered: loaded from less deep, it may be fine
  }
  auto doc = parseFile(*this, impl_->memoryFiles, root_, rel);
  if (!doc) {
    impl_->templates.emplace(*path, nullptr);
    return nullptr;
  }
  FileLoader loader(*this, rel, *path);
  impl_->loadingTemplates.emplace(*path);
  GameObject* root = loader.buildObject(ContentNode(&*doc), nullptr);
  // Cleared before the references resolve. From here on a request for this template, even from one
  // that it refers to, is answered by the entry made next.
  impl_->loadingTemplates.erase(*path);
  // Registered before references resolve, so templates may refer to each other.
  impl_->templates.emplace(*path, root);
  if (root) loader.roots.push_back(root);
  loader.resolve();
  return root;
}

// Loads a data asset on first request. The library owns it and hands out a plain pointer. Failures
// are kept in a set of their own, so `assets` holds no empty entries.
Asset* ContentLibrary::asset(std::string_view requested) {
  if (auto it = impl_->assets.find(requested); it != impl_->assets.end()) return it->second.get();
  if (impl_->failedAssets.count(requested)) return nullptr;
  const std::optional<std::string> path = checkedPath(*this, "asset", requested);
  if (!path) return nullptr;
  if (auto it = impl_->assets.find(*path); it != impl_->assets.end()) return it->second.get();
  if (impl_->failedAssets.count(*path)) return nullptr;
  const std::string rel = "assets/" + *path + ".json";
  if (impl_->loadingAssets.count(*path)) {
    report({rel, "", "", "the asset refers to itself"});
    return nullptr;
  }
  NestingScope nesting(impl_->loadNesting);
  if (nesting.tooDeep()) {
    report({rel, "", "",
            fmt::format("templates and assets load each other more than {} files deep",
                        ContentLimits::kMaxLoadNesting)});
    return nullptr;  // not remembered: loaded from less deep, it may be fine
  }
  auto doc = parseFile(*this, impl_->memoryFiles, root_, rel);
  const ClassInfo* cls = nullptr;
  if (doc && doc->is_object() && (*doc)["class"].is_string())
    cls = registry_.find((*doc)["class"].get<std::string>());
  if (!doc || !cls || cls->kind != ClassKind::Asset || !cls->createAsset) {
    // Without a document parseFile() has already reported the reason, so this message is for files
    // that parsed but name no class that can be created.
    if (doc) report({rel, "", "class", "expected \"class\" naming a data asset class"});
    impl_->failedAssets.emplace(*path);
    return nullptr;
  }
  // Unlike a template, an asset stays marked through resolve() and is registered after it. A file
  // loaded on the way that asks for this asset gets the cycle error, not a half-filled asset.
  impl_->loadingAssets.emplace(*path);
  std::unique_ptr<Asset> a = cls->createAsset();
  a->setAssetPath(*path);
  FileLoader loader(*this, rel);
  loader.readFields(static_cast<Asset*>(a.get()), *cls, ContentNode(&*doc), {"class"});
  loader.resolve();
  impl_->loadingAssets.erase(*path);
  Asset* out = a.get();
  // Moving the unique_ptr into the map does not move the asset, so `out` stays valid.
  impl_->assets.emplace(*path, std::move(a));
  return out;
}

// Loads a scene on first request and returns its top-level objects. nullptr means failure, while a
// scene with an empty object list gives an empty vector.
const std::vector<GameObject*>* ContentLibrary::sceneRoots(std::string_view requested) {
  if (auto it = impl_->scenes.find(requested); it != impl_->scenes.end()) return &it->second;
  if (impl_->failedScenes.count(requested)) return nullptr;
  const std::optional<std::string> name = checkedPath(*this, "scene", requested);
  if (!name) return nullptr;
  if (auto it = impl_->scenes.find(*name); it != impl_->scenes.end()) return &it->second;
  if (impl_->failedScenes.count(*name)) return nullptr;
  const std::string rel = "scenes/" + *name + ".json";
  // A scene counts as one level for the templates and assets it loads in turn. Their own loads
  // test the limit.
  NestingScope nesting(impl_->loadNesting);
  auto doc = parseFile(*this, impl_->memoryFiles, root_, rel);
  if (!doc || !doc->is_object() || !(*doc)["objects"].is_array()) {
    if (doc) report({rel, "", "", "expected {\"objects\": [...]}"});
    impl_->failedScenes.emplace(*name);
    return nullptr;
  }
  for (auto it = doc->begin(); it != doc->end(); ++it)
    if (it.key() != "objects") report({rel, "", cut(it.key(), 100), "unknown key"});
  FileLoader loader(*this, rel);
  const ContentNode objects(&(*doc)["objects"]);
  // Entries that could not be built are left out of the roots, so "." refers to the first object
  // that was built.
  for (size_t i = 0; i < objects.size(); ++i)
    if (GameObject* o = loader.buildObject(objects.at(i), nullptr)) loader.roots.push_back(o);
  loader.resolve();
  return &impl_->scenes.emplace(*name, loader.roots).first->second;
}

// Loads the files found on disk and in memory, then runs the checks that need all of them. The
// result also holds problems recorded by loads before this call.
std::vector<ContentError> ContentLibrary::checkAll() {
  // Every load below records its problems in errors_, which is what this returns.
  if (!impl_->projectLoaded) (void)loadProject();
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code forms do not throw, so a root folder that is missing just adds no files, and a
  // library fed by addFile() alone works too.
  if (fs::is_directory(root_, ec))
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->is_regular_file() && it->path().extension() == ".json")
        files.push_back(fs::relative(it->path(), root_).generic_string());
    }
  for (const auto& [path, text] : impl_->memoryFiles) files.push_back(path);
  // Sorting lets the check of the build list use a binary search and brings equal paths together,
  // so a file present both on disk and in memory is listed once.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  auto strip = [](const std::string& f, size_t prefix) {
    // Takes off the folder and the 5 characters of ".json": "scenes/Main.json" has 16, and 16 - 7
    // - 5 leaves the 4 of "Main".
    return f.substr(prefix, f.size() - prefix - 5);
  };
  for (const std::string& f : files) {
    if (f.starts_with("scenes/"))
      (void)sceneRoots(strip(f, 7));
    else if (f.starts_with("templates/"))
      (void)templateRoot(strip(f, 10));
    else if (f.starts_with("assets/"))
      (void)asset(strip(f, 7));
  }
  for (const std::string& s : world_.scenes().buildList())
    if (!std::binary_search(files.begin(), files.end(), "scenes/" + s + ".json"))
      report({"build.json", "", "scenes",
              fmt::format("scene \"{}\" has no file scenes/{}.json", s, s)});
  // Needs the loads above, since resolve() records the edges as templates load. The validators
  // come last and so find all content in place.
  reportTemplateCycles();
  for (const Validator& v : validators_) v(*this);
  return errors_;
}

namespace {
std::string cycleText(const std::vector<std::string_view>& nodes) {
  // A long cycle is shown by its ends.
  std::string out;
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Shows the first and last four. With 12 nodes, indexes 0 to 3 are written, "(4 more)" stands
    // for 4 to 7, and i is set to 7 so that the loop goes on at 8.
    if (nodes.size() > 9 && i == 4) {
      out += fmt::format(" -> ... ({} more)", nodes.size() - 8);
      i = nodes.size() - 5;
      continue;
    }
    out += (i ? " -> " : "") + fmt::format("templates/{}.json", nodes[i]);
  }
  return out;
}
}  // namespace

void ContentLibrary::reportTemplateCycles() {
  // Depth-first search without recursion (a chain of templates may be long); every edge that
  // leads back to a template still on the path closes a cycle, reported at that reference.
  std::map<std::string_view, std::vector<const TemplateEdge*>> out;
  // The keys are views into the strings of `templateEdges`, and the lists hold pointers to its
  // elements, so that vector must not grow while this method runs.
  for (const TemplateEdge& e : impl_->templateEdges) out[e.from].push_back(&e);
  // OnPath is a template whose references are still being followed, Done one whose references are
  // all seen. New has the value 0, which is what mark[] gives a name it has not met.
  enum class Mark { New, OnPath, Done };
  std::map<std::string_view, Mark> mark;
  struct Step {
    std::string_view node;
    // The next reference to follow. It takes the place of the loop variable a recursive search
    // would keep on the stack.
    size_t next = 0;
  };
  for (const auto& [start, edges] : out) {
    if (mark[start] != Mark::New) continue;
    std::vector<Step> path{{start}};
    mark[start] = Mark::OnPath;
    while (!path.empty()) {
      Step& top = path.back();
      const auto found = out.find(top.node);
      // A template that refers to no other has no entry in `out`, so it counts as having no edges
      // and is finished at once.
      const size_t count = found == out.end() ? 0 : found->second.size();
      if (top.next == count) {
        mark[top.node] = Mark::Done;
        path.pop_back();
        continue;
      }
      // `next` moves on before anything is pushed. push_back below may move the steps in memory,
      // so `top` must not be used after it.
      const TemplateEdge& e = *found->second[top.next++];
      Mark& m = mark[e.to];
      if (m == Mark::New) {
        m = Mark::OnPath;
        path.push_back({e.to});
      } else if (m == Mark::OnPath) {
        std::vector<std::string_view> nodes;
        bool inCycle = false;
        for (const Step& s : path) {
          // Collects the path from the first visit of the target to its end. For A -> B -> C with
          // a reference from C to B, A is left out and the text reads B -> C -> B.
          inCycle = inCycle || s.node == e.to;
          if (inCycle) nodes.push_back(s.node);
        }
        nodes.push_back(e.to);
        report({"templates/" + e.from + ".json", e.object, e.field,
                fmt::format("template cycle {}: instantiating it would create itself without end",
                            cycleText(nodes))});
      }
    }
  }
}

std::vector<std::string> ContentLibrary::loadedTemplates() const {
  std::vector<std::string> out;
  // Templates that failed are stored as nullptr and are left out here. Assets and scenes keep
  // their failures apart, so the two methods below need no such test.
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
