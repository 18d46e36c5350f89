// The model library (loading through the cooked copy, the shared in-memory models), the Model
// component that makes a model's nodes into child objects, and the visuals that draw a node's
// mesh, rigid or skinned.
#include "platform/render/model.h"

#include <cstdio>
#include <functional>

#include "platform/core/assets.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/scene/scene_data.h"
#include "platform/scene/scene_loader.h"

namespace elimia {

namespace fs = std::filesystem;

// ---- the library ----

ModelLibrary& ModelLibrary::get() {
  static ModelLibrary lib;
  return lib;
}

ModelLibrary::ModelLibrary() {
  setDirectory(assetDirectory() / "models");
}

void ModelLibrary::setDirectory(fs::path d) {
  dir_ = d.lexically_normal();
  cookDir_ = defaultCookDirectory(dir_);
  models_.clear();
}

void ModelLibrary::add(const std::string& file, std::shared_ptr<const ModelData> m) {
  models_[file] = std::move(m);
}

void ModelLibrary::clear() {
  models_.clear();
}

std::string ModelLibrary::textureAssetName(const std::string& file, int index) {
  return "model:" + file + "#" + std::to_string(index);
}

const ModelTexture* ModelLibrary::texture(std::string_view name) {
  if (!name.starts_with("model:")) return nullptr;
  name.remove_prefix(6);
  const auto hash = name.rfind('#');
  if (hash == std::string_view::npos) return nullptr;
  auto it = models_.find(name.substr(0, hash));
  if (it == models_.end()) return nullptr;
  const std::string_view num = name.substr(hash + 1);
  std::size_t index = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return nullptr;
    index = index * 10 + std::size_t(c - '0');
    if (index > ModelLimits::kMaxItems) return nullptr;
  }
  const auto& t = it->second->textures;
  return !num.empty() && index < t.size() ? &t[index] : nullptr;
}

namespace {

// A model, a buffer beside it or its cooked copy: a regular file of bounded size only.
bool readModelFile(const fs::path& file, std::string& out) {
  std::string error;
  return readWholeFile(file, kMaxCookedFileBytes, out, error);
}

bool inside(const fs::path& dir, const fs::path& p) {
  const fs::path rel = p.lexically_relative(dir);
  if (rel.empty() || rel.is_absolute()) return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  return true;
}

}  // namespace

std::shared_ptr<const ModelData> ModelLibrary::load(const std::string& file, std::string& error) {
  lastCooked_ = false;
  if (auto it = models_.find(file); it != models_.end()) return it->second;
  const fs::path path = (dir_ / file).lexically_normal();
  if (file.empty() || !inside(dir_, path)) {
    error = "model \"" + file + "\": not a file inside " + dir_.string();
    return nullptr;
  }
  std::string bytes;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || !readModelFile(path, bytes)) {
    error = "model \"" + file + "\" not found (no file " + path.string() + ")";
    return nullptr;
  }
  const std::uint64_t hash = hashSourceText(bytes);
  fs::path cooked;
  if (!cookDir_.empty()) {
    cooked = cookDir_ / file;
    cooked += ".cooked";
    std::string cookedBytes;
    auto m = std::make_shared<ModelData>();
    std::vector<ModelSourceHash> sources;
    if (readModelFile(cooked, cookedBytes) && uncookModel(cookedBytes, file, *m, sources) &&
        !sources.empty() && sources[0].file.empty() && sources[0].hash == hash) {
      bool fresh = true;
      for (std::size_t i = 1; i < sources.size() && fresh; ++i) {
        std::string dep;
        const fs::path depPath = (path.parent_path() / sources[i].file).lexically_normal();
        fresh = inside(dir_, depPath) && readModelFile(depPath, dep) &&
                hashSourceText(dep) == sources[i].hash;
      }
      if (fresh) {
        lastCooked_ = true;
        models_[file] = m;
        return m;
      }
    }
  }
  std::vector<fs::path> deps;
  auto m = readModel(bytes, file, path.parent_path(), error, &deps);
  if (!m) return nullptr;
  if (!cooked.empty()) {
    std::vector<ModelSourceHash> sources{{"", hash}};
    for (const fs::path& d : deps) {
      std::string dep;
      if (readModelFile(path.parent_path() / d, dep))
        sources.push_back({d.generic_string(), hashSourceText(dep)});
    }
    fs::create_directories(cooked.parent_path(), ec);
    if (!fs::exists(cookDir_ / ".gitignore", ec))
      writeFileAtomically(cookDir_ / ".gitignore", "*\n");
    writeFileAtomically(cooked, cookModel(*m, sources));
  }
  models_[file] = m;
  return m;
}

