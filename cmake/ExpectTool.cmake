# Runs a command-line tool the way a person does and checks both what it
# says and how it ends: ctest's PASS_REGULAR_EXPRESSION alone would ignore
# the exit status, so a sanitizer report after the expected text would pass.
#   cmake -DEXPECT_EXIT=<status> -DEXPECT_OUTPUT=<regex> -P ExpectTool.cmake -- COMMAND...
# The regex is matched against standard output and standard error together.
set(command)
set(in_command FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  if(in_command)
    list(APPEND command "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} STREQUAL "--")
    set(in_command TRUE)
  endif()
endforeach()
if(NOT command OR NOT DEFINED EXPECT_EXIT OR NOT DEFINED EXPECT_OUTPUT)
  message(FATAL_ERROR "usage: cmake -DEXPECT_EXIT=N -DEXPECT_OUTPUT=REGEX -P ExpectTool.cmake -- COMMAND...")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "the tool ended with '${status}', expected exit status ${EXPECT_EXIT}")
endif()
if(NOT output MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "the tool's output does not match: ${EXPECT_OUTPUT}")
endif()
