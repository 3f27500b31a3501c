# GoogleTest is built from Debian's sources with the project's own flags, so
# the sanitizer and cross builds get a matching copy.
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(TUNAVOX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
add_subdirectory(${TUNAVOX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# A hung test fails by name after this many seconds instead of eating the
# whole run; suites that need longer say so with TIMEOUT. Under qemu and
# ThreadSanitizer code runs several times slower, and so every timeout is
# that much longer there.
set(TUNAVOX_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run unless it sets its own timeout")
if(CMAKE_CROSSCOMPILING OR TUNAVOX_SANITIZE STREQUAL "thread")
  set(TUNAVOX_TIMEOUT_SCALE 4)
else()
  set(TUNAVOX_TIMEOUT_SCALE 1)
endif()

# Every sanitizer stops the test at its first report, and the report is a
# failure whatever the test printed before it. ThreadSanitizer does not see
# inside libpulse, which is built without it; the few reports that arise
# there are suppressed by name, each with its reason.
set(TUNAVOX_TEST_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/thread-sanitizer.supp")

# Trees whose tests run at once (scripts/test) share a lock file, through
# which a real-time suite runs with no suite of any tree beside it and the
# others beside each other (tests/run-suite). Unset, a suite runs as it is.
set(TUNAVOX_SUITE_LOCK "" CACHE FILEPATH "Lock file shared by the trees whose tests run at once")

# tunavox_suite_command(OUT REAL_TIME|BESIDE COMMAND...): the command that
# runs a suite, under the shared lock when there is one.
function(tunavox_suite_command out mode)
  if(NOT TUNAVOX_SUITE_LOCK)
    set(${out} ${ARGN} PARENT_SCOPE)
  elseif(mode STREQUAL "REAL_TIME")
    set(${out} ${CMAKE_SOURCE_DIR}/tests/run-suite ${TUNAVOX_SUITE_LOCK} alone ${ARGN} PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_SOURCE_DIR}/tests/run-suite ${TUNAVOX_SUITE_LOCK} beside ${ARGN} PARENT_SCOPE)
  endif()
endfunction()

# Labels and run settings shared by the suites and the tool checks.
function(tunavox_test_properties name)
  cmake_parse_arguments(ARG "CONCURRENCY;NATIVE_ONLY;OPTIMISED;REAL_TIME" "TIMEOUT" "" ${ARGN})
  set(timeout ${TUNAVOX_TEST_TIMEOUT})
  if(ARG_TIMEOUT)
    set(timeout ${ARG_TIMEOUT})
  endif()
  math(EXPR timeout "${timeout} * ${TUNAVOX_TIMEOUT_SCALE}")
  set(labels "")
  if(ARG_CONCURRENCY)
    list(APPEND labels concurrency)
  endif()
  if(ARG_NATIVE_ONLY)
    list(APPEND labels native-only)
  endif()
  if(ARG_REAL_TIME)
    list(APPEND labels real-time)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    ENVIRONMENT "TUNAVOX_SOURCE_DIR=${CMAKE_SOURCE_DIR};TUNAVOX_DISCS_DIR=${TUNAVOX_DISCS_DIR};${TUNAVOX_TEST_ENVIRONMENT}")
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
  # The real-time sound suites run alone, so that a busy suite beside them
  # cannot starve their double-buffered writer.
  if(ARG_REAL_TIME)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# Whether a suite belongs in this tree (TUNAVOX_SUITES): every suite; all but
# the NATIVE_ONLY ones, for a tree whose tests run under an emulator; or the
# CONCURRENCY suites and the OPTIMISED ones, for a ThreadSanitizer tree.
function(tunavox_suite_wanted out)
  cmake_parse_arguments(ARG "CONCURRENCY;NATIVE_ONLY;OPTIMISED" "" "" ${ARGN})
  set(wanted TRUE)
  if(TUNAVOX_SUITES STREQUAL "emulated" AND ARG_NATIVE_ONLY)
    set(wanted FALSE)
  elseif(TUNAVOX_SUITES STREQUAL "concurrency" AND NOT ARG_CONCURRENCY AND NOT ARG_OPTIMISED)
    set(wanted FALSE)
  endif()
  set(${out} ${wanted} PARENT_SCOPE)
endfunction()

# tunavox_add_test(NAME SOURCES ... LIBRARIES ... [CONCURRENCY] [NATIVE_ONLY] [OPTIMISED] [REAL_TIME]
#                  [TIMEOUT seconds])
# One executable per suite, registered with CTest. Suites marked CONCURRENCY
# (those in which more than one task or thread runs) are the ones the
# ThreadSanitizer builds run, and OPTIMISED ones run there too, for a build
# compiled with optimisation; NATIVE_ONLY suites (those that run peer tools,
# the tool's programs or a sound server of the host) are left out under qemu;
# REAL_TIME suites run alone.
function(tunavox_add_test name)
  cmake_parse_arguments(ARG "CONCURRENCY;NATIVE_ONLY;OPTIMISED;REAL_TIME" "TIMEOUT" "SOURCES;LIBRARIES" ${ARGN})
  set(kinds)
  foreach(kind CONCURRENCY NATIVE_ONLY OPTIMISED)
    if(ARG_${kind})
      list(APPEND kinds ${kind})
    endif()
  endforeach()
  tunavox_suite_wanted(wanted ${kinds})
  if(NOT wanted)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(TUNAVOX_SUITE_LOCK)
    # Through the wrapper the emulator is not added for the program: it is named.
    set(mode BESIDE)
    if(ARG_REAL_TIME)
      set(mode REAL_TIME)
    endif()
    tunavox_suite_command(command ${mode} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
    add_test(NAME ${name} COMMAND ${command})
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set(flags)
  foreach(flag CONCURRENCY NATIVE_ONLY OPTIMISED REAL_TIME)
    if(ARG_${flag})
      list(APPEND flags ${flag})
    endif()
  endforeach()
  if(ARG_TIMEOUT)
    list(APPEND flags TIMEOUT ${ARG_TIMEOUT})
  endif()
  tunavox_test_properties(${name} ${flags})
endfunction()

# The disc images made by others, kept in the tree so a clean checkout tests against them.
set(TUNAVOX_DISCS_DIR ${CMAKE_SOURCE_DIR}/tests/discs CACHE PATH "Folder of the reference disc images (copied unchanged from the shared set)")
