// The staged build of a scene from its data trees: objects, components, field values, prefab
// instances with overrides, then references resolved by path. Any fault discards what was built.
// fileSceneSource hands Engine::loadScene / loadSceneAsync one build per load.
#include "platform/scene/scene_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/core/assets.h"
#include "platform/core/game_object.h"
#include "platform/core/reflect.h"
#include "platform/core/scene_event.h"

namespace elimia {

namespace fs = std::filesystem;

// ---- the scene build ----

namespace {

// One of these is shared by the builds of a source. They hold it as const, and it must stay in
// place for as long as any of them runs.
struct SourceConfig {
  fs::path sceneDir;
  SceneFileOptions options;
  fs::path cookDir;  // empty: no cooking
  // Mutable because builds see the config as const. Set before the folder is made, so preparing it
  // is attempted once per source and not once per file.
  mutable bool cookDirReady = false;
};

// One scene or prefab file, read once per build.
struct ParsedFile {
  fs::path path;
  std::string label;  // how messages name it: the scene or prefab name
  DataNode root;
  // Counting means the file's objects are being counted further up the recursion, so meeting it
  // again in that state is an include cycle. Counted means objectCount can be reused.
  enum class State { Unvisited, Counting, Counted } state = State::Unvisited;
  // Includes the objects of nested prefabs, and holds a meaningful number only once the state is
  // Counted.
  std::size_t objectCount = 0;
};

// The keys of an object; their order is ObjectKey's.
constexpr std::string_view kObjectKeys[] = {"name",     "tag",      "layer",    "active",
                                            "position", "rotation", "scale",    "components",
                                            "children", "prefab",   "overrides"};
// objectKey casts an index of kObjectKeys straight to this enum, so a key added to one must be
// added to the other at the same place. Unknown stays last, past the end of the table.
enum class ObjectKey {
  Name,
  Tag,
  Layer,
  Active,
  Position,
  Rotation,
  Scale,
  Components,
  Children,
  Prefab,
  Overrides,
  Unknown
};

// For example "layer" is found at index 2, which is ObjectKey::Layer. The match is exact, so a key
// in other letter case is Unknown.
ObjectKey objectKey(std::string_view k) {
  for (std::size_t i = 0; i < std::size(kObjectKeys); ++i)
    if (k == kObjectKeys[i]) return static_cast<ObjectKey>(i);
  return ObjectKey::Unknown;
}

const char* nodeKindName(const DataNode& n) {
  return n.isMap() ? "a map" : n.isSequence() ? "a list" : n.isNull() ? "nothing" : "a value";
}

// Answers from the type alone, looking through arrays and records: an array of events counts even
// when the value at hand is empty. That makes the answer reusable for a whole class.
bool typeHasEvents(const TypeInfo& t) {
  switch (t.kind) {
    case TypeKind::Event:
      return true;
    case TypeKind::Array:
      return typeHasEvents(*t.element);
    case TypeKind::Record:
      for (const FieldInfo& f : t.fields)
        if (typeHasEvents(*f.type)) return true;
      return false;
    default:
      return false;
  }
}

// Walks a value the same way typeHasEvents walks its type. The two must follow the same kinds, or
// events would be announced but not visited, or the reverse.
template <class F>
void forEachEvent(const TypeInfo& t, void* v, const F& f) {
  switch (t.kind) {
    case TypeKind::Event:
      f(*static_cast<SceneEvent*>(v));
      break;
    case TypeKind::Array:
      // The length is read once before the loop, so f must not resize the array it is being called
      // from.
      for (std::size_t i = 0, n = t.size(v); i < n; ++i) forEachEvent(*t.element, t.at(v, i), f);
      break;
    case TypeKind::Record:
      for (const FieldInfo& fi : t.fields) forEachEvent(*fi.type, fi.address(v), f);
      break;
    default:
      break;
  }
}

// The caller repeats step() until it returns true, then asks failed() before taking the roots.
// Prepare checks the shape of the trees and counts objects before the first one is created, which
// is why the building code can use lookups without testing them again. The LoadContext base is how
// field parsers, given *this, hand back references that cannot be resolved yet.
class FileSceneBuild final : public SceneBuild, private LoadContext {
 public:
  FileSceneBuild(std::shared_ptr<const SourceConfig> cfg, std::string name, bool async)
      : cfg_(std::move(cfg)), engine_(&Engine::current()), name_(std::move(name)), async_(async) {}
  // Destroys only what is still in roots_. Once takeRoots has handed the objects over, the list is
  // empty and nothing is discarded.
  ~FileSceneBuild() override { discardAll(); }

  bool step() override;
  float progress() const override;
  bool failed() const override { return failed_; }
  const std::string& error() const override { return error_; }
  // The exchange leaves roots_ empty, which passes responsibility for the objects to the caller. A
  // plain copy would let the destructor discard a scene already in use.
  std::vector<GameObject*> takeRoots() override { return std::exchange(roots_, {}); }

 private:
  enum class Phase { Prepare, Build, Resolve, Done };

