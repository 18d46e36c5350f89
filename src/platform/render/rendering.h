// The rendering model: render textures, shaders with level-of-detail limits, shared materials
// with named properties, graphics quality levels, and Graphics, the engine system that owns them
// and, in the rendering step, turns the enabled cameras, lights and visuals into camera passes
// for a RenderBackend. Nothing is drawn here: the headless backend only records the passes; the
// desktop backend draws them. Cameras and visuals live in render_camera.h and
// render_components.h; docs/RENDERING.md describes the whole model.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/core/refs.h"

namespace elimia {

class Camera;
class Light;
class Visual;
class Graphics;
struct Mesh;

// ---- render textures ----

// Names one render texture of the engine's Graphics. A released texture's id reads as empty.
struct RenderTextureId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0: no texture
  constexpr bool operator==(const RenderTextureId&) const = default;
  constexpr explicit operator bool() const { return generation != 0; }
};

// A square colour texture with an optional depth buffer.
struct RenderTextureDesc {
  std::string name;
  int size = 256;           // side in pixels, 1..kMaxSize
  int depthBits = 16;       // 0 (none), 16, 24 or 32
  bool powerOfTwo = false;  // a hint for the backend (mipmaps, wrapping)
  // Neither saved with a scene nor dropped by the backend for want of users: it lives until it
  // is released (a mirror's shared reflection texture).
  bool keepAlive = false;
  static constexpr int kMaxSize = 8192;
};

// ---- shaders and materials ----

// A shader by name. The drawing backend picks, among the variants the shader declares, the one
// with the highest level of detail not above effectiveMaximumLod().
class Shader {
 public:
  static constexpr int kNoLimit = INT_MAX;

  const std::string& name() const { return name_; }
  int maximumLod() const { return maximumLod_; }
  // A negative value removes the limit.
  void setMaximumLod(int lod) { maximumLod_ = lod < 0 ? kNoLimit : lod; }
  // The smaller of this shader's and the global limit.
  int effectiveMaximumLod() const;
  // The levels of the variants the shader provides, in any order.
  void setVariantLods(std::vector<int> lods);
  const std::vector<int>& variantLods() const { return variants_; }
  // The variant to draw with: the highest declared level not above effectiveMaximumLod();
  // -1 when every variant is above the limit; kNoLimit when the shader declares no variants
  // (it has a single form that always draws).
  int activeVariant() const;

 private:
  friend class Graphics;
  Shader(std::string name, const Graphics& owner) : name_(std::move(name)), owner_(&owner) {}
  std::string name_;
  const Graphics* owner_;
  int maximumLod_ = kNoLimit;
  std::vector<int> variants_;  // highest first
};

// What a texture property refers to: a texture asset by name, or a render texture.
struct MaterialTexture {
  std::string asset;
  RenderTextureId renderTexture;
  bool empty() const { return asset.empty() && !renderTexture; }
  bool operator==(const MaterialTexture&) const = default;
};

// A material: a shader and named properties, shared by name (Graphics::material) so that every
// visual naming it draws with the same values. Property kinds are separate: a float and a
// matrix may share a name. Reading a property that was never set gives the default.
class Material {
 public:
  static constexpr const char* kDefaultShader = "Standard";

  const std::string& name() const { return name_; }
  Shader& shader() const { return *shader_; }
  void setShader(std::string_view shaderName);

  void setFloat(std::string_view prop, float v);
  float getFloat(std::string_view prop, float otherwise = 0) const;
  void setColor(std::string_view prop, Color v);
  Color getColor(std::string_view prop, Color otherwise = Color::white()) const;
  void setVector(std::string_view prop, Vec4 v);
  Vec4 getVector(std::string_view prop, Vec4 otherwise = {}) const;
  void setTexture(std::string_view prop, std::string asset);
  void setTexture(std::string_view prop, RenderTextureId texture);
  MaterialTexture getTexture(std::string_view prop) const;  // empty when unset
  void setMatrix(std::string_view prop, const Mat4& m);
  Mat4 getMatrix(std::string_view prop) const;  // identity when unset
  bool hasProperty(std::string_view prop) const;
  // Counts every change, so a backend can tell when to upload the values again.
  std::uint64_t version() const { return version_; }

