// The sun's shadow map: a depth texture drawn from the directional light before a camera's
// pass, fitted to the part of the camera's view volume near the camera (a sphere around it, so
// the map does not swim as the camera turns) and moved in whole texels (so it does not shimmer
// as the camera moves). The lit shader compares against it with a 4-tap filtered lookup.
// GlRenderer owns one; OpenGL ES 3.0 has everything it uses (depth textures with compare mode).
#pragma once

#include "platform/core/math.h"
#include "platform/desktop/gl_api.h"

namespace elimia {

class ShadowMap {
 public:
  ~ShadowMap();
  // Makes the texture, framebuffer and depth program; false with `error` when that fails.
  bool init(int size, std::string& error);
  int size() const { return size_; }
  GLuint texture() const { return depth_; }
  GLuint program() const { return program_; }

  // The light's view-projection for a camera (view, projection) lit along `lightDir`, covering
  // the camera's view out to `distance` metres.
  Mat4 fit(const Mat4& view, const Mat4& projection, Vec3 lightDir, float distance) const;
  // Binds the framebuffer, clears it and sets the state for drawing casters; end() restores
  // the screen's framebuffer (the caller sets its viewport again).
  void begin();
  void end();

 private:
  int size_ = 0;
  GLuint fbo_ = 0, depth_ = 0, program_ = 0;
};

}  // namespace elimia