  // Field values met inside a prefab instance wait here until its overrides are applied, so
  // each field is parsed once, with its final value (references point into parsed values).
  struct Pending {
    struct Comp {
      Component* c;
      std::vector<std::pair<const FieldInfo*, const DataNode*>> fields;
    };
    // Kept in the order components were first met, which is the order flush parses them in. The
    // index map beside it only finds a component's place in this list.
    std::vector<Comp> comps;
    std::unordered_map<Component*, std::size_t> index;
    // Keeps one entry per field. If a prefab gives a field 1 and an override gives it 5, the entry
    // keeps its place and ends up pointing at the node holding 5.
    void set(Component* c, const FieldInfo* f, const DataNode* v) {
      // comps.size() is the position the push_back below fills, so the stored index is right only
      // while the two lines stay together.
      auto [it, added] = index.emplace(c, comps.size());
      if (added) comps.push_back({c, {}});
      auto& fields = comps[it->second].fields;
      for (auto& e : fields)
        if (e.first == f) {
          e.second = v;  // a later override wins
          return;
        }
      fields.emplace_back(f, v);
    }
  };

  // The pointers lead into trees owned by files_. The file travels with the node because a "./"
  // prefab name is resolved against the file it was written in. A null parent makes a root of the
  // scene.
  struct WorkItem {
    const DataNode* node;
    GameObject* parent;
    ParsedFile* file;
  };

  struct DeferredRef {
    // Points into a component's parsed value, so that value must not be parsed again or moved
    // between parsing and resolving.
    HandleId* dst;
    const DataNode* path;
    // Where a relative path starts: the object that owns the component being parsed when the
    // reference was met.
    GameObject* base;
    const ClassInfo* cls;  // null: an object reference
  };

  // ---- phases ----
  void prepare();
  void buildSome(std::size_t budget);
  void resolveSome(std::size_t budget);
  void checkEventTargets();
  bool fail(std::string message);
  void discardAll();

  // ---- files ----
  ParsedFile& loadFile(const fs::path& path, std::string label);
  ParsedFile& prefabFile(const DataNode& ref, const ParsedFile& from);
  fs::path cookedPathFor(const fs::path& file) const;

  // ---- validation and counting (prepare) ----
  std::size_t countObject(const DataNode& n, ParsedFile& file, bool isOverride);
  void checkComponentEntry(const DataNode& entry);

  // ---- building ----
  GameObject* buildNode(const DataNode& n, GameObject* parent, ParsedFile& file, Pending* pending,
                        bool childrenToWork, const std::string* defaultName);
  void applyBody(GameObject& o, const DataNode& n, ParsedFile& file, Pending* pending,
                 bool existing, bool childrenToWork);
  void applyComponent(GameObject& o, const DataNode& entry, Pending* pending, bool existing);
  void parseField(Component& c, const FieldInfo& f, const DataNode& v);
  void flush(Pending& p);

  // ---- paths ----
  GameObject* resolvePath(const DataNode& node, GameObject* base);
  GameObject* childNamed(GameObject* parent, std::string_view name, const DataNode& node,
                         bool isOverride, bool indexed);
  GameObject* rootNamed(std::string_view name, const DataNode& node);
  GameObject* overrideTarget(GameObject& root, const DataNode& pathNode, const std::string& path);

  // LoadContext
  void deferObjectRef(HandleId* dst, const DataNode& path) override {
    // base_ is copied now because the next parseField call changes it, long before the path is
    // resolved.
    refs_.push_back({dst, &path, base_, nullptr});
  }
  void deferComponentRef(HandleId* dst, const ClassInfo& cls, const DataNode& path) override {
    refs_.push_back({dst, &path, base_, &cls});
  }

  std::shared_ptr<const SourceConfig> cfg_;
  Engine* engine_;
  std::string name_;
  bool async_;
  Phase phase_ = Phase::Prepare;
  bool failed_ = false;
  std::string error_;