  template <class V>
  using PropertyMap = std::map<std::string, V, std::less<>>;
  const PropertyMap<float>& floats() const { return floats_; }
  const PropertyMap<Color>& colors() const { return colors_; }
  const PropertyMap<Vec4>& vectors() const { return vectors_; }
  const PropertyMap<MaterialTexture>& textures() const { return textures_; }
  const PropertyMap<Mat4>& matrices() const { return matrices_; }

 private:
  friend class Graphics;
  Material(std::string name, Graphics& owner);
  std::string name_;
  Graphics* owner_;
  Shader* shader_;
  std::uint64_t version_ = 0;
  PropertyMap<float> floats_;
  PropertyMap<Color> colors_;
  PropertyMap<Vec4> vectors_;
  PropertyMap<MaterialTexture> textures_;
  PropertyMap<Mat4> matrices_;
};

// How a mesh of `m` is drawn this frame. A shader with the water's four variants draws the one
// its level allows: 250 reflects and lets the ground show through ("_Alpha"), 200 reflects,
// 150 is plain water let through by "_Alpha", 100 plain and opaque; with every variant above
// the limit nothing is drawn. A variant reflects only while "_ReflectionTex" is set. A shader
// that declares no variants reflects whenever "_ReflectionTex" is set. Blending also follows
// the colour's alpha and alpha mode 2 (blend).
struct SurfaceForm {
  bool drawn = true;
  bool reflects = false;
  bool blends = false;
  float opacity = 1;  // multiplies the colour's alpha: "_Alpha" for the plain transparent form
};
SurfaceForm surfaceForm(const Material& m);

// ---- quality levels ----

struct QualityLevel {
  std::string name;
  bool shadows = true;
  int antiAliasing = 0;  // samples per pixel; 0 or 1: none
  float lodBias = 1;     // scales level-of-detail distances
};

// ---- what a backend receives ----

enum class ClearMode { Sky, Colour, DepthOnly, Nothing };
enum class LightKind { Directional, Point, Spot };

// One thing to draw in a camera pass. Pointers are valid during the drawPass() call only.
struct DrawItem {
  enum class Kind { Mesh, Sprite };
  Kind kind = Kind::Mesh;
  const Visual* visual = nullptr;
  const Mesh* mesh = nullptr;          // Kind::Mesh
  const Material* material = nullptr;  // never null
  Mat4 model;                          // object to world
  Color color = Color::white();        // sprites: tint; meshes: white
  std::string_view sprite;             // Kind::Sprite: the sprite asset name
  Vec4 uvRect{0, 0, 1, 1};             // sprites: u0, v0, u1, v1 (flips swap the ends)
  int sortingOrder = 0;
  bool castShadows = true;
  bool receiveShadows = true;
  // A skinned mesh: the joint matrices (model space of `model`, one per joint of its skin).
  const Mat4* jointMatrices = nullptr;
  int jointCount = 0;
};

struct LightItem {
  LightKind kind = LightKind::Directional;
  Color color = Color::white();
  float intensity = 1;
  float range = 10;
  float spotAngle = 30;
  Vec3 position;
  Vec3 direction = Vec3::forward();
  bool shadows = false;
};

// One camera's view of the world for one frame.
struct CameraPass {
  const Camera* camera = nullptr;
  Mat4 view;        // world to camera (OpenGL style: the camera looks along -Z)
  Mat4 projection;  // camera to clip space, depth -1..1
  ClearMode clear = ClearMode::Sky;
  Color background;
  const Material* sky = nullptr;  // ClearMode::Sky: the sky material, or null for the default
  RenderTextureId target;         // empty: the screen
  int targetWidth = 0, targetHeight = 0;
  int viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;  // pixels
  bool invertCulling = false;  // draw back faces instead of front faces (mirror passes)
  std::vector<DrawItem> draws;
  std::vector<LightItem> lights;
};

