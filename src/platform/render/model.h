// Models: the engine's own copy of a glTF 2.0 file (meshes, materials, textures, the node
// hierarchy, skins and animation clips, already in the engine's left-handed axes), the reader
// that makes it (model_reader.cpp, through tinygltf), its cooked binary copy in the user's cache
// (model_cook.cpp), the shared library of loaded models, and the Model component that turns a
// model's nodes into child objects named by their node names (model.cpp). docs/RENDERING.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/clip.h"
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/reflect.h"
#include "platform/core/refs.h"
#include "platform/render/mesh.h"
#include "platform/render/render_components.h"

namespace elimia {

enum class ModelAlphaMode { Opaque, Mask, Blend };

// A picture as the file holds it (PNG or JPEG bytes); the drawing backend decodes it.
struct ModelTexture {
  std::string name;
  std::string mimeType;
  std::string bytes;
  bool repeat = true;  // wrap mode: repeat, else clamp to edge
  bool operator==(const ModelTexture&) const = default;
};

struct ModelMaterial {
  std::string name;
  Color baseColor = Color::white();
  int baseColorTexture = -1;  // index into ModelData::textures
  Vec3 emissive;
  ModelAlphaMode alphaMode = ModelAlphaMode::Opaque;
  float alphaCutoff = 0.5f;
  bool doubleSided = false;
  bool operator==(const ModelMaterial&) const = default;
};

struct ModelPrimitive {
  std::shared_ptr<const Mesh> mesh;
  int material = -1;  // index into ModelData::materials; -1: white
};

struct ModelMesh {
  std::string name;
  std::vector<ModelPrimitive> primitives;
};

struct ModelNode {
  std::string name;
  int parent = -1;
  std::vector<int> children;
  Vec3 translation;
  Quat rotation;
  Vec3 scale = Vec3::one();
  int mesh = -1;
  int skin = -1;
};

struct ModelSkin {
  std::string name;
  std::vector<int> joints;        // node indices
  std::vector<Mat4> inverseBind;  // one per joint
};

struct ModelData {
  std::string file;  // the name it was loaded by, for messages
  std::vector<ModelNode> nodes;
  std::vector<int> roots;  // the scene's root nodes, in order
  std::vector<ModelMesh> meshes;
  std::vector<ModelMaterial> materials;
  std::vector<ModelTexture> textures;
  std::vector<ModelSkin> skins;
  std::vector<AnimationClip> clips;
  const AnimationClip* findClip(std::string_view name) const;
};

// Limits on what a model may hold; a file past one is refused.
struct ModelLimits {
  static constexpr std::size_t kMaxFileBytes = 256u << 20;
  static constexpr std::size_t kMaxNodes = 4096;
  static constexpr std::size_t kMaxVertices = 1u << 20;  // per primitive
  static constexpr std::size_t kMaxIndices = 3u << 20;   // per primitive
  static constexpr std::size_t kMaxJoints = 64;          // per skin (one draw's uniform block)
  static constexpr std::size_t kMaxKeys = 1u << 20;      // per channel
  static constexpr std::size_t kMaxItems = 4096;  // meshes, materials, textures, skins, clips
};

// Reads a glTF file's bytes (".glb" binary or ".gltf" JSON; a ".gltf" reads its external buffers
// and pictures from `baseDir`, never outside it). `name` names the model in messages. On a fault
// returns nullptr with `error` "NAME: what (node 3 \"Arm\")" and so on.
std::shared_ptr<ModelData> readModel(std::string_view bytes, const std::string& name,
                                     const std::filesystem::path& baseDir, std::string& error,
                                     std::vector<std::filesystem::path>* dependencies = nullptr);

// The cooked copy: the model in a compact binary form, tagged with the hashes of the files it
// was read from (the model and any external buffers).
struct ModelSourceHash {
  std::string file;  // relative to the model's folder; "" for the model file itself
  std::uint64_t hash = 0;
  // The file's size and last write time (file clock, nanoseconds) when it was cooked, and when
  // that was (0: not stamped). A file still of that size and time, written well before it was
  // cooked, is taken as unchanged without reading it.
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t stamped = 0;
  bool operator==(const ModelSourceHash&) const = default;
};
std::string cookModel(const ModelData& m, const std::vector<ModelSourceHash>& sources);
// A cooked copy's header (magic, format version, checksum) put before `body`: what cookModel
// writes around its encoding, and what lets the fuzzer reach the decoder with any body.
std::string wrapCookedModel(std::string_view body);
// Decodes a cooked copy; false (and nothing trusted) when the bytes are damaged or of another
// format version. `sources` receives the hashes to compare with the files.
bool uncookModel(std::string_view bytes, const std::string& name, ModelData& out,
                 std::vector<ModelSourceHash>& sources);

// Every model loaded by this process, shared by file name while anything holds it.
class ModelLibrary {
 public:
  static ModelLibrary& get();
  // Default: the assets folder's "models".
  const std::filesystem::path& directory() const { return dir_; }
  void setDirectory(std::filesystem::path d);
  // Where cooked copies go: "<user cache>/cooked-models/<key of the folder>"; empty: none.
  void setCookDirectory(std::filesystem::path d) { cookDir_ = std::move(d); }
  const std::filesystem::path& cookDirectory() const { return cookDir_; }
  // A model by its file name relative to directory(), read through its cooked copy when that
  // matches the files. Null with `error` set on a fault (a missing file, a broken model).
  std::shared_ptr<const ModelData> load(const std::string& file, std::string& error);
  // Registers a model under a name (tests, tools); replaces one of that name.
  void add(const std::string& file, std::shared_ptr<const ModelData> m);
  // The decoded picture bytes of a texture named "model:FILE#INDEX" (null when unknown).
  const ModelTexture* texture(std::string_view assetName);
  static std::string textureAssetName(const std::string& file, int index);
  void clear();