std::string modelMaterialName(const std::string& file, int material) {
  return file + "#" + std::to_string(material);
}

// ---- the node marker and the visuals ----

// Marks an object made for a model's node, so that a copy of the model's object (instantiate)
// finds its nodes instead of making them again.
class ModelNodeMark : public Component {
 public:
  int node = -1;
};

// Draws one primitive of a model's mesh: rigid, or skinned by the skin of its node.
class ModelMeshVisual : public SkinnedMeshVisual {
 public:
  int node = -1, mesh = -1, primitive = -1;
  void collect(Graphics& g, std::vector<DrawItem>& out) override;
  MeshBounds worldBounds() override;

 private:
  bool bind();
  Ref<Model> model_;
  bool bound_ = false;
};

bool ModelMeshVisual::bind() {
  if (bound_) return model_.get() != nullptr;
  bound_ = true;
  Model* m = getComponentInParent<Model>();
  const ModelData* d = m ? m->data() : nullptr;
  if (!d || mesh < 0 || std::size_t(mesh) >= d->meshes.size() || primitive < 0 ||
      std::size_t(primitive) >= d->meshes[std::size_t(mesh)].primitives.size())
    return false;
  model_ = m;
  const ModelPrimitive& p = d->meshes[std::size_t(mesh)].primitives[std::size_t(primitive)];
  setMesh(p.mesh);
  if (materials.empty())
    materials.push_back(p.material >= 0 ? modelMaterialName(d->file, p.material) : "Default");
  // The skin of the node whose mesh this is.
  if (p.mesh->skinned() && node >= 0 && std::size_t(node) < d->nodes.size()) {
    const int skin = d->nodes[std::size_t(node)].skin;
    if (skin >= 0) {
      const ModelSkin& s = d->skins[std::size_t(skin)];
      joints.clear();
      for (int j : s.joints) {
        GameObject* o = m->nodeObject(j);
        joints.push_back(o ? o->ref() : ObjectRef());
      }
      inverseBind = s.inverseBind;
    }
  }
  return true;
}

void ModelMeshVisual::collect(Graphics& g, std::vector<DrawItem>& out) {
  if (!bind()) return;
  if (joints.empty()) {
    MeshVisual::collect(g, out);
    return;
  }
  SkinnedMeshVisual::collect(g, out);
}

MeshBounds ModelMeshVisual::worldBounds() {
  if (!bind()) return {transform().position(), {}};
  return joints.empty() ? MeshVisual::worldBounds() : SkinnedMeshVisual::worldBounds();
}

void SkinnedMeshVisual::updateJointMatrices() {
  const Mat4 toLocal = transform().worldToLocal();
  matrices_.resize(joints.size());
  for (std::size_t j = 0; j < joints.size(); ++j) {
    const GameObject* o = joints[j].get();
    const Mat4& ibm = j < inverseBind.size() ? inverseBind[j] : Mat4::identity();
    matrices_[j] = o ? toLocal * o->transform.localToWorld() * ibm : Mat4::identity();
  }
}

void SkinnedMeshVisual::collect(Graphics& g, std::vector<DrawItem>& out) {
  const std::size_t first = out.size();
  MeshVisual::collect(g, out);
  if (out.size() == first || joints.empty()) return;
  updateJointMatrices();
  for (std::size_t i = first; i < out.size(); ++i) {
    out[i].jointMatrices = matrices_.data();
    out[i].jointCount = static_cast<int>(matrices_.size());
  }
}

