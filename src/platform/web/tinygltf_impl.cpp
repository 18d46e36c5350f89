// The glTF reader's implementation for the page: Debian ships tinygltf as a compiled library for
// the machine only, so the web build compiles its header once here (the machine build links
// Debian's library instead). Images come through the page's own stb.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
