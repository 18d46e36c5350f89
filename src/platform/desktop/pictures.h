// Pictures (UI images, sprites) as OpenGL textures, loaded on first use from the assets
// folder's "pictures/NAME.png" and kept until the window closes. A missing or unreadable picture
// logs one error per name; the caller then draws a plain colour. Used by the 3D and UI drawing.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/desktop/gl_api.h"

namespace elimia {

struct Picture {
  GLuint texture = 0;
  int width = 0, height = 0;
};

class PictureCache {
 public:
  explicit PictureCache(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~PictureCache();
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // The picture of that name, or null when there is none (logged once).
  const Picture* get(std::string_view name);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  std::map<std::string, Picture, std::less<>> loaded_;
};

// Uploads RGBA pixels (rows top first) as a mipmapped, linearly filtered texture.
GLuint uploadTexture(const unsigned char* rgba, int width, int height, bool repeat);

}  // namespace elimia
