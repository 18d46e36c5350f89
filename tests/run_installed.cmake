# Installs the build into a fresh prefix and runs the installed executable from an unrelated
# folder with no ELIMIA_ASSETS: it must find PREFIX/share/elimia/assets by itself, and keep its
# cooked scene copies in the user's cache folder, not beside the installed scenes. Then the same
# with the executable moved beside a copy of the assets.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${err}")
endif()
unset(ENV{ELIMIA_ASSETS})
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)

function(play exe label)
  execute_process(COMMAND ${exe} --headless --data-dir ${WORK}/data-${label} --seed 1
                          --script ${SCRIPT}
    WORKING_DIRECTORY ${WORK}/run RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: exit ${rc}\n--- stdout\n${out}\n--- stderr\n${err}")
  endif()
endfunction()

play(${WORK}/prefix/bin/elimia installed)
if(EXISTS ${WORK}/prefix/share/elimia/assets/scenes/.cooked)
  message(FATAL_ERROR "cooked copies were written beside the installed scenes")
endif()
file(GLOB_RECURSE cooked ${WORK}/cache/elimia/cooked/*.cooked)
if(NOT cooked)
  message(FATAL_ERROR "no cooked copy in the user's cache folder")
endif()

file(MAKE_DIRECTORY ${WORK}/moved)
file(COPY ${WORK}/prefix/bin/elimia DESTINATION ${WORK}/moved)
file(COPY ${WORK}/prefix/share/elimia/assets DESTINATION ${WORK}/moved)
file(REMOVE_RECURSE ${WORK}/prefix)
play(${WORK}/moved/elimia moved)
