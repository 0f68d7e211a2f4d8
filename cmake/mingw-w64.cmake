# Cross-building the Windows programs with Debian's mingw-w64 (make windows).
# The POSIX-thread flavour of the compiler, for std::thread and std::mutex;
# everything linked statically, so no runtime DLL has to travel with them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TVREPL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TVREPL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TVREPL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TVREPL_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TVREPL_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Programs built here run under wine (tests, test discovery).
find_program(TVREPL_WINE NAMES wine)
if(TVREPL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TVREPL_WINE})
endif()
