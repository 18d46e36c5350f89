// The glTF reader's implementation, compiled once from Debian's header: for the page (Debian
// builds tinygltf for the machine only) and for a build that links the engine's libraries
// statically (a shared tinygltf would bring the shared C++ runtime back). Images come through stb.
// Other builds link Debian's shared library instead. Not part of the engine's object library.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