  // How the last load() was served, for tests: read the glTF, or the cooked copy.
  bool lastLoadCooked() const { return lastCooked_; }

 private:
  ModelLibrary();
  std::filesystem::path dir_, cookDir_;
  std::map<std::string, std::shared_ptr<const ModelData>, std::less<>> models_;
  bool lastCooked_ = false;
};

// Draws one primitive of a skinned mesh: the joint objects' poses become the skinning matrices
// each frame (model space of the mesh's node, at most ModelLimits::kMaxJoints).
class SkinnedMeshVisual : public MeshVisual {
 public:
  std::vector<ObjectRef> joints;
  std::vector<Mat4> inverseBind;

  // joint world * inverse bind, brought into the space of this object; recomputed by collect().
  const std::vector<Mat4>& jointMatrices() const { return matrices_; }
  void updateJointMatrices();
  // Call after changing `joints` or `inverseBind` (the parent links between joints and whether
  // every bind matrix is affine are cached).
  void resetJointCache() { parents_.clear(); }
  void collect(Graphics& g, std::vector<DrawItem>& out) override;
  MeshBounds worldBounds() override;

 private:
  std::vector<Mat4> matrices_;
  std::vector<Mat4> worlds_;  // per joint: its matrix in this object's space
  std::vector<int> parents_;  // per joint: the index of its parent among the joints, or -1
  bool affineBind_ = true;    // every inverse bind matrix keeps (0, 0, 0, 1) as last row
  std::vector<const GameObject*> ancestors_;  // this object and those above it, each update
  std::uint64_t jointsRender_ = 0;            // the render count the matrices were taken in
};

// Gives its object a model: `file` (e.g. "characters/Heroine.glb") relative to the models folder.
// The model's root nodes become children of the object, each node an object named by its node
// name with its transform, its meshes drawn by MeshVisual (SkinnedMeshVisual for a skinned
// mesh), so that scene references, IK targets and mission points reach them by path. A model
// that cannot be read logs one error naming the file and what is wrong, and a grey placeholder
// box (child "ModelPlaceholder") stands where the model would.
class Model : public Component {
 public:
  static constexpr const char* kPlaceholderName = "ModelPlaceholder";
  std::string file;

  // Makes the node objects (or the placeholder) once; the scene build calls it before
  // references resolve, onCreate for a copy or a Model whose file was set before it was
  // created. An empty file is an error.
  void instantiate();
  // For a Model added from code: names the file and makes the nodes (once).
  void setFile(const std::string& name);
  bool instantiated() const { return instantiated_; }
  const ModelData* data() const { return data_.get(); }
  const std::shared_ptr<const ModelData>& sharedData() const { return data_; }
  // The object made for a node (null for an index out of range or a destroyed one).
  GameObject* nodeObject(int node) const;

  void onCreate() override;

 private:
  std::shared_ptr<const ModelData> data_;
  std::vector<ObjectRef> nodes_;
  bool instantiated_ = false;
};

// Material of a model, as the drawing backend reads it: the shared material named
// "FILE#MATERIAL" with "_Color", "_MainTex", "_EmissionColor", "_AlphaMode" (0 opaque, 1 mask,
// 2 blend), "_Cutoff" and "_Cull" (0: double-sided).
std::string modelMaterialName(const std::string& file, int material);

}  // namespace elimia

ELIMIA_ENUM(elimia::ModelAlphaMode, "Opaque", "Mask", "Blend");