// What draws: the desktop implements it with OpenGL; the headless engine uses
// NullRenderBackend.
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual int screenWidth() const = 0;
  virtual int screenHeight() const = 0;
  virtual void renderTextureCreated(RenderTextureId id, const RenderTextureDesc& desc) {}
  virtual void renderTextureReleased(RenderTextureId id) {}
  virtual void qualityChanged(const QualityLevel& level, bool applyExpensiveChanges) {}
  virtual void beginFrame() {}
  virtual void drawPass(const CameraPass& pass) = 0;
  virtual void endFrame() {}
};

// Headless: draws nothing, remembers what it was given so that tests and the automation driver
// can look at the last frame.
class NullRenderBackend : public RenderBackend {
 public:
  struct PassRecord {
    Ref<Camera> camera;
    std::string cameraObject;  // path of the camera's object
    RenderTextureId target;
    bool invertCulling = false;
    Mat4 view, projection;
    std::vector<Ref<Visual>> draws;  // in draw order
    // Paths of the drawn visuals' objects ("" for one destroyed since).
    std::vector<std::string> drawn() const;
  };

  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  void setScreenSize(int width, int height);
  void renderTextureCreated(RenderTextureId, const RenderTextureDesc&) override { ++created_; }
  void renderTextureReleased(RenderTextureId) override { ++released_; }
  void qualityChanged(const QualityLevel& level, bool) override { lastQuality_ = level.name; }
  void beginFrame() override;
  void drawPass(const CameraPass& pass) override;
  void endFrame() override { ++frames_; }

  const std::vector<PassRecord>& lastFrame() const { return passes_; }
  std::uint64_t frames() const { return frames_; }
  int texturesCreated() const { return created_; }
  int texturesReleased() const { return released_; }
  const std::string& lastQuality() const { return lastQuality_; }

 private:
  int width_ = 1280, height_ = 720;
  std::vector<PassRecord> passes_;
  std::uint64_t frames_ = 0;
  int created_ = 0, released_ = 0;
  std::string lastQuality_;
};

// Components on a camera's object that derive from this are called around that camera's pass
// (only while they are enabled and active).
class CameraRenderHooks {
 public:
  virtual ~CameraRenderHooks() = default;
  virtual void beforeCameraRender(Camera& camera) {}
  virtual void afterCameraRender(Camera& camera) {}
};

// ---- the system ----

class Graphics final : public EngineSystem {
 public:
  SystemPhase phase() const override { return SystemPhase::Render; }
  Graphics();
  ~Graphics() override;

  // The current engine's Graphics, created on first use.
  static Graphics& get();
  // Null while nothing has used Graphics yet (or without an engine).
  static Graphics* find();

  // ---- backend and screen ----
  void setBackend(std::unique_ptr<RenderBackend> backend);
  RenderBackend& backend() { return *backend_; }
  // The headless backend, or null when another backend is installed.
  NullRenderBackend* nullBackend() { return dynamic_cast<NullRenderBackend*>(backend_.get()); }
  int screenWidth() const { return backend_->screenWidth(); }
  int screenHeight() const { return backend_->screenHeight(); }

  // ---- render textures ----
  // Logs an error and returns an empty id when the description is bad.
  RenderTextureId createRenderTexture(const RenderTextureDesc& desc);
  void releaseRenderTexture(RenderTextureId id);  // an empty or stale id is ignored
  const RenderTextureDesc* renderTexture(RenderTextureId id) const;  // null when released
  RenderTextureId findRenderTexture(std::string_view name) const;    // the first of that name
  std::size_t renderTextureCount() const { return liveTextures_; }

  // ---- shaders and materials ----
  Material& material(std::string_view name);  // shared by name, created on first use
  // Materials are never removed: a Material& stays valid as long as its Graphics. A visual may
  // keep the ones it looked up, with serial() to tell this Graphics from a later one at the same
  // address.
  std::uint64_t serial() const { return serial_; }
  Material* findMaterial(std::string_view name) const;
  Shader& shader(std::string_view name);  // created on first use
  void setGlobalMaximumLod(int lod) { globalMaxLod_ = lod < 0 ? Shader::kNoLimit : lod; }
  int globalMaximumLod() const { return globalMaxLod_; }
  // The material a Sky-cleared camera uses when its object has no CameraSky (empty: none).
  std::string skyMaterial;

