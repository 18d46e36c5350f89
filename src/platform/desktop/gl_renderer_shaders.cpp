// The renderer's GLSL bodies (without their version line, which gl::shaderHeader() writes):
// lit meshes (skinned, shadowed, fogged, with the water's reflection), sprites, the sky and the
// soft discs under bodies when there is no shadow map.
#include "platform/desktop/gl_renderer_shared.h"

namespace elimia::gl_shaders {

// Skinned meshes: four joints and weights per vertex, the joint matrices (mesh space) in a
// uniform block of 64 (4 KiB, well inside OpenGL ES 3.0's 16 KiB).
const char* const kLitVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
layout(location = 4) in vec4 aJoints;
layout(location = 5) in vec4 aWeights;
layout(std140) uniform Joints { mat4 uJoints[64]; };
uniform int uSkinned;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out vec4 vShadow;
void main() {
  vec4 p = vec4(aPos, 1.0);
  vec3 n = aNormal;
  if (uSkinned == 1) {
    mat4 s = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
             aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
    p = s * p;
    n = mat3(s) * n;
  }
  vec4 w = uModel * p;
  vWorld = w.xyz;
  vNormal = uNormalMat * n;
  vColor = aColor;
  vUv = aUv;
  vShadow = uLightViewProj * w;
  gl_Position = uViewProj * w;
}
)";

// Light, fog and reflection are worked out per pixel in world space. uLightDir points away from
// the light and must be unit length, as only the normal is normalised here. Points outside the
// shadow map or past its far end stay fully lit; inside, if three of four compares pass
// completely, lit is 0.75. The small bias keeps a surface from shadowing itself. Reflection
// replaces the material's alpha, and fog is mixed in last so it covers the reflection too: with a
// range of 10 to 50, a point 30 away is half fog. The 1e-3 floor avoids dividing by zero when both
// ends are equal.
const char* const kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in vec4 vShadow;
uniform vec4 uTint;
uniform sampler2D uTex;
uniform float uCutoff;
uniform vec3 uEmission;
uniform int uUseShadow;
uniform highp sampler2DShadow uShadowMap;
uniform float uShadowTexel;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uFog;
uniform vec2 uFogRange;
uniform vec3 uCamPos;
uniform int uUseReflect;
uniform sampler2D uReflect;
uniform mat4 uReflectProj;
uniform vec3 uSurfaceScale;
uniform float uReflectAlpha;
uniform float uReflectIntensity;
out vec4 fragColor;
void main() {
  vec4 base = vColor * uTint * texture(uTex, vec2(vUv.x, 1.0 - vUv.y));
  if (base.a < uCutoff) discard;
  vec3 n = normalize(vNormal);
  float ndl = max(dot(n, -uLightDir), 0.0);
  float lit = 1.0;
  if (uUseShadow == 1) {
    // Four filtered compares around the point: soft edges without a blurred map.
    vec3 sc = vShadow.xyz / vShadow.w * 0.5 + 0.5;
    if (sc.x > 0.0 && sc.x < 1.0 && sc.y > 0.0 && sc.y < 1.0 && sc.z < 1.0) {
      float bias = 0.0015;
      float sum = 0.0;
      sum += texture(uShadowMap, vec3(sc.xy + vec2(-0.5, -0.5) * uShadowTexel, sc.z - bias));
      sum += texture(uShadowMap, vec3(sc.xy + vec2(0.5, -0.5) * uShadowTexel, sc.z - bias));
      sum += texture(uShadowMap, vec3(sc.xy + vec2(-0.5, 0.5) * uShadowTexel, sc.z - bias));
      sum += texture(uShadowMap, vec3(sc.xy + vec2(0.5, 0.5) * uShadowTexel, sc.z - bias));
      lit = sum * 0.25;
    }
  }
  ndl *= lit;
  vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5);
  vec3 toEye = normalize(uCamPos - vWorld);
  vec3 h = normalize(toEye - uLightDir);
  float shine = pow(max(dot(n, h), 0.0), 32.0) * 0.12 * step(0.0, ndl) * lit;
  vec3 c = base.rgb * (ambient + uLightColor * ndl) + uLightColor * shine + uEmission;
  float alpha = base.a;
  if (uUseReflect == 1) {
    // "_ProjMatrix" carries the surface's inverse scale; giving it the world point times that
    // scale yields the point's place on the main camera's view, where the reflection lies.
    vec4 p = uReflectProj * vec4(vWorld * uSurfaceScale, 1.0);
    vec2 uv = p.xy / max(p.w, 1e-4);
    vec3 r = texture(uReflect, uv).rgb;
    c = mix(c, r, uReflectIntensity);
    alpha = uReflectAlpha;
  }
  float d = length(uCamPos - vWorld);
  float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
  fragColor = vec4(mix(c, uFog, f), alpha);
}
)";

