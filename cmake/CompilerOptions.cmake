# Exec-style records are reached through sentinel casts (lists) and
# overlaid headers (messages, requests), so type-based aliasing is off.
# Warnings and sanitizers for everything the project compiles.
add_compile_options(-fno-strict-aliasing -Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wno-missing-field-initializers)
if(CMAKE_CROSSCOMPILING)
  # 64-bit atomics of the 32-bit PowerPC build need libatomic.
  link_libraries(atomic)
endif()
if(TUNAVOX_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TUNAVOX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The fuzz tree: every object carries libFuzzer's coverage; only the fuzz
# targets link libFuzzer's driver.
if(TUNAVOX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT TUNAVOX_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "TUNAVOX_FUZZ needs clang (CC=clang CXX=clang++) and TUNAVOX_SANITIZE=address")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# lld links the sanitized test programs in half the processor time GNU ld takes.
option(TUNAVOX_LLD "Link with lld (Debian's lld package)" OFF)
if(TUNAVOX_LLD)
  add_link_options(-fuse-ld=lld)
endif()
find_package(Threads REQUIRED)
link_libraries(Threads::Threads)
