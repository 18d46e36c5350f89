// The model library (loading through the cooked copy, the shared in-memory models), the Model
// component that makes a model's nodes into child objects, and the visuals that draw a node's
// mesh, rigid or skinned.
#include "platform/render/model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include "platform/core/assets.h"
#include "platform/core/file_read.h"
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

bool inside(const fs::path& dir, const fs::path& p) {
  const fs::path rel = p.lexically_relative(dir);
  if (rel.empty() || rel.is_absolute()) return false;
  for (const auto& part : rel)
    if (part == "..") return false;
  return true;
}

}  // namespace

namespace {

// A file's size and last write time now (ok false when it cannot be read).
struct FileStamp {
  bool ok = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
};

FileStamp stampOf(const fs::path& p) {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(p, ec);
  if (ec) return {};
  const fs::file_time_type t = fs::last_write_time(p, ec);
  if (ec) return {};
  return {true, size,
          std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count()};
}

std::int64_t nowOnTheFileClock() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             fs::file_time_type::clock::now().time_since_epoch())
      .count();
}

// The stamp says the file is as it was cooked: same size and write time, and that time well
// before the cooking, so that a second write within the file system's clock tick (same size,
// same time) cannot go unseen; such a racy file is read and hashed instead.
bool unchanged(const ModelSourceHash& s, const FileStamp& now) {
  constexpr std::int64_t kMargin = 2'000'000'000;  // two seconds
  return now.ok && s.stamped != 0 && s.size == now.size && s.modified == now.modified &&
         s.modified < s.stamped - kMargin;
}

ModelSourceHash sourceEntry(std::string name, const std::string& bytes, const fs::path& path,
                            std::int64_t cookedAt) {
  ModelSourceHash s{std::move(name), hashSourceText(bytes)};
  const FileStamp st = stampOf(path);
  // Stamped only when the stamp is of the bytes that were hashed.
  if (st.ok && st.size == bytes.size()) {
    s.size = st.size;
    s.modified = st.modified;
    s.stamped = cookedAt;
  }
  return s;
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
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "model \"" + file + "\" not found (no file " + path.string() + ")";
    return nullptr;
  }
  // The cooked copy, when there is one that decodes: its stamps may spare reading the files.
  fs::path cooked;
  std::shared_ptr<ModelData> fromCook;
  std::vector<ModelSourceHash> sources;
  if (!cookDir_.empty()) {
    cooked = cookDir_ / file;
    cooked += ".cooked";
    std::string cookedBytes, ignored;
    auto m = std::make_shared<ModelData>();
    if (readWholeFile(cooked, kMaxCookedFileBytes, cookedBytes, ignored) &&
        uncookModel(cookedBytes, file, *m, sources) && !sources.empty() &&
        sources[0].file.empty()) {
      fromCook = std::move(m);
      bool same = unchanged(sources[0], stampOf(path));
      for (std::size_t i = 1; i < sources.size() && same; ++i) {
        const fs::path depPath = (path.parent_path() / sources[i].file).lexically_normal();
        same = inside(dir_, depPath) && unchanged(sources[i], stampOf(depPath));
      }
      if (same) {
        lastCooked_ = true;
        models_[file] = fromCook;
        return fromCook;
      }
    }
  }
  std::string bytes, readError;
  if (!readWholeFile(path, kMaxSourceFileBytes, bytes, readError)) {
    error = readError.empty() || isMissingFileError(readError)
                ? "model \"" + file + "\" not found (no file " + path.string() + ")"
                : "model \"" + file + "\": " + readError;
    return nullptr;
  }
  const std::uint64_t hash = hashSourceText(bytes);
  if (fromCook && sources[0].hash == hash) {
    bool fresh = true;
    for (std::size_t i = 1; i < sources.size() && fresh; ++i) {
      std::string dep, ignored;
      const fs::path depPath = (path.parent_path() / sources[i].file).lexically_normal();
      fresh = inside(dir_, depPath) && readWholeFile(depPath, kMaxSourceFileBytes, dep, ignored) &&
              hashSourceText(dep) == sources[i].hash;
    }
    if (fresh) {
      lastCooked_ = true;
      models_[file] = fromCook;
      return fromCook;
    }
  }
  std::vector<fs::path> deps;
  auto m = readModel(bytes, file, path.parent_path(), error, &deps);
  if (!m) return nullptr;
  if (!cooked.empty()) {
    const std::int64_t now = nowOnTheFileClock();
    std::vector<ModelSourceHash> stamped{sourceEntry("", bytes, path, now)};
    for (const fs::path& d : deps) {
      std::string dep;
      std::string ignored;
      if (readWholeFile(path.parent_path() / d, kMaxSourceFileBytes, dep, ignored))
        stamped.push_back(sourceEntry(d.generic_string(), dep, path.parent_path() / d, now));
    }
    fs::create_directories(cooked.parent_path(), ec);
    if (!fs::exists(cookDir_ / ".gitignore", ec))
      writeFileAtomically(cookDir_ / ".gitignore", "*\n");
    writeFileAtomically(cooked, cookModel(*m, stamped));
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
      resetJointCache();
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

namespace {

// The local matrix of a translation, a unit rotation and a scale, straight from the quaternion.
Mat4 poseMatrix(const Transform& t) {
  const Quat q = t.localRotation;
  const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
  const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
  const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
  const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
  const Vec3 s = t.localScale, p = t.localPosition;
  Mat4 r;
  r.m[0][0] = (1 - yy - zz) * s.x, r.m[0][1] = (xy + wz) * s.x, r.m[0][2] = (xz - wy) * s.x;
  r.m[1][0] = (xy - wz) * s.y, r.m[1][1] = (1 - xx - zz) * s.y, r.m[1][2] = (yz + wx) * s.y;
  r.m[2][0] = (xz + wy) * s.z, r.m[2][1] = (yz - wx) * s.z, r.m[2][2] = (1 - xx - yy) * s.z;
  r.m[3][0] = p.x, r.m[3][1] = p.y, r.m[3][2] = p.z;
  return r;
}

bool affine(const Mat4& m) {
  return m.m[0][3] == 0 && m.m[1][3] == 0 && m.m[2][3] == 0 && m.m[3][3] == 1;
}

// a * b when both keep (0, 0, 0, 1) as their last row, as poses and their inverses do: each
// column of the product is three of a's columns scaled (and a's fourth added for the last),
// twelve four-wide products instead of sixteen.
inline Mat4 mulAffine(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c) {
    const float x = b.m[c][0], y = b.m[c][1], z = b.m[c][2], w = c == 3 ? 1.0f : 0.0f;
    for (int k = 0; k < 4; ++k)
      r.m[c][k] = a.m[0][k] * x + a.m[1][k] * y + a.m[2][k] * z + a.m[3][k] * w;
  }
  return r;
}

// The inverse of an affine matrix: the 3x3 part inverted by its cofactors, the translation
// taken back through it. A singular part (a scale of 0) gives the identity.
Mat4 inverseAffine(const Mat4& m) {
  const float a = m.m[0][0], b = m.m[1][0], c = m.m[2][0];
  const float d = m.m[0][1], e = m.m[1][1], f = m.m[2][1];
  const float g = m.m[0][2], h = m.m[1][2], i = m.m[2][2];
  const float A = e * i - f * h, B = f * g - d * i, C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  if (std::fabs(det) < 1e-20f) return Mat4::identity();
  const float s = 1.0f / det;
  Mat4 r;
  r.m[0][0] = A * s, r.m[1][0] = (c * h - b * i) * s, r.m[2][0] = (b * f - c * e) * s;
  r.m[0][1] = B * s, r.m[1][1] = (a * i - c * g) * s, r.m[2][1] = (c * d - a * f) * s;
  r.m[0][2] = C * s, r.m[1][2] = (b * g - a * h) * s, r.m[2][2] = (a * e - b * d) * s;
  const float tx = m.m[3][0], ty = m.m[3][1], tz = m.m[3][2];
  for (int k = 0; k < 3; ++k) r.m[3][k] = -(r.m[0][k] * tx + r.m[1][k] * ty + r.m[2][k] * tz);
  return r;
}

// An object's matrix in the space of one of its ancestors (null: the world).
Mat4 matrixBelow(const GameObject* o, const GameObject* ancestor) {
  Mat4 m = poseMatrix(o->transform);
  for (const GameObject* p = o->parent(); p && p != ancestor; p = p->parent()) {
    m = mulAffine(poseMatrix(p->transform), m);
  }
  return m;
}

}  // namespace

