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
find_package(Threads REQUIRED)
link_libraries(Threads::Threads)
