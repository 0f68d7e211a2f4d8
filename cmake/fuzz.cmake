# Injected with -DCMAKE_PROJECT_INCLUDE=cmake/fuzz.cmake (clang only): the
# libraries get the fuzzer's coverage hooks and the sanitizers; only the fuzz
# targets link libFuzzer's main (tests/fuzz).
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz build needs clang++ (libFuzzer)")
endif()
set(TVREPL_FUZZ ON)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
