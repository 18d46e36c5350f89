# Runs one libFuzzer target for SECONDS from a fresh corpus folder plus the seed folders; a
# crash leaves its input as WORK/crash-* (copy it into tests/data/fuzz/<target>/ once mended).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
set(dirs)
foreach(d IN LISTS SEEDS)
  if(IS_DIRECTORY ${d})
    list(APPEND dirs ${d})
  endif()
endforeach()
# INPUTS_ONLY: run the seed and regression inputs once each, with no new inputs made.
if(INPUTS_ONLY)
  set(budget -runs=0)
else()
  set(budget -max_total_time=${SECONDS})
endif()
execute_process(COMMAND ${FUZZER} ${budget} -timeout=10 -rss_limit_mb=2048
                        -max_len=65536 -artifact_prefix=${WORK}/ -print_final_stats=1
                        ${WORK}/corpus ${dirs}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(GLOB found ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  string(LENGTH "${err}" n)
  if(n GREATER 6000)
    math(EXPR from "${n} - 6000")
    string(SUBSTRING "${err}" ${from} 6000 err)
  endif()
  message(FATAL_ERROR "fuzzer exit ${rc}; inputs: ${found}\n${err}")
endif()
