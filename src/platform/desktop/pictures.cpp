// Loading pictures with stb_image and turning them into textures; also the shader helper of
// gl_api.h, which every drawing part of the desktop uses.
#include "platform/desktop/pictures.h"

#include <stb_image.h>

#include <vector>

#include "platform/core/log.h"
#include "platform/render/model.h"

namespace elimia {

namespace gl {

namespace {
// Returns a shader the caller must delete, or 0 with `error` naming the program and the stage and
// carrying the driver's log.
GLuint compile(GLenum stage, const char* name, const char* body, std::string& error) {
  const GLuint s = glCreateShader(stage);
  // GL joins the two strings in order, so the shared header stands ahead of each body.
  const char* parts[] = {shaderHeader(), body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zero-filled and offered one byte short, so the log stays terminated even when it is cut off.
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    error = std::string("shader \"") + name + "\" (" +
            (stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + "): " + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}
}  // namespace

// Stops at the first stage that fails and returns 0 with `error` set; on success `error` is left
// untouched and the caller owns the program.
GLuint buildProgram(const char* name, const char* vertexBody, const char* fragmentBody,
                    std::string& error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, name, vertexBody, error);
  if (!vs) return 0;
  const GLuint fs = compile(GL_FRAGMENT_SHADER, name, fragmentBody, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Shaders still attached are only marked for deletion here; GL frees them along with the
  // program, so the link-failure path below has just the program to delete.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
    error = std::string("shader \"") + name + "\" (link): " + log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace gl

// Expects four bytes per pixel in tightly packed rows. The caller owns the texture, and the active
// unit's 2D binding is left at 0.
GLuint uploadTexture(const unsigned char* rgba, int width, int height, bool repeat) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // The minifying filter below reads mipmaps; without these levels the texture would be incomplete
  // and could not be sampled properly.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glBindTexture(GL_TEXTURE_2D, 0);
  return t;
}

// Needs the GL context still current. Entries whose load failed hold texture 0 and are skipped.
PictureCache::~PictureCache() {
  for (auto& [name, p] : loaded_)
    if (p.texture) glDeleteTextures(1, &p.texture);
}

// Loads a picture at its first request and answers later ones from `loaded_`; null means an empty
// name or a failed load.
const Picture* PictureCache::get(std::string_view name) {
  if (name.empty()) return nullptr;
  auto it = loaded_.find(name);
  if (it == loaded_.end()) {
    Picture p;
    const std::filesystem::path file = folder_ / (std::string(name) + ".png");
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = nullptr;
    bool repeat = false;
    // A model's texture ("model:FILE#INDEX") is decoded from the bytes the model holds.
    if (const ModelTexture* t = ModelLibrary::get().texture(name)) {
      // The final 4 has stb_image expand any source to RGBA, the layout uploadTexture expects.
      pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(t->bytes.data()),
                                     static_cast<int>(t->bytes.size()), &w, &h, &channels, 4);
      repeat = t->repeat;
    } else if (!name.starts_with("model:")) {
      pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    }
    if (!pixels) {
      Log::error("picture \"" + std::string(name) + "\": cannot read " + file.string() + " (" +
                 (stbi_failure_reason() ? stbi_failure_reason() : "unknown") + ")");
    } else {
      p.texture = uploadTexture(pixels, w, h, repeat);
      p.width = w;
      p.height = h;
      stbi_image_free(pixels);
    }
    // Failures are stored too, so a missing picture is tried and logged once, not at every draw.
    it = loaded_.emplace(std::string(name), p).first;
  }
  return it->second.texture ? &it->second : nullptr;
}

}  // namespace elimia
