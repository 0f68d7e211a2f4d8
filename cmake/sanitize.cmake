# Injected with -DCMAKE_PROJECT_INCLUDE=<this file>: every target of the tree,
# the programs the end-to-end tests start in pseudo-terminals included, is
# built with AddressSanitizer and UndefinedBehaviorSanitizer. Undefined
# behaviour ends the run, so no test passes over it.
set(tv_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
add_compile_options(${tv_sanitize_flags})
add_link_options(${tv_sanitize_flags})

# Leak checking stops the process's threads through ptrace; some containers
# forbid that, and then every program would fail at exit. Ask once.
try_run(tv_lsan_run tv_lsan_compiled ${CMAKE_BINARY_DIR}/lsan-probe
        ${CMAKE_CURRENT_LIST_DIR}/lsan_probe.cpp
        COMPILE_DEFINITIONS ${tv_sanitize_flags}
        LINK_OPTIONS ${tv_sanitize_flags}
        RUN_OUTPUT_VARIABLE tv_lsan_output)
if(tv_lsan_compiled AND tv_lsan_run EQUAL 0)
  set(TV_DETECT_LEAKS 1)
else()
  set(TV_DETECT_LEAKS 0)
  message(STATUS "Leak checking does not work here: off")
endif()

# The programs under test often run with an environment of the test's making
# and their stderr on a pseudo-terminal nobody reads. Their defaults are
# compiled in, and every report lands in one folder that `make sanitize`
# checks after the tests.
set(TV_SANITIZER_LOG_DIR ${CMAKE_BINARY_DIR}/sanitizer-reports)
file(MAKE_DIRECTORY ${TV_SANITIZER_LOG_DIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp.in
               ${CMAKE_BINARY_DIR}/sanitizer_defaults.cpp @ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/executable_sources.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tv_add_to_executables ${CMAKE_SOURCE_DIR}
                ${CMAKE_BINARY_DIR}/sanitizer_defaults.cpp)