// Shifting the corner by 0.5 centres the quad on the model's origin at one unit across, so uModel
// alone sets its size. uUvRect holds two opposite corners, not a corner and a size: with x from
// 0.25 to 0.5, corner x = 1 samples at 0.5.
const char* const kSpriteVertex = R"(
layout(location = 0) in vec2 aCorner;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec4 uUvRect;
out vec2 vUv;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aCorner - 0.5, 0.0, 1.0);
  vWorld = w.xyz;
  vUv = mix(uUvRect.xy, uUvRect.zw, aCorner);
  gl_Position = uViewProj * w;
}
)";

// Nearly clear pixels are dropped so that they leave no depth behind where depth writes are on.
// Fog stops at 60 percent: beyond the far end a sprite still keeps 40 percent of its own colour.
const char* const kSpriteFragment = R"(
in vec2 vUv;
in vec3 vWorld;
uniform sampler2D uTex;
uniform vec4 uTint;
uniform vec3 uFog;
uniform vec2 uFogRange;
uniform vec3 uCamPos;
out vec4 fragColor;
void main() {
  vec4 c = texture(uTex, vec2(vUv.x, 1.0 - vUv.y)) * uTint;
  if (c.a < 0.01) discard;
  float d = length(uCamPos - vWorld);
  float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-3), 0.0, 1.0);
  fragColor = vec4(mix(c.rgb, uFog, f * 0.6), c.a);
}
)";

// Needs no vertex attributes, just a draw of three vertices: ids 0, 1 and 2 give (-1,-1), (3,-1)
// and (-1,3), one triangle that covers the whole view once clipped. Its depth equals a buffer
// cleared to 1, so the depth test must accept equal values or no sky appears.
const char* const kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  // On the far plane: drawn after the opaque meshes with the depth test, it fills only the
  // pixels that nothing else covered.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Turns the pixel's point on the far plane back into world space; the line to it from uCamPos
// gives the view direction, so both uniforms must belong to the same camera. Both branches meet at
// uHorizon when dir.y is 0, which leaves no seam. Below the horizon the ground colour is complete
// from dir.y = -0.2 down. The branch also keeps pow from getting a negative base.
const char* const kSkyFragment = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGroundColor;
out vec4 fragColor;
void main() {
  vec4 p = uInvViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(p.xyz / p.w - uCamPos);
  vec3 c = dir.y > 0.0 ? mix(uHorizon, uZenith, pow(dir.y, 0.6))
                       : mix(uHorizon, uGroundColor, min(-dir.y * 5.0, 1.0));
  fragColor = vec4(c, 1.0);
}
)";

// Lays the quad flat in the XZ plane at the height of uCentre. With radii (2, 1), corner (1, 0)
// lands at offset (2, 0, -1). vLocal stays unscaled, so the fragment stage can treat an ellipse as
// a unit circle.
const char* const kBlobVertex = R"(
layout(location = 0) in vec2 aCorner;
uniform mat4 uViewProj;
uniform vec3 uCentre;
uniform vec2 uRadius;
out vec2 vLocal;
void main() {
  vLocal = aCorner * 2.0 - 1.0;
  vec3 w = uCentre + vec3(vLocal.x * uRadius.x, 0.0, vLocal.y * uRadius.y);
  gl_Position = uViewProj * vec4(w, 1.0);
}
)";

// Opacity is 0.5 out to r = 0.35, 0.25 at r = 0.675 and zero from r = 1, so the quad's corners,
// where r reaches about 1.41, are discarded. The colour is not multiplied by alpha, so the blend
// has to do that.
const char* const kBlobFragment = R"(
in vec2 vLocal;
out vec4 fragColor;
void main() {
  float r = length(vLocal);
  float a = (1.0 - smoothstep(0.35, 1.0, r)) * 0.5;
  if (a <= 0.0) discard;
  fragColor = vec4(0.05, 0.03, 0.08, a);
}
)";

}  // namespace elimia::gl_shaders