  // ---- quality levels ----
  int qualityLevel() const { return quality_; }
  // Clamped to the existing levels.
  void setQualityLevel(int index, bool applyExpensiveChanges = true);
  const QualityLevel& currentQuality() const { return levels_[static_cast<std::size_t>(quality_)]; }
  std::vector<std::string> qualityNames() const;
  const std::vector<QualityLevel>& qualityLevels() const { return levels_; }
  // Replaces the levels (at least one; an empty list is refused with an error).
  void setQualityLevels(std::vector<QualityLevel> levels, int current);

  // ---- culling switch ----
  // Reverses back-face culling for the passes that start while it is on.
  // Counts the render() calls, and says whether one is under way: inside one render the scene
  // holds still (no game code runs between its cameras), so a visual may take its world
  // matrix once for every camera of it.
  std::uint64_t renderCount() const { return renderCount_; }
  bool rendering() const { return rendering_; }
  void setInvertCulling(bool on) { invertCulling_ = on; }
  bool invertCulling() const { return invertCulling_; }

  // ---- what is live (components register themselves while enabled and active) ----
  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<Light*>& lights() const { return lights_; }
  const std::vector<Visual*>& visuals() const { return visuals_; }
  // The first live camera whose object is tagged "MainCamera", in the order the cameras were
  // enabled (scene order for a loaded scene).
  Camera* mainCamera() const;
  static constexpr const char* kMainCameraTag = "MainCamera";

  void addCamera(Camera& c);
  void removeCamera(Camera& c);
  void addLight(Light& l);
  void removeLight(Light& l);
  void addVisual(Visual& v);
  void removeVisual(Visual& v);

  // Renders every live camera in order (lowest order first); runs in the rendering step. Between
  // beginFrame and endFrame of the backend it calls renderCamera for each camera of
  // camerasInRenderOrder().
  void render() override;
  // The live cameras sorted by order (ties keep enable order), as render() walks them.
  std::vector<Ref<Camera>> camerasInRenderOrder() const;
  // One camera's moments, in the order every renderer raises them: the before-render hooks of
  // the components on the camera's object, the pass (built now, so it sees what the hooks set)
  // handed to the backend, then the after-render hooks. Returns false, drawing nothing, when the
  // camera is not live (or a before-hook disabled it). The desktop renderer calls this per camera.
  bool renderCamera(Camera& camera);
  // Fills `pass` for one camera; the before/after hooks are not called. For render() and tests.
  void buildPass(Camera& camera, CameraPass& pass);

 private:
  std::unique_ptr<RenderBackend> backend_;
  struct TextureSlot {
    RenderTextureDesc desc;
    std::uint32_t generation = 0;
    bool live = false;
  };
  std::vector<TextureSlot> textures_;
  std::vector<std::uint32_t> freeTextures_;
  std::size_t liveTextures_ = 0;
  std::uint32_t nextGeneration_ = 1;
  std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
  std::map<std::string, std::unique_ptr<Shader>, std::less<>> shaders_;
  int globalMaxLod_ = Shader::kNoLimit;
  std::vector<QualityLevel> levels_;
  int quality_ = 0;
  bool invertCulling_ = false;
  std::uint64_t renderCount_ = 0;
  bool rendering_ = false;
  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  std::vector<Visual*> visuals_;
  CameraPass pass_;  // reused every pass
  std::vector<Ref<Camera>> frameCameras_;
  std::uint64_t serial_;
};

}  // namespace elimia

ELIMIA_ENUM(elimia::ClearMode, "Sky", "Colour", "DepthOnly", "Nothing");
ELIMIA_ENUM(elimia::LightKind, "Directional", "Point", "Spot");
