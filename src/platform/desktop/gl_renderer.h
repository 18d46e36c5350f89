// The OpenGL drawing backend of the rendering model: Graphics hands it one CameraPass per live
// camera and it draws the pass's meshes (vertex colours times the material's "_Color" and
// "_MainTex", alpha-tested, blended or opaque, skinned on the GPU from the draw's joint matrices
// in a uniform block, one directional light with a soft sky/ground ambient and a shadow map,
// distance fog in the camera's sky or clear colour), sprites, and the planar water with its
// reflection texture ("_ReflectionTex", "_ProjMatrix", "_Alpha"). Meshes outside the view volume
// are skipped. Render textures become framebuffers. The desktop window installs it with
// Graphics::setBackend.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/desktop/gl_api.h"
#include "platform/desktop/gl_shadow_map.h"
#include "platform/desktop/pictures.h"
#include "platform/desktop/render_counts.h"
#include "platform/render/rendering.h"
#include "platform/render/top_down_cache.h"

namespace elimia {

class GlRenderer : public RenderBackend {
 public:
  GlRenderer(PictureCache& pictures, int width, int height);
  ~GlRenderer() override;
  // Compiles the shaders and makes the shared buffers; false with `error` when that fails.
  bool init(std::string& error);

  void setScreenSize(int width, int height);
  int screenWidth() const override { return width_; }
  int screenHeight() const override { return height_; }
  void renderTextureCreated(RenderTextureId id, const RenderTextureDesc& desc) override;
  void renderTextureReleased(RenderTextureId id) override;
  void qualityChanged(const QualityLevel& level, bool applyExpensiveChanges) override;
  void beginFrame() override;
  void drawPass(const CameraPass& pass) override;
  void endFrame() override;

  // The colour texture of a render texture, 0 when it has none (yet).
  GLuint renderTextureColor(RenderTextureId id) const;

  // Draws every live visual of the current engine seen from above, orthographic, centred on
  // `centre` with `radius` world units to the edge and `up` the map's upward direction, into an
  // own square texture of `size` pixels; returns it. For the minimap: the still meshes come
  // from a wider picture kept between frames (TopDownCache), what moves is drawn over it.
  GLuint drawTopDown(Vec3 centre, float radius, Vec3 up, int size);

  // The share of the window's width and height that passes to the screen are drawn at (kept
  // inside 0.25..1). Below 1 they are drawn into an offscreen picture of that size, which
  // endFrame stretches over the window (linear filtering) before the UI is drawn at full size.
  void setRenderScale(float scale);
  float renderScale() const { return renderScale_; }

  // Measured runs: when set, every frame waits for the GPU at its end and adds the time from
  // beginFrame to endFrame to drawSeconds.
  bool measure = false;
  double drawSeconds = 0;

