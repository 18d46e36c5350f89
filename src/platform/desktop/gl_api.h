// The one place that includes OpenGL. The desktop build uses OpenGL 3.3 core; a phone build
// defines ELIMIA_GLES and gets OpenGL ES 3.0 instead. Every call the renderer makes exists in
// both, and every shader starts with shaderHeader(), which writes the matching version line.
#pragma once

#if defined(ELIMIA_GLES)
#include <GLES3/gl3.h>
#else
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
#endif

#include <string>

namespace elimia::gl {

// "#version 330 core" on the desktop, "#version 300 es" with precision lines on a phone.
inline const char* shaderHeader() {
#if defined(ELIMIA_GLES)
  return "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
         "precision highp sampler2DShadow;\n";
#else
  return "#version 330 core\n";
#endif
}

// The GLSL version line the ImGui OpenGL3 backend is started with.
inline const char* imguiGlslVersion() {
#if defined(ELIMIA_GLES)
  return "#version 300 es";
#else
  return "#version 330 core";
#endif
}

// Compiles and links a program from the bodies of a vertex and a fragment shader (without
// their version line). Returns 0 and sets `error` when a stage does not compile or link.
GLuint buildProgram(const char* name, const char* vertexBody, const char* fragmentBody,
                    std::string& error);

}  // namespace elimia::gl
