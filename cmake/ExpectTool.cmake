# Runs a command-line tool the way a person does and checks both what it
# says and how it ends: ctest's PASS_REGULAR_EXPRESSION alone would ignore
# the exit status, so a sanitizer report after the expected text would pass.
#   cmake -DEXPECT_EXIT=<status> -DEXPECT_OUTPUT=<regex> -DEXPECT_COMMAND=<a|b|c> -P ExpectTool.cmake
# The command comes as one variable, its words separated by '|', because
# cmake reads options such as -L (qemu's) that follow the script itself.
# The regex is matched against standard output and standard error together.
if(NOT DEFINED EXPECT_COMMAND OR NOT DEFINED EXPECT_EXIT OR NOT DEFINED EXPECT_OUTPUT)
  message(FATAL_ERROR "usage: cmake -DEXPECT_EXIT=N -DEXPECT_OUTPUT=REGEX -DEXPECT_COMMAND=A|B|C -P ExpectTool.cmake")
endif()
string(REPLACE "|" ";" command "${EXPECT_COMMAND}")

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status STREQUAL "${EXPECT_EXIT}")
  message(FATAL_ERROR "the tool ended with '${status}', expected exit status ${EXPECT_EXIT}")
endif()
if(NOT output MATCHES "${EXPECT_OUTPUT}")
  message(FATAL_ERROR "the tool's output does not match: ${EXPECT_OUTPUT}")
endif()
