# One run of the level table: the automated player plays level LEVEL with car CAR at FPS frames
# per second and must reach the complete screen with a quarter of the level's time left.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{XDG_CACHE_HOME} ${WORK}/cache)
math(EXPR unlocked "${LEVEL} + 1")
file(WRITE ${WORK}/play.txt
  "set-pref SelectedLevel int ${LEVEL}\n"
  "set-pref UnlockedLevels int ${unlocked}\n"
  "set-pref SelectedVehicle int ${CAR}\n"
  "open Gameplay\n"
  "autoplay 200 leaving 25%\n"
  "expect active GameplayButtonsHandler.gameCompleteScreen true\n"
  "expect pref TotalCoins = 300\n")
execute_process(COMMAND ${ELIMIA} --headless --fps ${FPS} --data-dir ${WORK} --seed 1
                        --script ${WORK}/play.txt
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "Autoplay: level complete in [^\n]*" done "${out}")
message(STATUS "level ${LEVEL}, car ${CAR}, ${FPS} frames/s: ${done}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}\n--- stdout\n${out}\n--- stderr\n${err}")
endif()