  // What the last frame cost: passes and draw calls.
  int lastPasses() const { return lastPasses_; }
  int lastDraws() const { return lastDraws_; }
  // Everything asked of the driver since the renderer started, per kind of pass.
  const RenderCounts& counts() const { return counts_; }

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    std::uint64_t lastFrame = 0;
  };
  struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int size = 0;
  };
  struct Blob {
    Vec3 centre;  // on the ground
    float radiusX = 1, radiusZ = 1;
  };
  struct Scene {
    Mat4 view, projection;
    Vec3 cameraPos;
    Color fog;
    float fogNear = 0, fogFar = 0;
    Vec3 lightDir;
    Color lightColor;
    bool invertCulling = false;
    bool shadowed = false;  // the shadow map holds this pass's sun shadows
    bool cull = false;      // skip meshes outside the view volume
    float pixelHeight = 0;  // the target's height in pixels; above 0 tiny meshes are skipped
    Mat4 lightViewProj;
    const CameraPass* sky = nullptr;  // the pass whose sky fills what the opaque meshes left
    bool blobs = true;                // the discs under bodies (they move: not in a kept picture)
  };

  // The framebuffer of passes to the screen: the window's, or the scaled view below full size.
  GLuint screenFramebuffer();
  // Whether a surface that shows the pass's render texture as its reflection lies in the
  // pass's view; true too when no surface samples it (then it is some other picture).
  bool reflectionSeen(const CameraPass& pass);
  GpuMesh& upload(const Mesh& mesh);
  Target* target(RenderTextureId id);
  void findBlobs();
  void drawItems(const std::vector<DrawItem>& draws, const Scene& scene);
  void drawSky(const CameraPass& pass, const Scene& scene);
  void drawBlobs(const Scene& scene);
  void drawShadowMap(const CameraPass& pass, Scene& scene);
  // The view from high above `centre`, `radius` to the picture's edge, `up` its upward direction.
  static Scene topDownScene(Vec3 centre, float radius, Vec3 up);
  // Makes `t` a square colour texture with a depth buffer, `size` pixels across (kept if it is).
  static void squareTarget(Target& t, int size);
  // Uploads a skinned draw's joint matrices into the uniform block (false: a rigid draw).
  bool bindJoints(const DrawItem& d);

  PictureCache& pictures_;
  int width_, height_;
  bool shadows_ = true;
  std::uint64_t frame_ = 0;
  // The lit shader compiled per set of the features a draw uses (LitFeature bits), on first
  // use; `pass` is the drawItems call whose uniforms it holds.
  enum LitFeature : unsigned {
    kLitTexture = 1,  // "_MainTex" names a picture
    kLitMask = 2,     // alpha mode 1: cut at "_Cutoff"
    kLitShadow = 4,   // receives the sun's shadow map
    kLitReflect = 8,  // the water's reflection texture
    kLitAll = 15,
  };
  struct LitProgram {
    GLuint program = 0;
    bool failed = false;
    std::uint64_t pass = 0;
  };
  // The program for `features`; the one with every feature if that one cannot be built.
  LitProgram& litProgram(unsigned features);
  std::array<LitProgram, kLitAll + 1> litPrograms_{};
  std::uint64_t litPass_ = 0;
  std::string litError_;
  GLuint spriteProgram_ = 0, skyProgram_ = 0, blobProgram_ = 0, keptMapProgram_ = 0;
  GLuint quadVao_ = 0, quadVbo_ = 0, emptyVao_ = 0;
  GLuint boxVao_ = 0, boxVbo_ = 0, boxIbo_ = 0;  // a cube from -1 to 1: stand-in for hidden meshes
  GLuint whiteTexture_ = 0;
  GLuint jointsUbo_ = 0;
  ShadowMap shadowMap_;
  bool shadowMapReady_ = false;
  std::unordered_map<std::uint64_t, GpuMesh> meshes_;
  std::unordered_map<std::uint64_t, Target> targets_;  // by index << 32 | generation
  // The minimap: its picture, the wider picture of the still meshes kept between frames, what
  // decides when that is drawn again, and the frame's mesh draws as it sees them.
  Target topDown_, topDownKept_;
  TopDownCache topDownCache_;
  TopDownCache::Plan topDownPlan_;
  std::uint64_t topDownCalls_ = 0;
  std::vector<TopDownCache::Draw> topDownDraws_;
  std::vector<DrawItem> topDownItems_, topDownPicked_;
  std::vector<std::pair<float, const DrawItem*>> sortScratch_;  // opaque draws by distance
  struct ScaledView {
    GLuint fbo = 0, color = 0, depth = 0;
    int width = 0, height = 0;
  };
  // Whether a reflection's surface showed: the water's draws in the passes to the screen are
  // counted by occlusion queries, read back the next frame (llvmpipe has finished it by then).
  // A reflection whose surface showed no pixel in the last frame, hidden behind walls, is not
  // drawn: when it comes into sight its first frame shows the picture from before.
  struct SurfaceQueries {
    std::vector<GLuint> queries;  // the pool; the first `used` were issued in `frame`
    std::size_t used = 0;
    std::uint64_t frame = 0;
  };
  std::unordered_map<std::uint64_t, SurfaceQueries> surfaceQueries_;  // by render texture
  // Large meshes hidden behind others (a room's walls hiding the town): each large opaque draw
  // of a pass to the screen is counted by an occlusion query; one that showed no pixel in the
  // last frame is not drawn, its box is drawn in its place (no colour, no depth) with a query
  // of its own, and the mesh comes back the frame after its box shows a pixel.
  struct DrawKey {
    const Visual* visual;
    std::uint64_t mesh;
    const Material* material;
    int pass;
    bool operator==(const DrawKey&) const = default;
  };
  struct DrawKeyHash {
    std::size_t operator()(const DrawKey& k) const {
      std::size_t h = std::hash<const void*>()(k.visual);
      h = h * 1000003u ^ std::hash<std::uint64_t>()(k.mesh);
      h = h * 1000003u ^ std::hash<const void*>()(k.material);
      return h * 1000003u ^ static_cast<std::size_t>(k.pass);
    }
  };
  struct MeshQuery {
    GLuint query = 0;
    std::uint64_t frame = 0;  // the frame it was last issued in
  };
  std::unordered_map<DrawKey, MeshQuery, DrawKeyHash> meshQueries_;
  int screenPass_ = 0;  // passes to the screen so far this frame
  // Whether `q`, issued in the last frame, says that nothing it counted showed.
  bool hiddenLastFrame(const MeshQuery& q) const;
  // Whether the last frame's queries of `target` all say that no pixel of its surface showed.
  bool surfaceHidden(RenderTextureId target);
  ScaledView scaled_;
  float renderScale_ = 1;
  bool scaledDrawn_ = false;  // a pass of this frame went to the scaled view
  std::vector<Blob> blobs_;
  std::vector<DrawItem> scratch_;
  double frameStart_ = 0;
  int passes_ = 0, draws_ = 0, lastPasses_ = 0, lastDraws_ = 0;
  RenderCounts counts_;
  RenderCounts::Pass countPass_ = RenderCounts::Screen;  // the kind of pass being drawn
  RenderCounts::Part& counted() { return counts_.part[countPass_]; }
  void countDraw(long vertices) {
    ++draws_;
    ++counted().draws;
    counted().vertices += vertices;
  }
};

}  // namespace elimia
