# Settings every target of ours shares: strict warnings, no contraction of a*b+c into FMA and no
# fast-math, so the floating-point results are the same on every compiler and platform.
add_library(spumora_settings INTERFACE)
target_compile_options(spumora_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -ffp-contract=off -fno-fast-math)
# Warnings stop the build for developers and CI (every preset turns this on); a distribution
# building with a newer compiler gets its new warnings without a failed build.
option(SPUMORA_WERROR "Treat compiler warnings as errors" OFF)
if(SPUMORA_WERROR)
  target_compile_options(spumora_settings INTERFACE -Werror)
endif()

# The stand-in host, the renderer, the tests and the other tools include their own files from the
# repository's top; the effect's folders are reached only through the views in effect/.
add_library(spumora_source_root INTERFACE)
target_include_directories(spumora_source_root INTERFACE ${CMAKE_SOURCE_DIR})

# clang's -Wconversion also reports every change of signedness, which GCC's leaves to
# -Wsign-conversion; both compilers hold our code to the same conversions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(spumora_settings INTERFACE -Wno-sign-conversion)
endif()

# GCC 12 at -O3 reports overlapping copies inside std::string's own concatenation (GCC bug
# 105329), which would stop the release builds; the warning is off for that compiler alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(spumora_settings INTERFACE -Wno-restrict)
endif()

if(SPUMORA_SANITIZE)
  target_compile_options(spumora_settings INTERFACE -fsanitize=${SPUMORA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(spumora_settings INTERFACE -fsanitize=${SPUMORA_SANITIZE})
endif()

if(WIN32)
  # Everything static: the module and the renderer need no runtime DLL beside them.
  target_link_options(spumora_settings INTERFACE -static -static-libgcc -static-libstdc++)
endif()

if(EMSCRIPTEN)
  # The stand-in host's SSE2 samplers build through WebAssembly's 128-bit SIMD, which browsers and
  # Node run; exceptions are WebAssembly's own, so the host's refusals are caught, not aborts.
  target_compile_options(spumora_settings INTERFACE -msimd128 -msse2 -fwasm-exceptions)
  target_link_options(spumora_settings INTERFACE -fwasm-exceptions)
endif()

find_package(Threads REQUIRED)
