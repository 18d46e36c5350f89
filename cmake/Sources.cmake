# Source discovery and the layer targets.
#
# Every .cpp below a layer's folders belongs to that layer's target, so adding a file needs no
# edit here. Each layer compiles against a staged include folder that holds links to only the
# source folders it may see, so an include of a layer above (or beside) it fails to compile.

# Every .cpp below the named folders (recursively), leaving out the folders in EXCLUDE.
function(elimia_glob out)
  cmake_parse_arguments(G "" "" "EXCLUDE" ${ARGN})
  set(files)
  foreach(dir IN LISTS G_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  foreach(ex IN LISTS G_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${ex}/")
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# A staged include folder for one layer: build/layers/NAME/<folder> links to src/<folder> for
# each folder the layer may include from.
function(elimia_layer_includes name out)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  foreach(folder IN LISTS ARGN)
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# The engine as game code may see it: build/layers/NAME/platform/<service> links to each of
# src/platform's service folders except desktop/ (the window, SDL, GL and ImGui backends), so
# `#include "platform/desktop/..."` fails to compile in a game layer.
function(elimia_stage_headless_platform name)
  set(staged ${CMAKE_BINARY_DIR}/layers/${name}/platform)
  if(IS_SYMLINK ${staged})
    file(REMOVE ${staged})  # an older build folder linked all of src/platform here
  endif()
  file(MAKE_DIRECTORY ${staged})
  file(GLOB services LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR}/src/platform
       ${CMAKE_SOURCE_DIR}/src/platform/*)
  foreach(service IN LISTS services)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/platform/${service} AND NOT service STREQUAL "desktop"
       AND NOT EXISTS ${staged}/${service})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/platform/${service} ${staged}/${service} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# One game layer: an object library built from src/NAME that sees the headless platform headers
# plus the game folders listed in SEES. A folder with no source yet makes no target.
set(ELIMIA_GAME_LAYERS "" CACHE INTERNAL "")
function(elimia_game_layer name)
  cmake_parse_arguments(L "" "" "SEES" ${ARGN})
  elimia_glob(sources src/${name})
  if(NOT sources)
    return()
  endif()
  elimia_stage_headless_platform(${name})
  elimia_layer_includes(${name} inc ${name} ${L_SEES})
  add_library(elimia_${name} OBJECT ${sources})
  target_include_directories(elimia_${name} PRIVATE ${inc})
  target_link_libraries(elimia_${name} PUBLIC elimia_platform_api)
  foreach(dep IN LISTS L_SEES)
    if(TARGET elimia_${dep})
      add_dependencies(elimia_${name} elimia_${dep})
    endif()
  endforeach()
  set(ELIMIA_GAME_LAYERS ${ELIMIA_GAME_LAYERS} elimia_${name} CACHE INTERNAL "")
endfunction()
