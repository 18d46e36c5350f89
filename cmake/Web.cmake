# The web build (the `web` preset): emscripten's toolchain, the libraries built from Debian's
# source packages by scripts/web_deps, and the page around the WebAssembly module. Included by
# the top CMakeLists.txt when ELIMIA_WEB is on. Nothing here asks emscripten for a port: its
# ports download at build time.

if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "ELIMIA_WEB needs emscripten's toolchain: configure with `cmake --preset web`")
endif()

# The libraries: built (or found in the cache) by scripts/web_deps, whose last line is the
# prefix. ELIMIA_WEB_DEPS names a prefix built elsewhere.
if(NOT ELIMIA_WEB_DEPS)
  message(STATUS "Building or reusing the web libraries (scripts/web_deps)")
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/web_deps OUTPUT_VARIABLE deps_out
                  RESULT_VARIABLE deps_rc)
  if(NOT deps_rc EQUAL 0)
    message(FATAL_ERROR "scripts/web_deps failed (see above)")
  endif()
  string(STRIP "${deps_out}" deps_out)
  string(REGEX REPLACE ".*\n" "" deps_out "${deps_out}")
  set(ELIMIA_WEB_DEPS "${deps_out}" CACHE PATH "The web libraries' prefix (scripts/web_deps)")
endif()
message(STATUS "Web libraries: ${ELIMIA_WEB_DEPS}")
list(APPEND CMAKE_FIND_ROOT_PATH ${ELIMIA_WEB_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${ELIMIA_WEB_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} ${ELIMIA_WEB_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The renderer keeps to OpenGL ES 3.0, which is WebGL 2. The engine isolates faults with C++
# exceptions; emscripten catches them only when every object is built with -fexceptions.
add_compile_definitions(ELIMIA_GLES=1)
# Standard headers that Debian's emscripten lacks (src/platform/web/compat/coroutine).
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/src/platform/web/compat)
add_compile_options(-fexceptions)
# The engine's sequences hand over from one coroutine to the next directly (symmetric transfer),
# which this clang compiles to WebAssembly tail calls: every current browser runs them (Chrome
# and its kin since 112, Firefox since 121, Safari since 18.2).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
# The compat <coroutine> takes the types from std::experimental, which this clang calls
# deprecated; and two of clang's own warnings that GCC's -Wall lacks, on code that GCC builds
# clean (an unused member kept for later, a long text written as joined literals).
add_compile_options(-Wno-deprecated-experimental-coroutine -Wno-unused-private-field
                    -Wno-string-concatenation)
add_link_options(-fexceptions)
set(ELIMIA_TESTS OFF CACHE BOOL "" FORCE)
set(ELIMIA_BENCH OFF CACHE BOOL "" FORCE)

# The page: index.html, the manifest, the service worker and the icons beside elimia.js,
# elimia.wasm and elimia.data (the assets and the fonts, packed at link time).
function(elimia_web_page target)
  set(page ${CMAKE_BINARY_DIR}/page)
  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${page})
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  list(FILTER asset_files EXCLUDE REGEX "/\\.cooked/")
  set(fonts /usr/share/fonts/truetype/dejavu)
  foreach(f IN ITEMS DejaVuSans DejaVuSans-Bold)
    if(NOT EXISTS ${fonts}/${f}.ttf)
      message(FATAL_ERROR "${fonts}/${f}.ttf is missing (Debian's fonts-dejavu-core)")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES LINK_DEPENDS
                        "${asset_files};${CMAKE_SOURCE_DIR}/web/library.js")
  target_link_options(${target} PRIVATE
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=1048576 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
    -lidbfs.js "-sEXPORTED_RUNTIME_METHODS=FS,ccall"
    "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/library.js"
    "-sEXPORTED_FUNCTIONS=_main,_elimia_web_back,_elimia_web_storage_result,_elimia_web_status,_elimia_web_query,_elimia_web_pref,_elimia_web_run"
    --exclude-file "*.cooked*"
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@/assets/fonts/DejaVuSans.ttf"
    "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@/assets/fonts/DejaVuSans-Bold.ttf")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html
            ${CMAKE_SOURCE_DIR}/web/manifest.webmanifest ${CMAKE_SOURCE_DIR}/web/sw.js ${page}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/make_icons.py ${page}
    COMMENT "The page around the game: ${page}")
endfunction()
