# Runs the include check over the folder ROOT and requires it to fail naming each include of
# NEEDED (a list): the check must catch every spelling, not just stop at the first.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the include check passed a core file that reaches other services")
endif()
foreach(inc IN LISTS NEEDED)
  string(FIND "${err}" "${inc}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the include check did not name ${inc}:\n${err}")
  endif()
endforeach()
