# Builds the probes of tests/layers, in two runs of the build tool: those in MUST_BUILD must all
# compile, and every one in MUST_FAIL must be refused for its missing header. The second run keeps
# going past failures, so that each probe's own refusal is seen; one that compiles, or fails for
# another reason, leaves no such line and is reported.
set(status 0)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${MUST_BUILD}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message("a layer's own header does not compile:\n${output}")
  set(status 1)
endif()

if(GENERATOR MATCHES "Ninja")
  set(keep_going -k 0)
else()
  set(keep_going -k)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${MUST_FAIL} -- ${keep_going}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
set(unrefused)
foreach(probe ${MUST_FAIL})
  if(NOT output MATCHES "${probe}\\.cpp:1:[0-9]+: fatal error: [^\n]*: No such file or directory")
    list(APPEND unrefused ${probe})
  endif()
endforeach()
if(unrefused)
  message("includes against the layer order that were not refused for a missing header: "
          "${unrefused}\n${output}")
  set(status 1)
endif()

list(LENGTH MUST_BUILD built)
list(LENGTH MUST_FAIL refused)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the layer order does not hold")
endif()
message("${built} layers see their own headers; ${refused} includes against the order are refused")