  // Keyed by normalised path. The files are held by pointer so that their addresses survive growth
  // of the map: work items, prefabRefs_ and pending fields all point into them.
  std::unordered_map<std::string, std::unique_ptr<ParsedFile>> files_;
  // Prefab references already resolved: (the referring file for a "./" or "../" name, else
  // null; the name as written) to its file. A scene names the same few prefabs many times, and
  // each name is resolved, normalised and checked against the scenes folder once.
  struct PrefabKeyHash {
    std::size_t operator()(const std::pair<const ParsedFile*, std::string_view>& k) const {
      return std::hash<std::string_view>{}(k.second) ^ (std::hash<const void*>{}(k.first) << 1);
    }
  };
  std::unordered_map<std::pair<const ParsedFile*, std::string_view>, ParsedFile*, PrefabKeyHash>
      prefabRefs_;
  // The files being counted at this moment, outermost first. It gives both the nesting depth and
  // the chain shown for an include cycle.
  std::vector<ParsedFile*> includeStack_;
  // Used as a stack, with the next object at the back. Lists are therefore pushed in reverse, so
  // that siblings are built in file order.
  std::vector<WorkItem> work_;
  std::vector<GameObject*> roots_;
  std::vector<DeferredRef> refs_;
  std::vector<Component*> eventComponents_;
  std::vector<Component*> builtComponents_;  // classes with a `built` hook, in build order
  // Whether a class or one of its bases has a field that can hold events, worked out when the
  // class is first added to an object.
  std::unordered_map<const ClassInfo*, bool> classHasEvents_;
  // Per parent (null for the build's roots), each name with the first object bearing it and how
  // many do. The keys view the objects' own names, so names and child lists must stay unchanged
  // once indexed. It is filled only while references are resolved, after building has ended.
  std::unordered_map<const GameObject*,
                     std::unordered_map<std::string_view, std::pair<GameObject*, int>>>
      nameIndex_;
  GameObject* base_ = nullptr;  // the object whose component is being parsed
  std::size_t total_ = 0, built_ = 0, resolved_ = 0;
};

// True means the build is over, whether it succeeded or failed; false asks for another call. A
// synchronous build gets an unlimited budget and finishes in one call. An asynchronous one also
// returns after preparing and after the built hooks, so these do not share a step with the next
// phase.
bool FileSceneBuild::step() {
  if (phase_ == Phase::Done) return true;
  // The lower bound of 1 guarantees progress: with a setting of 0 or less, buildSome would build
  // nothing and step would return false forever.
  const std::size_t budget =
      async_ ? static_cast<std::size_t>(std::max(cfg_->options.objectsPerStep, 1))
             : std::numeric_limits<std::size_t>::max();
  try {
    if (phase_ == Phase::Prepare) {
      prepare();
      // Advanced only after prepare has returned, and before the asynchronous return, so the next
      // call goes straight on to building.
      phase_ = Phase::Build;
      if (async_) return false;
    }
    if (phase_ == Phase::Build) {
      buildSome(budget);
      if (!work_.empty()) return false;
      // Components that add children of their own (a model's nodes) do so now, so that
      // references may name those children.
      for (Component* c : builtComponents_)
        for (const ClassInfo* k = &c->classInfo(); k; k = k->base())
          if (k->built) {
            // Only the hook nearest to the component's own class runs; one in a derived class
            // takes the place of its base's.
            k->built(*c);
            break;
          }
      builtComponents_.clear();
      phase_ = Phase::Resolve;
      if (async_) return false;
    }
    if (phase_ == Phase::Resolve) {
      // References get four times the object budget: 50 objects per step means 200 references. The
      // unlimited budget is passed unchanged because multiplying it would wrap around.
      resolveSome(budget == std::numeric_limits<std::size_t>::max() ? budget : budget * 4);
      if (resolved_ < refs_.size()) return false;
      // Has to wait for the last reference, since it reads the targets that resolving fills in.
      checkEventTargets();
      phase_ = Phase::Done;
    }
  } catch (const DataError& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    // Other exceptions know nothing of the scene, so its name is put in front; a DataError's text
    // is used as it is.
    return fail("scene \"" + name_ + "\": " + e.what());
  }
  return true;
}

// Building moves from 0.05 to 0.9 and resolving covers the rest. With 100 of 200 objects built the
// result is 0.05 + 0.85 * 0.5 = 0.475.
float FileSceneBuild::progress() const {
  if (phase_ == Phase::Done) return 1.0f;
  if (phase_ == Phase::Prepare) return 0.0f;
  float p = 0.05f;
  if (total_) p += 0.85f * static_cast<float>(built_) / static_cast<float>(total_);
  if (phase_ == Phase::Resolve)
    p = 0.9f + (refs_.empty()
                    ? 0.1f
                    : 0.1f * static_cast<float>(resolved_) / static_cast<float>(refs_.size()));
  // Held below 1 so that a full bar appears only in Phase::Done, which the first line answers.
  return std::min(p, 0.99f);
}

// Returns true so that step can return the call directly: a failed build is also a finished one.
// The error text is stored apart from what discardAll clears, so it can still be read afterwards.
bool FileSceneBuild::fail(std::string message) {
  failed_ = true;
  error_ = std::move(message);
  discardAll();
  phase_ = Phase::Done;
  return true;
}

// Handing over the roots is enough, because an object created here either is a root or hangs below
// one. The other lists point at those objects or into them and must be emptied along with them.
void FileSceneBuild::discardAll() {
  for (GameObject* r : roots_) engine_->discardStaged(r);
  roots_.clear();
  work_.clear();
  refs_.clear();
  eventComponents_.clear();
  builtComponents_.clear();
  nameIndex_.clear();
}

// ---- files ----

fs::path FileSceneBuild::cookedPathFor(const fs::path& file) const {
  if (cfg_->cookDir.empty()) return {};
  // The cooked file mirrors the source's place below the scenes folder: prefabs/door.yaml becomes
  // prefabs/door.yaml.cooked under cookDir. A path that leads out of the folder has no such place
  // and gets an empty result.
  fs::path rel = file.lexically_relative(cfg_->sceneDir);
  if (rel.empty() || *rel.begin() == "..") return {};
  if (!cfg_->cookDirReady) {
    // The cooked folder ignores itself, so that one placed in a checkout (cookDir) never shows
    // up as a change to commit.
    cfg_->cookDirReady = true;
    // With an error code create_directories reports failure instead of throwing.
    std::error_code ec;
    fs::create_directories(cfg_->cookDir, ec);
    if (!fs::exists(cfg_->cookDir / ".gitignore", ec))
      writeFileAtomically(cfg_->cookDir / ".gitignore", "*\n");
  }
  fs::path cooked = cfg_->cookDir / rel;
  // Appends to the file name without a separator, unlike the / above.
  cooked += ".cooked";
  return cooked;
}

// Callers look in files_ first and pass a normalised path. Loading a path twice would replace its
// entry and destroy a tree that other pointers still lead into.
ParsedFile& FileSceneBuild::loadFile(const fs::path& path, std::string label) {
  auto f = std::make_unique<ParsedFile>();
  f->path = path;
  f->label = std::move(label);
  f->root = readDataFile(path, cookedPathFor(path));
  // Taken before the move; moving the unique_ptr transfers ownership but leaves the ParsedFile at
  // the same address.
  ParsedFile& ref = *f;
  files_[path.string()] = std::move(f);
  return ref;
}

// Bounds on one scene: prefabs within prefabs, and objects in all (prefab instances counted in
// full), so that a small file cannot exhaust the stack or the memory.
constexpr std::size_t kMaxPrefabDepth = 32;
constexpr std::size_t kMaxSceneObjects = 200'000;

// Whether the normalised `path` lies inside the folder `dir`: scene and prefab names with ".."
// or an absolute path must not reach files outside the scenes folder.
static bool insideFolder(const fs::path& path, fs::path dir) {
  dir = dir.lexically_normal();
  // A normalised folder such as "scenes/" ends in an empty file name; the parent path drops the
  // trailing slash, giving "scenes".
  if (dir.has_filename() == false && dir.has_parent_path()) dir = dir.parent_path();
  // Works on the text of the paths, so the file need not exist. For "scenes",
  // "scenes/prefabs/a.yaml" gives "prefabs/a.yaml" and passes, while "other/a.yaml" gives
  // "../other/a.yaml" and is refused.
  const fs::path rel = path.lexically_relative(dir);
  return !rel.empty() && rel.is_relative() && *rel.begin() != ".." && rel != ".";
}

// "door" means prefabs/door.yaml in the scenes folder, while "./door" written in
// prefabs/house/hall.yaml means prefabs/house/door.yaml. Counting resolves each reference first,
// so when building asks again the answer comes from prefabRefs_ without touching the disk.
ParsedFile& FileSceneBuild::prefabFile(const DataNode& ref, const ParsedFile& from) {
  if (!ref.isScalar() || ref.scalar.empty())
    throw DataError(ref.mark, std::string("expected a prefab name, found ") + nodeKindName(ref));
  const std::string& name = ref.scalar;
  bool relative = name.starts_with("./") || name.starts_with("../");
  // The name views the referring file's data tree, which lives as long as this build.
  const std::pair<const ParsedFile*, std::string_view> key{relative ? &from : nullptr, name};
  if (auto known = prefabRefs_.find(key); known != prefabRefs_.end()) return *known->second;
  fs::path path = relative ? from.path.parent_path() / name : cfg_->sceneDir / "prefabs" / name;
  // Only a missing .yaml is added, without replacing another ending: "door.v2" becomes
  // "door.v2.yaml".
  if (path.extension() != ".yaml") path += ".yaml";
  // Different spellings of one file must give the same key in files_, or it would be read twice
  // and a cycle through it could go unnoticed.
  path = path.lexically_normal();
  if (!insideFolder(path, cfg_->sceneDir))
    throw DataError(ref.mark, "prefab \"" + name + "\" is outside the scenes folder");
  auto it = files_.find(path.string());
  if (it != files_.end()) {
    prefabRefs_.emplace(key, it->second.get());
    return *it->second;
  }
  std::error_code ec;
  if (!fs::is_regular_file(path, ec))
    throw DataError(ref.mark, "prefab \"" + name + "\" not found (no file " + path.string() + ")");
  ParsedFile& pf = loadFile(path, name);
  if (pf.root.isNull()) throw DataError(pf.root.mark, "empty prefab file \"" + name + "\"");
  prefabRefs_.emplace(key, &pf);
  return pf;
}

// ---- validation and counting ----

void FileSceneBuild::prepare() {
  fs::path path = (cfg_->sceneDir / (name_ + ".yaml")).lexically_normal();
  // An empty name skips this test so that it gets the "not found" message below.
  if (!name_.empty() && !insideFolder(path, cfg_->sceneDir))
    throw DataError("scene \"" + name_ + "\" is outside the scenes folder");
  std::error_code ec;
  if (name_.empty() || !fs::is_regular_file(path, ec))
    throw DataError("scene \"" + name_ + "\" not found (no file " + path.string() + ")");
  ParsedFile& scene = loadFile(path, name_);
  const DataNode& root = scene.root;
  if (root.isNull())
    throw DataError(root.mark, "empty scene file (expected \"objects:\" with a list of objects)");
  if (!root.isMap())
    throw DataError(root.mark,
                    std::string("expected a map with \"objects:\", found ") + nodeKindName(root));
  for (const auto& [k, v] : root.entries)
    if (k != "objects")
      throw DataError(v.mark, "unknown scene key \"" + k + "\" (expected objects)");
  const DataNode* objects = root.find("objects");
  if (!objects) throw DataError(root.mark, "scene without \"objects:\"");
  // "objects:" with nothing after it is a valid empty scene: no work is queued and total_ stays 0.
  if (objects->isNull()) return;
  if (!objects->isSequence())
    throw DataError(objects->mark,
                    std::string("expected a list of objects, found ") + nodeKindName(*objects));
  includeStack_.push_back(&scene);
  for (const DataNode& o : objects->items) {
    // Checked after each top-level object. With a prefab of 1,000 objects, 200 instances make
    // exactly 200,000 and pass; the 201st is refused.
    total_ += countObject(o, scene, false);
    if (total_ > kMaxSceneObjects)
      throw DataError(o.mark, "the scene would hold more than " + std::to_string(kMaxSceneObjects) +
                                  " objects");
  }
  includeStack_.pop_back();
  // Pushed last to first, so the first object in the file is on top of the stack and is built
  // first.
  for (auto it = objects->items.rbegin(); it != objects->items.rend(); ++it)
    work_.push_back({&*it, nullptr, &scene});
}

// applyComponent relies on this check: it looks up "class" and the class info again and
// dereferences both without testing them.
void FileSceneBuild::checkComponentEntry(const DataNode& entry) {
  if (!entry.isMap())
    throw DataError(
        entry.mark,
        std::string("expected a component {class: Name, fields...}, found ") + nodeKindName(entry));
  const DataNode* cls = entry.find("class");
  if (!cls || !cls->isScalar())
    throw DataError(cls ? cls->mark : entry.mark, "component without \"class: Name\"");
  const ClassInfo* info = Registry::get().find(cls->scalar);
  if (!info) throw DataError(cls->mark, "unknown component class \"" + cls->scalar + "\"");
  if (!info->create)
    throw DataError(cls->mark, "component class \"" + cls->scalar + "\" cannot be created");
  // Field names are checked while building, where each is looked up anyway.
}

// Returns how many objects the node will create, checking its structure on the way. An override
// changes an object that exists already, so it starts at 0 and adds only its children. An instance
// of a 5-object prefab with one child of its own and an override adding two children counts 5 + 1
// + 2 = 8.
std::size_t FileSceneBuild::countObject(const DataNode& n, ParsedFile& file, bool isOverride) {
  if (!n.isMap())
    throw DataError(n.mark, std::string("expected an object (a map of name, components, "
                                        "children...), found ") +
                                nodeKindName(n));
  const DataNode *prefab = nullptr, *name = nullptr, *comps = nullptr, *kids = nullptr,
                 *overrides = nullptr;
  for (const auto& [k, v] : n.entries) {
    const ObjectKey key = objectKey(k);
    switch (key) {
      case ObjectKey::Unknown:
        throw DataError(v.mark, "unknown object key \"" + k +
                                    "\" (expected name, tag, layer, active, position, rotation, "
                                    "scale, components, children, prefab or overrides)");
      case ObjectKey::Prefab:
      case ObjectKey::Overrides:
        if (isOverride) throw DataError(v.mark, "\"" + k + "\" is not allowed in an override");
        (key == ObjectKey::Prefab ? prefab : overrides) = &v;
        break;
      case ObjectKey::Name:
        name = &v;
        break;
      case ObjectKey::Components:
        comps = &v;
        break;
      case ObjectKey::Children:
        kids = &v;
        break;
      // The values of the remaining keys are not looked at here; their parsers judge them when
      // applyBody runs.
      default:
        break;
    }
  }
  if (name) {
    if (!name->isScalar() || name->scalar.empty())
      throw DataError(name->mark, "expected an object name");
    // Reference and override paths are split at '/', so an object with one in its name could not
    // be reached by path.
    if (name->scalar.find('/') != std::string::npos)
      throw DataError(name->mark, "object name \"" + name->scalar + "\" contains '/'");
  } else if (!prefab && !isOverride) {
    // A prefab file's root may leave its name out: it takes the prefab's name.
    if (&n != &file.root) throw DataError(n.mark, "object without \"name\"");
  }
  std::size_t count = isOverride ? 0 : 1;
  if (prefab) {
    ParsedFile& pf = prefabFile(*prefab, file);
    if (pf.state == ParsedFile::State::Counting) {
      std::string chain;
      bool in = false;
      // The chain starts at the repeated file and leaves out what led to it. If the scene uses a,
      // a uses b and b uses a, the message ends in "a -> b -> a".
      for (ParsedFile* f : includeStack_) {
        in = in || f == &pf;
        if (in) chain += f->label + " -> ";
      }
      throw DataError(prefab->mark, "prefab include cycle: " + chain + pf.label);
    }
    // A file is counted at its first use; later instances take the stored number, however large
    // the prefab is.
    if (pf.state == ParsedFile::State::Unvisited) {
      if (includeStack_.size() >= kMaxPrefabDepth)
        throw DataError(prefab->mark,
                        "prefabs nested more than " + std::to_string(kMaxPrefabDepth) + " deep");
      pf.state = ParsedFile::State::Counting;
      includeStack_.push_back(&pf);
      pf.objectCount = countObject(pf.root, pf, false);
      includeStack_.pop_back();
      pf.state = ParsedFile::State::Counted;
    }
    // Replaces the initial 1 instead of adding to it, because the instance's object is the
    // prefab's own root.
    count = pf.objectCount;
  }
  if (comps && !comps->isNull()) {
    if (!comps->isSequence())
      throw DataError(comps->mark,
                      std::string("expected a list of components, found ") + nodeKindName(*comps));
    for (const DataNode& c : comps->items) checkComponentEntry(c);
  }
  if (kids && !kids->isNull()) {
    if (!kids->isSequence())
      throw DataError(kids->mark, std::string("expected a list of child objects, found ") +
                                      nodeKindName(*kids));
    for (const DataNode& c : kids->items) count += countObject(c, file, false);
  }
  if (const DataNode* ov = overrides; ov && !ov->isNull()) {
    if (!prefab) throw DataError(ov->mark, "\"overrides\" need a \"prefab\" to override");
    if (!ov->isMap())
      throw DataError(ov->mark, std::string("expected a map from paths inside the prefab to "
                                            "overrides, found ") +
                                    nodeKindName(*ov));
    // The body belongs to the file it is written in, not to the prefab, so relative prefab names
    // inside it are resolved from here.
    for (const auto& [path, body] : ov->entries) count += countObject(body, file, true);
  }
  return count;
}

// ---- building ----

void FileSceneBuild::buildSome(std::size_t budget) {
  // The budget is compared only between work items. An instance is built whole, so with a budget
  // of 50 a 300-object prefab still goes up in one step.
  const std::size_t start = built_;
  while (!work_.empty() && built_ - start < budget) {
    // Copied and popped before building, because buildNode may push the object's children onto the
    // same vector.
    WorkItem item = work_.back();
    work_.pop_back();
    buildNode(*item.node, item.parent, *item.file, nullptr, true, nullptr);
  }
}

// A plain node becomes one object. An instance is made in layers, each written over the one
// before: the prefab's own tree, then the body of the instance, then its overrides. Component
// fields are gathered along the way and parsed at the end.
GameObject* FileSceneBuild::buildNode(const DataNode& n, GameObject* parent, ParsedFile& file,
                                      Pending* pending, bool childrenToWork,
                                      const std::string* defaultName) {
  if (const DataNode* prefab = n.find("prefab")) {
    ParsedFile& pf = prefabFile(*prefab, file);
    Pending local;
    // A nested instance adds to the outer one's pending fields, so the outermost instance has the
    // last word on each field.
    Pending* p = pending ? pending : &local;
    // The name for a prefab root that gives none: the label "props/door.yaml" yields "door".
    std::string stem = fs::path(pf.label).stem().string();
    // Children are built at once and not queued, since the overrides below must find them.
    GameObject* r = buildNode(pf.root, parent, pf, p, false, &stem);
    // If red_door's root is itself an instance of door and has no name, the object first gets its
    // name from door and is then renamed "red_door". A default name is passed only for the root of
    // a prefab file.
    if (defaultName && !n.find("name")) r->name = *defaultName;  // a prefab made of a prefab
    applyBody(*r, n, file, p, true, false);
    if (const DataNode* ov = n.find("overrides"))
      for (const auto& [path, body] : ov->entries) {
        GameObject* target = overrideTarget(*r, body, path);
        applyBody(*target, body, file, p, true, false);
      }
    // Only the outermost instance flushes. Doing it in a nested one would parse fields that an
    // outer override may still replace.
    if (!pending) flush(local);
    return r;
  }
  const DataNode* name = n.find("name");
  // defaultName is not null when the name is missing: countObject allows that only for a prefab
  // file's root, which is given the stem.
  GameObject* o = engine_->createStaged(name ? name->scalar : *defaultName, parent);
  // Recorded before the body is applied, so that a fault in the body still leaves the object where
  // discardAll finds it.
  if (!parent) roots_.push_back(o);
  ++built_;
  applyBody(*o, n, file, pending, false, childrenToWork);
  return o;
}

// Only the keys present are written, so an override leaves the rest of the object as the prefab
// made it. Tag, layer, active state and transform are written at once and simply overwritten by
// later layers; component fields go through pending inside an instance. `existing` says the object
// was there before this body.
void FileSceneBuild::applyBody(GameObject& o, const DataNode& n, ParsedFile& file, Pending* pending,
                               bool existing, bool childrenToWork) {
  for (const auto& [k, v] : n.entries) {
    switch (objectKey(k)) {
      case ObjectKey::Name:
        // A new object was given its name when it was created.
        if (existing) o.name = v.scalar;
        break;
      case ObjectKey::Tag:
        typeOf<std::string>().parse(typeOf<std::string>(), &o.tag, v, *this);
        break;
      case ObjectKey::Layer:
        typeOf<int>().parse(typeOf<int>(), &o.layer, v, *this);
        break;
      case ObjectKey::Active: {
        bool on = true;
        typeOf<bool>().parse(typeOf<bool>(), &on, v, *this);
        o.setActive(on);
        break;
      }
      case ObjectKey::Position:
        typeOf<Vec3>().parse(typeOf<Vec3>(), &o.transform.localPosition, v, *this);
        break;
      case ObjectKey::Rotation:
        typeOf<Quat>().parse(typeOf<Quat>(), &o.transform.localRotation, v, *this);
        break;
      case ObjectKey::Scale:
        typeOf<Vec3>().parse(typeOf<Vec3>(), &o.transform.localScale, v, *this);
        break;
      case ObjectKey::Components:
        for (const DataNode& entry : v.items) applyComponent(o, entry, pending, existing);
        break;
      case ObjectKey::Children:
        if (childrenToWork) {
          for (auto it = v.items.rbegin(); it != v.items.rend(); ++it)
            work_.push_back({&*it, &o, &file});
        } else {
          // Built immediately with the same pending set, so overrides of the enclosing instance
          // can reach these children and their fields.
          for (const DataNode& child : v.items) buildNode(child, &o, file, pending, false, nullptr);
        }
        break;
      case ObjectKey::Prefab:  // handled by buildNode
      case ObjectKey::Overrides:
      case ObjectKey::Unknown:  // refused while counting
        break;
    }
  }
}

// On an existing object an entry changes the first component of exactly that class; a derived
// class does not match. Without a match, or on a new object, a component is added, which is how an
// instance can give a prefab's object more components.
void FileSceneBuild::applyComponent(GameObject& o, const DataNode& entry, Pending* pending,
                                    bool existing) {
  const ClassInfo& cls = *Registry::get().find(entry.find("class")->scalar);
  Component* c = nullptr;
  if (existing)
    for (Component* have : o.components())
      if (&have->classInfo() == &cls) {
        c = have;
        break;
      }
  if (!c) {
    c = o.addComponent(cls);
    // The class and its bases are searched for event fields only the first time the class is met;
    // after that the stored answer is used.
    auto [it, added] = classHasEvents_.emplace(&cls, false);
    if (added)
      for (const ClassInfo* k = &cls; k && !it->second; k = k->base())
        for (const FieldInfo& f : k->fields) it->second = it->second || typeHasEvents(*f.type);
    if (it->second) eventComponents_.push_back(c);
    // Listed once, however many of its bases have a hook; step chooses the one to run.
    for (const ClassInfo* k = &cls; k; k = k->base())
      if (k->built) {
        builtComponents_.push_back(c);
        break;
      }
  }
  for (const auto& [k, v] : entry.entries) {
    if (k == "class") continue;
    if (k == "enabled") {
      bool on = true;
      typeOf<bool>().parse(typeOf<bool>(), &on, v, *this);
      // Not a reflected field, so it skips pending and takes effect at once; a later layer sets it
      // again.
      c->setEnabled(on);
      continue;
    }
    const FieldInfo* f = cls.field(k);
    if (!f) throw DataError(v.mark, "unknown field \"" + k + "\" of class " + cls.name);
    if (pending)
      pending->set(c, f, &v);
    else
      parseField(*c, *f, v);
  }
}

// base_ must be set before parsing, because the parser may call back into deferObjectRef or
// deferComponentRef, which record it.
void FileSceneBuild::parseField(Component& c, const FieldInfo& f, const DataNode& v) {
  base_ = &c.object();
  f.type->parse(*f.type, f.address(&c), v, *this);
}

// Parsing is put off to this point because a parsed reference leaves its address in refs_. Parsing
// a field twice would leave an entry for the replaced value.
void FileSceneBuild::flush(Pending& p) {
  for (const auto& comp : p.comps)
    for (const auto& [f, v] : comp.fields) parseField(*comp.c, *f, *v);
}

// ---- references ----

void FileSceneBuild::resolveSome(std::size_t budget) {
  // Limiting the budget to the list's size keeps the sum from wrapping when the budget is
  // unlimited. With 450 references and a budget of 200, resolved_ goes to 200, 400 and then 450.
  const std::size_t end = std::min(refs_.size(), resolved_ + std::min(budget, refs_.size()));
  for (; resolved_ < end; ++resolved_) {
    const DeferredRef& r = refs_[resolved_];
    GameObject* target = resolvePath(*r.path, r.base);
    if (!r.cls) {
      *r.dst = target->handle();
      continue;
    }
    Component* c = target->getComponent(*r.cls);
    if (!c)
      throw DataError(r.path->mark, "dangling reference \"" + r.path->scalar + "\": object \"" +
                                        target->path() + "\" has no " + r.cls->name + " component");
    *r.dst = c->handle();
  }
}

// An event call bound to an object without the called class would fail at every raise; report
// it at load time instead.
void FileSceneBuild::checkEventTargets() {
  // Each class lists only its own fields, so the bases are walked as well.
  for (Component* c : eventComponents_)
    for (const ClassInfo* k = &c->classInfo(); k; k = k->base())
      for (const FieldInfo& f : k->fields) {
        if (!typeHasEvents(*f.type)) continue;
        forEachEvent(*f.type, f.address(c), [&](SceneEvent& ev) {
          for (SceneEventCall& call : ev.calls) {
            GameObject* target = call.target.get();
            // A call without a target is left alone; only a target lacking the class is an error.
            if (!target || target->getComponent(*call.cls)) continue;
            std::string what = "event call " + call.cls->name + "." + call.op->name +
                               ": object \"" + target->path() + "\" has no " + call.cls->name +
                               " component";
            // The target's address identifies the path that filled it, which gives the error a
            // place in the file. If no reference matches, the message goes out without one.
            for (const DeferredRef& r : refs_)
              if (r.dst == &call.target.rawId()) throw DataError(r.path->mark, what);
            throw DataError(what);
          }
        });
      }
}

// Objects of the new scene come first: a kept object of the same name is considered only when the
// build has none, and then does not make the name ambiguous.
GameObject* FileSceneBuild::rootNamed(std::string_view name, const DataNode& node) {
  GameObject* found = childNamed(nullptr, name, node, false, true);
  if (found) return found;
  // Not in the scene: objects kept from earlier scenes.
  int count = 0;
  // Destroyed objects may still be in the engine's list and must not become targets.
  for (GameObject* r : engine_->roots())
    if (r->survivesSceneChange() && !r->destroyed() && r->name == name)
      found = found ? found : r, ++count;
  if (count > 1)
    throw DataError(node.mark, "ambiguous reference \"" + node.scalar +
                                   "\": " + std::to_string(count) + " kept objects are named \"" +
                                   std::string(name) + "\"");
  if (!found)
    throw DataError(node.mark, "dangling reference \"" + node.scalar + "\": no object \"" +
                                   std::string(name) + "\" at the top of the scene");
  return found;
}

// The child of `parent` (nullptr: the build's roots) named `name`; nullptr for a missing root,
// an error for a missing child or several of the same name.
GameObject* FileSceneBuild::childNamed(GameObject* parent, std::string_view name,
                                       const DataNode& node, bool isOverride, bool indexed) {
  const std::vector<GameObject*>& kids = parent ? parent->children() : roots_;
  GameObject* found = nullptr;
  int count = 0;
  // Up to 8 children are compared one by one; larger lists get an index on first use, so many
  // references under one parent do not each scan it.
  if (indexed && kids.size() > 8) {
    auto [it, added] = nameIndex_.try_emplace(parent);
    if (added)
      for (GameObject* k : kids) {
        auto& e = it->second[k->name];
        // Keeps the first object and counts the rest. Two children named "wheel" give a count of
        // 2, which is refused below when that name is asked for.
        if (!e.first) e.first = k;
        ++e.second;
      }
    auto hit = it->second.find(name);
    if (hit != it->second.end()) found = hit->second.first, count = hit->second.second;
  } else {
    for (GameObject* k : kids)
      if (k->name == name) found = found ? found : k, ++count;
  }
  const std::string what = isOverride ? "override target \"" : "reference \"";
  if (count > 1)
    throw DataError(node.mark, "ambiguous " + what + node.scalar +
                                   "\": " + (parent ? "\"" + parent->path() + "\" has " : "") +
                                   std::to_string(count) + (parent ? " children" : " objects") +
                                   " named \"" + std::string(name) + "\"");
  if (!found && parent)
    throw DataError(node.mark, (isOverride ? "unknown " : "dangling ") + what + node.scalar +
                                   "\": \"" + parent->path() + "\" has no child \"" +
                                   std::string(name) + "\"");
  return found;
}

// "Player/Arm" and "/Player/Arm" both start at the top of the scene. "../Door" starts at the base:
// from House/Lamp, ".." leads to House and "Door" to its child. Each round of the loop takes one
// name, up to the next slash.
GameObject* FileSceneBuild::resolvePath(const DataNode& node, GameObject* base) {
  std::string_view p = node.scalar;
  const bool relative = p == "." || p == ".." || p.starts_with("./") || p.starts_with("../");
  if (!relative && p.starts_with('/')) p.remove_prefix(1);
  GameObject* cur = relative ? base : nullptr;
  bool first = !relative;
  while (true) {
    auto slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    // Catches an empty reference, a doubled slash and a trailing one: "Arm/" leaves an empty part
    // after "Arm".
    if (part.empty()) throw DataError(node.mark, "empty name in reference \"" + node.scalar + "\"");
    if (first) {
      cur = rootNamed(part, node);
      first = false;
    } else if (part == "..") {
      if (!cur->parent())
        throw DataError(node.mark, "dangling reference \"" + node.scalar + "\": \"" + cur->path() +
                                       "\" has no parent");
      cur = cur->parent();
    } else if (part != ".") {
      cur = childNamed(cur, part, node, false, true);
    }
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return cur;
}

// Goes only downwards from the instance's root, which the instance's own body changes. So
// "Body/Wheel" and "./Body/Wheel" name the same object, while "." and ".." are refused.
GameObject* FileSceneBuild::overrideTarget(GameObject& root, const DataNode& body,
                                           const std::string& path) {
  // Override keys carry no mark of their own; the override's body stands for them.
  DataNode at;
  at.kind = DataNode::Kind::Scalar;
  at.scalar = path;
  at.mark = body.mark;
  std::string_view p = path;
  if (p.starts_with("./")) p.remove_prefix(2);
  GameObject* cur = &root;
  while (true) {
    auto slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    if (part.empty() || part == "." || part == "..")
      throw DataError(body.mark,
                      "override target \"" + path + "\" must name objects below the prefab's root");
    // Not indexed, because the tree is still growing: an earlier override may have added children,
    // and a stored index would miss them.
    cur = childNamed(cur, part, at, true, false);
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
  }
  return cur;
}

}  // namespace

// ---- the file scene source ----

fs::path defaultCookDirectory(const fs::path& sceneDir) {
  // Without a user cache folder the result is empty, and cookedPathFor takes an empty cookDir as
  // no cooking.
  const fs::path cache = userCacheDirectory();
  if (cache.empty()) return {};
  std::error_code ec;
  fs::path abs = fs::absolute(sceneDir, ec);
  // The absolute path is hashed so that the folder does not depend on the working directory; if it
  // cannot be found, the path as given is used. Each scenes folder thereby gets a subfolder of its
  // own.
  const std::string key = (ec ? sceneDir : abs).lexically_normal().string();
  // Sixteen hex digits for 64 bits, plus the terminating null.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hashSourceText(key)));
  return cache / "cooked" / hex;
}

SceneSource fileSceneSource(fs::path sceneDir, SceneFileOptions options) {
  auto cfg = std::make_shared<SourceConfig>();
  // Normalised because file paths are normalised too, and the comparisons between them are purely
  // textual.
  cfg->sceneDir = sceneDir.lexically_normal();
  if (options.cook)
    cfg->cookDir = options.cookDir.empty() ? defaultCookDirectory(cfg->sceneDir) : options.cookDir;
  // Moved last, since the lines above still read cook and cookDir from it.
  cfg->options = std::move(options);
  // The function holds a share of the config and gives one to each build, so a build may outlive
  // the source that made it.
  return [cfg = std::shared_ptr<const SourceConfig>(cfg)](const std::string& name, bool async) {
    return std::unique_ptr<SceneBuild>(std::make_unique<FileSceneBuild>(cfg, name, async));
  };
}

}  // namespace elimia
