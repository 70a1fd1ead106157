# Settings every target of ours shares: strict warnings, no contraction of a*b+c into FMA and no
# fast-math, so the floating-point results are the same on every compiler and platform.
add_library(spumora_settings INTERFACE)
target_compile_options(spumora_settings INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -ffp-contract=off -fno-fast-math)
target_include_directories(spumora_settings INTERFACE ${CMAKE_SOURCE_DIR})

if(SPUMORA_SANITIZE)
  target_compile_options(spumora_settings INTERFACE -fsanitize=${SPUMORA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(spumora_settings INTERFACE -fsanitize=${SPUMORA_SANITIZE})
endif()

if(WIN32)
  # Everything static: the module and the renderer need no runtime DLL beside them.
  target_link_options(spumora_settings INTERFACE -static -static-libgcc -static-libstdc++)
endif()

find_package(Threads REQUIRED)
