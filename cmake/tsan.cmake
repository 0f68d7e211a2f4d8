# Injected with -DCMAKE_PROJECT_INCLUDE=<this file> by `make tsan`: every target
# built with ThreadSanitizer. The programs the tests start (grep.com) get the
# defaults of tsan_defaults.cpp.in, so their reports land in one folder that
# `make tsan` checks after the tests.
set(tv_tsan_flags -fsanitize=thread -fno-omit-frame-pointer -g)
add_compile_options(${tv_tsan_flags})
add_link_options(${tv_tsan_flags})

set(TV_TSAN_LOG_DIR ${CMAKE_BINARY_DIR}/tsan-reports)
file(MAKE_DIRECTORY ${TV_TSAN_LOG_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/tsan_defaults.cpp.in ${CMAKE_BINARY_DIR}/tsan_defaults.cpp @ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/executable_sources.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tv_add_to_executables ${CMAKE_SOURCE_DIR}
                ${CMAKE_BINARY_DIR}/tsan_defaults.cpp)