void SkinnedMeshVisual::updateJointMatrices() {
  const std::size_t n = joints.size();
  // Each joint's matrix from its parent's, when the parent is an earlier joint (skins list
  // parents first), instead of walking up the hierarchy once per joint.
  if (parents_.size() != n) {
    parents_.assign(n, -1);
    for (std::size_t j = 0; j < n; ++j) {
      const GameObject* o = joints[j].get();
      const GameObject* parent = o ? o->parent() : nullptr;
      for (std::size_t k = 0; k < j && parent; ++k)
        if (joints[k].get() == parent) parents_[j] = static_cast<int>(k);
    }
    affineBind_ = std::all_of(inverseBind.begin(), inverseBind.end(), affine);
  }
  // One pass, parents first: each joint in this object's space (a root joint through the
  // nearest object above both it and this one, the others from their parent's), then times its
  // inverse bind matrix. Only the chains below that shared object are composed: the scene
  // above it (the character's place in the town) drops out of the product.
  ancestors_.clear();
  for (const GameObject* a = &object(); a; a = a->parent()) ancestors_.push_back(a);
  const GameObject* shared = nullptr;
  Mat4 toLocal;  // from the shared object's space into this one's
  bool haveShared = false;
  worlds_.resize(n);
  matrices_.resize(n);
  for (std::size_t j = 0; j < n; ++j) {
    const GameObject* o = joints[j].get();
    if (!o) {
      worlds_[j] = Mat4::identity();
      matrices_[j] = Mat4::identity();
      continue;
    }
    const int p = parents_[j];
    if (p >= 0)
      worlds_[j] = mulAffine(worlds_[std::size_t(p)], poseMatrix(o->transform));
    else {
      const GameObject* above = o->parent();
      while (above && std::find(ancestors_.begin(), ancestors_.end(), above) == ancestors_.end())
        above = above->parent();
      if (!haveShared || above != shared) {
        shared = above;
        haveShared = true;
        toLocal =
            shared == &object() ? Mat4::identity() : inverseAffine(matrixBelow(&object(), shared));
      }
      worlds_[j] = mulAffine(toLocal, matrixBelow(o, shared));
    }
    if (j >= inverseBind.size())
      matrices_[j] = worlds_[j];
    else if (affineBind_)
      matrices_[j] = mulAffine(worlds_[j], inverseBind[j]);
    else
      matrices_[j] = worlds_[j] * inverseBind[j];
  }
}

void SkinnedMeshVisual::collect(Graphics& g, std::vector<DrawItem>& out) {
  const std::size_t first = out.size();
  MeshVisual::collect(g, out);
  if (out.size() == first || joints.empty()) return;
  // Once per render for all its cameras: the scene holds still while one is under way.
  if (!g.rendering() || jointsRender_ != g.renderCount()) {
    updateJointMatrices();
    jointsRender_ = g.rendering() ? g.renderCount() : 0;
  }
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
