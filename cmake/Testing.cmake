# GoogleTest is built from Debian's sources with the project's own flags, so
# the sanitizer and cross builds get a matching copy.
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(TUNAVOX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
add_subdirectory(${TUNAVOX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# tunavox_add_test(NAME SOURCES ... LIBRARIES ... [CONCURRENCY] [NATIVE_ONLY])
# One executable per suite, registered with CTest. Suites marked CONCURRENCY
# are the ones the ThreadSanitizer build runs; NATIVE_ONLY suites (those that
# run peer tools or a sound server of the host) are left out under qemu.
function(tunavox_add_test name)
  cmake_parse_arguments(ARG "CONCURRENCY;NATIVE_ONLY" "" "SOURCES;LIBRARIES" ${ARGN})
  if(TUNAVOX_CONCURRENCY_ONLY AND NOT ARG_CONCURRENCY)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TUNAVOX_SOURCE_DIR=${CMAKE_SOURCE_DIR};TUNAVOX_DISCS_DIR=${TUNAVOX_DISCS_DIR}")
  set(labels "")
  if(ARG_CONCURRENCY)
    list(APPEND labels concurrency)
  endif()
  if(ARG_NATIVE_ONLY)
    list(APPEND labels native-only)
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# The disc images made by others, kept in the tree so a clean checkout tests against them.
set(TUNAVOX_DISCS_DIR ${CMAKE_SOURCE_DIR}/tests/discs CACHE PATH "Folder of the reference disc images (copied unchanged from the shared set)")