MeshBounds SkinnedMeshVisual::worldBounds() {
  // The bind-pose box grown by how far the joints have moved from their bind places, so that a
  // posed limb is never culled while on screen.
  const Mesh* m = mesh();
  if (!m) return {transform().position(), {}};
  MeshBounds b = m->bounds.transformed(transform().localToWorld());
  Vec3 lo = b.min(), hi = b.max();
  for (const ObjectRef& j : joints)
    if (const GameObject* o = j.get()) {
      const Vec3 p = o->transform.position();
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  const float grow = b.extents.length() * 0.5f;
  return MeshBounds::fromMinMax(lo - Vec3::one() * grow, hi + Vec3::one() * grow);
}

// ---- the component ----

namespace {

void makeMaterials(const ModelData& d) {
  Graphics& g = Graphics::get();
  for (std::size_t i = 0; i < d.materials.size(); ++i) {
    const ModelMaterial& mm = d.materials[i];
    Material& m = g.material(modelMaterialName(d.file, int(i)));
    m.setColor("_Color", mm.baseColor);
    if (mm.baseColorTexture >= 0)
      m.setTexture("_MainTex", ModelLibrary::textureAssetName(d.file, mm.baseColorTexture));
    m.setColor("_EmissionColor", {mm.emissive.x, mm.emissive.y, mm.emissive.z, 1});
    m.setFloat("_AlphaMode", static_cast<float>(mm.alphaMode));
    m.setFloat("_Cutoff", mm.alphaCutoff);
    m.setFloat("_Cull", mm.doubleSided ? 0.0f : 1.0f);
  }
}

}  // namespace

GameObject* Model::nodeObject(int node) const {
  if (node < 0 || std::size_t(node) >= nodes_.size()) return nullptr;
  return nodes_[std::size_t(node)].get();
}

void Model::instantiate() {
  if (instantiated_) return;
  instantiated_ = true;
  Engine& e = Engine::current();
  // A copy of an object that already had its model: adopt the copied nodes.
  bool adopted = false;
  std::function<void(GameObject&)> adopt = [&](GameObject& o) {
    for (GameObject* c : o.children())
      if (auto* mark = c->getComponent<ModelNodeMark>()) {
        if (mark->node >= 0 && std::size_t(mark->node) < ModelLimits::kMaxNodes) {
          if (nodes_.size() <= std::size_t(mark->node)) nodes_.resize(std::size_t(mark->node) + 1);
          nodes_[std::size_t(mark->node)] = c->ref();
        }
        adopted = true;
        adopt(*c);
      }
  };
  adopt(object());
  std::string error;
  if (file.empty()) {
    error = "no model file named";
  } else {
    data_ = ModelLibrary::get().load(file, error);
  }
  if (adopted) return;
  if (!data_) {
    Log::error("Model on \"" + object().path() + "\": " + error);
    GameObject* box = e.createObject(kPlaceholderName, &object());
    box->transform.localPosition = {0, 0.5f, 0};
    auto* shape = box->addComponent<MeshShape>();
    shape->shape = MeshShapeKind::Box;
    shape->color = Color(1.0f, 0.0f, 1.0f);
    box->addComponent<MeshVisual>();
    return;
  }
  makeMaterials(*data_);
  nodes_.assign(data_->nodes.size(), ObjectRef());
  // Depth first from the roots, parents before children.
  std::vector<std::pair<int, GameObject*>> todo;
  for (auto it = data_->roots.rbegin(); it != data_->roots.rend(); ++it)
    todo.push_back({*it, &object()});
  while (!todo.empty()) {
    auto [index, parent] = todo.back();
    todo.pop_back();
    const ModelNode& n = data_->nodes[std::size_t(index)];
    GameObject* o = e.createObject(n.name, parent);
    o->transform.localPosition = n.translation;
    o->transform.localRotation = n.rotation;
    o->transform.localScale = n.scale;
    o->addComponent<ModelNodeMark>()->node = index;
    nodes_[std::size_t(index)] = o->ref();
    if (n.mesh >= 0) {
      const ModelMesh& mesh = data_->meshes[std::size_t(n.mesh)];
      for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
        // One primitive on the node itself; further ones on children of their own.
        GameObject* host =
            p == 0 ? o : e.createObject(n.name + "_primitive" + std::to_string(p), o);
        auto* v = host->addComponent<ModelMeshVisual>();
        v->node = index;
        v->mesh = n.mesh;
        v->primitive = static_cast<int>(p);
      }
    }
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) todo.push_back({*it, o});
  }
}

void Model::setFile(const std::string& name) {
  file = name;
  instantiate();
}

void Model::onCreate() {
  // A Model added from code has no file yet: setFile() makes its nodes.
  if (!file.empty() || !object().children().empty()) instantiate();
}

ELIMIA_COMPONENT(ModelNodeMark, Component) {
  ELIMIA_FIELD(r, node);
}

ELIMIA_COMPONENT(SkinnedMeshVisual, MeshVisual) {}

ELIMIA_COMPONENT(ModelMeshVisual, SkinnedMeshVisual) {
  ELIMIA_FIELD(r, node);
  ELIMIA_FIELD(r, mesh);
  ELIMIA_FIELD(r, primitive);
}

ELIMIA_COMPONENT(Model, Component) {
  ELIMIA_FIELD(r, file);
  ELIMIA_OP(r, setFile);
  r.onBuilt([](Component& c) { static_cast<Model&>(c).instantiate(); });
}

}  // namespace elimia
