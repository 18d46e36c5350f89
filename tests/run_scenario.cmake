# Runs one scenario script in a fresh data folder. Scripts named fail_* must exit 1.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# Cooked scene copies go to the run's own cache folder, not the user's.
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)
# A script may name its assets folder, relative to itself, with a first line "# assets: DIR".
file(STRINGS ${SCRIPT} assets_line REGEX "^# assets: " LIMIT_COUNT 1)
if(assets_line)
  string(REGEX REPLACE "^# assets: *" "" assets_dir "${assets_line}")
  get_filename_component(script_dir ${SCRIPT} DIRECTORY)
  set(ENV{ELIMIA_ASSETS} "${script_dir}/${assets_dir}")
endif()
execute_process(COMMAND ${ELIMIA} --headless --data-dir ${WORK} --seed 1 --script ${SCRIPT}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
get_filename_component(name ${SCRIPT} NAME_WE)
if(name MATCHES "^fail_")
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "expected exit 1, got ${rc}\n${out}\n${err}")
  endif()
  if(NOT err MATCHES "${name}.txt:[0-9]+: ")
    message(FATAL_ERROR "failure does not name FILE:LINE\n${err}")
  endif()
elseif(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()

# The advertising settings of the shipped splash scene (ad unit identifiers, test device, game
# identifier, SDK key) must never reach the log.
set(splash ${CMAKE_CURRENT_LIST_DIR}/../assets/scenes/Splash.yaml)
file(STRINGS ${splash} setting_lines
  REGEX "^[ \t]*(interstitialAndroidID|bannerAndroidID|rewardedVideoAndroidID|interstitialIosID|bannerIosID|rewardedVideoIosID|testDeviceID|gameId|SDK_KEY):")
if(NOT setting_lines)
  message(FATAL_ERROR "no advertising settings found in ${splash}")
endif()
foreach(line IN LISTS setting_lines)
  string(REGEX REPLACE "^[ \t]*[A-Za-z_]+:[ \t]*\"?([^\"]*)\"?[ \t]*$" "\\1" value "${line}")
  string(FIND "${out}${err}" "${value}" at)
  if(NOT at EQUAL -1)
    string(REGEX REPLACE ":.*" "" key "${line}")
    string(STRIP "${key}" key)
    message(FATAL_ERROR "the log shows the advertising setting ${key} of ${splash}")
  endif()
endforeach()
